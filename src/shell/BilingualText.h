#pragma once

#include <string>
#include <utility>

#include "platform/Component.h"

// Sets its label's text once, when it starts, to the Japanese or the English text by the device language,
// like a text-table entry: for the few captions of our own screens that the text table does not hold.
class BilingualText : public platform::Component {
  public:
    BilingualText(std::string japanese, std::string english)
        : text_jp(std::move(japanese)), text_en(std::move(english)) {}

    // The text for the device language now.
    const std::string& Text() const;

    std::string text_jp;
    std::string text_en;

  protected:
    void OnStart() override;
};
