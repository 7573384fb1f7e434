#pragma once

#include <functional>
#include <string>

#include "base/Event.h"
#include "platform/Input.h"
#include "platform/widgets/Graphic.h"

namespace platform {

class Text;

// A one-line text field. Tapping it focuses it and switches on the platform's text entry (the IME, so
// Japanese can be composed; the uncommitted composition shows underlined after the text). Typed characters
// pass the character filter and the maximum length (in characters); characters no font can draw are refused.
// Return or a tap elsewhere ends the edit. While the field is empty the caret stands before the hint.
//
// The field shows its text in `textLabel` and, while empty, `placeholder` (by default the Text components on
// the children named "Text" and "Placeholder").
class TextInput : public Component {
  public:
    using CharacterFilter = std::function<bool(char32_t)>;
    static bool Digits(char32_t c) { return c >= U'0' && c <= U'9'; }
    static bool AsciiLettersAndDigits(char32_t c) {
        return Digits(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    }

    // The text changed (typing, deleting, SetText).
    Event<const std::string&> onValueChanged;
    // Editing ended: Return, a tap elsewhere, or the field went away.
    Event<const std::string&> onEndEdit;

    const std::string& GetText() const { return text_; }
    // Sets the text (filtered and cut to the maximum length like typed text).
    void SetText(std::string_view text);
    // Characters as a reader counts them (Utf8::CountGraphemes); 0: no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int characters);
    void SetCharacterFilter(CharacterFilter filter);
    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable);

    Text* TextLabel() const { return textLabel_.Get(); }
    void SetTextLabel(Text* label);
    Text* Placeholder() const { return placeholder_.Get(); }
    void SetPlaceholder(Text* label);

    bool IsFocused() const;
    void Focus();
    void Blur();
    const std::string& Composition() const { return composition_; }

    // Typing, as the input router delivers it.
    void InsertText(std::string_view utf8);
    void SetComposition(std::string_view utf8);
    void HandleKey(Input::Key key);

  protected:
    void OnCreate() override;
    void OnDeactivated() override;
    void OnDestroy() override;
    bool IsHitTarget() const override { return true; }
    bool OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void Draw(Renderer& renderer) override;

  private:
    friend class Input;
    void FocusChanged(bool focused);
    void Refresh();
    void Blink();
    std::string Filtered(std::string_view utf8, std::size_t room) const;
    // Without the characters that no font of the app can draw (they would show, and be saved, as boxes).
    std::string Drawable(std::string_view utf8) const;

    std::string text_;
    std::string composition_;
    int maxLength_ = 0;
    CharacterFilter filter_;
    bool interactable_ = true;
    Ref<Text> textLabel_;
    Ref<Text> placeholder_;
    bool caretVisible_ = false;
    WaitHandle blink_;
};

}  // namespace platform
