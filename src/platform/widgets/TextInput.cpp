/*
 * Keeps the committed text and the uncommitted composition of a one-line field, and draws the
 * caret and the composition's underline. Text from SetText and InsertText passes Filtered and then
 * the length cut before it reaches text_; Refresh then copies text and composition to the label
 * and switches the hint. The scene's Input knows which field has the focus, so Focus and Blur ask
 * it for the change, while FocusChanged starts or stops the blinking and reports the end of an
 * edit.
 */
#include "platform/widgets/TextInput.h"

#include "base/Utf8.h"
#include "platform/Fonts.h"
#include "platform/Node.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Text.h"

namespace platform {

namespace {
constexpr float BlinkSeconds = 0.53f;
}

// Looks for the named children only where no label was set beforehand, so an explicit choice wins.
void TextInput::OnCreate() {
    if (!textLabel_.Get()) {
        if (Node* n = GetNode().Find("Text")) SetTextLabel(n->GetComponent<Text>());
    }
    if (!placeholder_.Get()) {
        if (Node* n = GetNode().Find("Placeholder")) SetPlaceholder(n->GetComponent<Text>());
    }
    Refresh();
}

void TextInput::SetTextLabel(Text* label) {
    textLabel_ = label;
    if (label) label->SetRichText(false);  // typed '<' is text
    Refresh();
}

void TextInput::SetPlaceholder(Text* label) {
    placeholder_ = label;
    Refresh();
}

// `room` counts code points, not characters as a reader sees them; both callers pass SIZE_MAX and
// cut by graphemes afterwards. Decode moves `i` on, hence the loop without a step.
std::string TextInput::Filtered(std::string_view utf8, std::size_t room) const {
    std::string out;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < utf8.size() && taken < room;) {
        const char32_t cp = Utf8::Decode(utf8, i);
        if (cp < 0x20 || cp == 0x7F)
            continue;  // line breaks, tabs and other controls never enter a one-line field
        if (filter_ && !filter_(cp)) continue;
        Utf8::Append(out, cp);
        ++taken;
    }
    return Drawable(out);
}

// Judges whole graphemes, so a letter and its combining marks are kept or dropped together. A
// scene without services has no fonts to ask and lets everything through.
std::string TextInput::Drawable(std::string_view utf8) const {
    if (!GetScene().HasServices()) return std::string(utf8);
    Fonts& fonts = GetServices().GetFonts();
    std::string out;
    for (std::size_t start = 0; start < utf8.size();) {
        const std::size_t end = Utf8::GraphemeEnd(utf8, start);
        const std::string_view character = utf8.substr(start, end - start);
        if (fonts.CanDraw(character)) out += character;
        start = end;
    }
    return out;
}

void TextInput::SetText(std::string_view text) {
    std::string next = Filtered(text, SIZE_MAX);
    // Cut after filtering, so refused characters use up none of the limit: with Digits and a
    // maximum of 3, "a1b234" becomes "1234", then "123".
    if (maxLength_ > 0) next = std::string(Utf8::FirstGraphemes(next, static_cast<std::size_t>(maxLength_)));
    // An unchanged text raises no event.
    if (next == text_) return;
    text_ = std::move(next);
    Refresh();
    onValueChanged.Invoke(text_);
}

void TextInput::SetMaxLength(int characters) {
    // A negative maximum becomes 0, which means no limit. Running the present text through SetText
    // again may shorten it and so raise onValueChanged.
    maxLength_ = std::max(0, characters);
    SetText(std::string(text_));
}

void TextInput::SetCharacterFilter(CharacterFilter filter) {
    filter_ = std::move(filter);
    SetText(std::string(text_));
}

void TextInput::SetInteractable(bool interactable) {
    interactable_ = interactable;
    if (!interactable) Blur();
}

bool TextInput::IsFocused() const {
    return GetScene().GetInput().FocusedField() == this;
}

void TextInput::Focus() {
    if (IsActiveAndEnabled() && interactable_ && IsInteractableInHierarchy(GetNode()))
        GetScene().GetInput().Focus(this);
}

void TextInput::Blur() {
    // Without this test, a field that is not being edited would take the focus from the one that
    // is.
    if (IsFocused()) GetScene().GetInput().Focus(nullptr);
}

void TextInput::InsertText(std::string_view utf8) {
    composition_.clear();
    // The limit counts characters as a reader does: a mark or a joined emoji after the last one still fits.
    std::string longer = text_ + Filtered(utf8, SIZE_MAX);
    if (maxLength_ > 0)
        longer = std::string(Utf8::FirstGraphemes(longer, static_cast<std::size_t>(maxLength_)));
    // The part that fitted: "ab" plus "cde" with a maximum of 3 gives "abc", so "c" is added. The
    // std::min keeps substr from throwing if the cut text is shorter than text_.
    const std::string added = longer.substr(std::min(text_.size(), longer.size()));
    if (added.empty()) {
        // Nothing was added, but the label may still show the composition cleared above.
        Refresh();
        return;
    }
    text_ += added;
    Refresh();
    onValueChanged.Invoke(text_);
}

// The composition is neither filtered nor counted against the maximum, and raises no
// onValueChanged; that happens when InsertText commits it.
void TextInput::SetComposition(std::string_view utf8) {
    if (composition_ == utf8) return;
    composition_ = std::string(utf8);
    Refresh();
}

void TextInput::HandleKey(Input::Key key) {
    switch (key) {
        case Input::Key::Backspace:
            if (!composition_.empty() || text_.empty()) return;  // the IME edits its own composition
            // Takes off one code point, not a whole grapheme: a separate accent goes before its
            // letter.
            text_ = std::string(Utf8::DropLastCodePoint(text_));
            Refresh();
            onValueChanged.Invoke(text_);
            return;
        case Input::Key::Return:
        // Escape ends the edit just as Return does; the typed text stays.
        case Input::Key::Escape:
            Blur();
            return;
    }
}

void TextInput::FocusChanged(bool focused) {
    // Cancelled first in both directions, so two blink chains can't run at once.
    blink_.Cancel();
    caretVisible_ = focused;
    if (focused) {
        blink_ = Wait(BlinkSeconds, [this] { Blink(); });
    } else {
        // An unfinished composition is dropped, not committed; onEndEdit reports text_ alone.
        composition_.clear();
        onEndEdit.Invoke(text_);
    }
    Refresh();
}

void TextInput::Blink() {
    caretVisible_ = !caretVisible_;
    MarkDirty();
    // Each toggle books the next one, until FocusChanged cancels the wait.
    blink_ = Wait(BlinkSeconds, [this] { Blink(); });
}

void TextInput::Refresh() {
    if (Text* label = textLabel_.Get()) label->SetText(text_ + composition_);
    if (Text* placeholder = placeholder_.Get()) {
        placeholder->GetNode().SetActive(text_.empty() && composition_.empty());
    }
    MarkDirty();
}

void TextInput::OnDeactivated() {
    Blur();
}

void TextInput::OnDestroy() {
    // Input must not go on holding a pointer to a destroyed field.
    Blur();
}

bool TextInput::OnPointerDown(const PointerEvent&) {
    return true;
}

void TextInput::OnPointerUp(const PointerEvent& e) {
    // Focus comes on release, and only if the pointer is still over the field.
    if (GetNode().ContainsCanvasPoint(e.position)) Focus();
}

void TextInput::Draw(Renderer& renderer) {
    Text* label = textLabel_.Get();
    if (!IsFocused() || !label || !label->IsActiveAndEnabled()) return;
    // Caret and composition underline sit in the label's space: draw them with its transform.
    const Affine toLabel = *GetNode().LocalToCanvas().Inverse() * label->GetNode().LocalToCanvas();
    const Rect labelRect = label->GetNode().LocalRect();
    const float committed = label->MeasureLine(text_);
    const float total = committed + label->MeasureLine(composition_);
    const float alignX = AlignmentFactor(label->GetAlignment()).x;
    // Spreads the free width by the alignment: with a left edge of -100, width 200, total 60 and a
    // factor of 0.5, the text starts at -100 + 140 * 0.5 = -30.
    float startX = labelRect.min.x + (labelRect.Width() - total) * alignX;
    Text* hint = placeholder_.Get();
    if (total == 0 && hint && hint->IsActiveAndEnabled()) {
        // An empty field shows its hint: the caret stands just before the hint's first letter, not over it.
        const Affine hintToLabel =
            *label->GetNode().LocalToCanvas().Inverse() * hint->GetNode().LocalToCanvas();
        const Rect hintRect = hint->GetNode().LocalRect();
        const float hintWidth = hint->MeasureLine(hint->PlainText());
        const float hintStart =
            hintRect.min.x + (hintRect.Width() - hintWidth) * AlignmentFactor(hint->GetAlignment()).x;
        startX = hintToLabel.Apply({hintStart, hintRect.Center().y}).x - 8;
    }
    const float height = label->FontSize() * 1.2f;
    const float midY = labelRect.Center().y;
    const auto toOwn = [&](Rect r) {
        // A turned or mirrored label can swap the corners, so minimum and maximum are sorted
        // again.
        const Vec2 a = toLabel.Apply(r.min), b = toLabel.Apply(r.max);
        return Rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    };
    const Color ink = label->GetColor();
    if (!composition_.empty()) {
        renderer.FillRect(toOwn({{startX + committed, midY - height * 0.5f - 3},
                                 {startX + total, midY - height * 0.5f - 1}}),
                          ink);
    }
    // Three units wide, one unit after the composition's end; with nothing composed, `total`
    // equals `committed`.
    if (caretVisible_) {
        renderer.FillRect(
            toOwn({{startX + total + 1, midY - height * 0.5f}, {startX + total + 4, midY + height * 0.5f}}),
            ink);
    }
}

}  // namespace platform
