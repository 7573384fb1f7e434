/*
 * Keeps a short developer log and mirrors it in a label that a key shows or hides. The lines
 * belong to the class, not to an instance, so Log collects them even when no tool exists; only the
 * label needs the instance in _i. LogAt puts the new line in front, drops the oldest beyond the
 * limit and rewrites the label.
 */
#include "shell/GUIDebugTool.h"

#include <fmt/format.h>

#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/Scene.h"

void GUIDebugTool::OnCreate() {
    _i = this;
    _label = GetComponentInChildren<platform::Text>(true);
    if (_label) _label->SetText("- dev tool. -");
    keyHandler = GetScene().GetInput().onDeveloperKey.Add([this] { SetShown(!shown); });
    // Applies the starting value, since the label's node may be active at first.
    SetShown(shown);
}

void GUIDebugTool::OnDestroy() {
    if (_i == this) _i = nullptr;
    // The handler captured this, so it must not outlive the component.
    GetScene().GetInput().onDeveloperKey.Remove(keyHandler);
}

void GUIDebugTool::SetShown(bool value) {
    shown = value;
    // The label's node, not this one: the log keeps collecting lines while hidden.
    if (_label) _label->GetNode().SetActive(value);
}

std::string GUIDebugTool::FormatLine(int hour, int minute, int second, std::string_view text) {
    return fmt::format("[{0}:{1}:{2}] {3}", hour, minute, second, text);
}

void GUIDebugTool::Log(std::string_view text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LogAt(local, text);
}

void GUIDebugTool::LogAt(const std::tm& time, std::string_view text) {
    std::deque<std::string>& logs = _logs;
    logs.push_front(FormatLine(time.tm_hour, time.tm_min, time.tm_sec, text));
    while (logs.size() > maxLines) logs.pop_back();
    if (_i && _i->_label) _i->_label->SetText(LabelText());
}

std::string GUIDebugTool::LabelText() {
    std::string text;
    for (const std::string& line : *_logs) {
        text += '\n';
        text += line;
    }
    return text;
}

void GUIDebugTool::Clear() {
    _logs->clear();
}
