/*
 * Shows one of two owned captions by device language; without a text widget, OnStart changes
 * nothing.
 */
#include "shell/BilingualText.h"

#include "platform/widgets/Text.h"
#include "shell/LocalizeData.h"

const std::string& BilingualText::Text() const { return LocalizeData::IsJapanese() ? text_jp : text_en; }

void BilingualText::OnStart() {
    if (auto* label = GetComponent<platform::Text>()) label->SetText(Text());
}
