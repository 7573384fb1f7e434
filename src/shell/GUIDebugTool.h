#pragma once

#include <ctime>
#include <deque>
#include <string>
#include <string_view>

#include "base/AppContext.h"
#include "platform/Component.h"
#include "platform/widgets/Text.h"

// An on-screen log of the newest ten developer lines, in the Develop environment only. Hidden unless asked
// for (F12, or shown from the start), since it lies over the lower buttons; touches pass through it.
class GUIDebugTool : public platform::Component {
  public:
    static constexpr std::size_t maxLines = 10;

    // Adds "[h:m:s] text" (local time, numbers without leading zeros) at the front of the log.
    static void Log(std::string_view text);
    // The same at a given time of day (what Log uses; tests give the time).
    static void LogAt(const std::tm& time, std::string_view text);
    static std::string FormatLine(int hour, int minute, int second, std::string_view text);
    // The label's text: a line break before each line, newest first.
    static std::string LabelText();
    static void Clear();

    static inline base::AppField<GUIDebugTool*> _i{nullptr};
    static inline base::AppField<std::deque<std::string>> _logs;

    platform::Text* _label = nullptr;
    bool shown = false;

    // Shows or hides the log.
    void SetShown(bool value);

  protected:
    void OnCreate() override;
    void OnDestroy() override;

  private:
    platform::Event<>::Id keyHandler = 0;
};
