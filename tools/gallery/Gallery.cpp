/*
 * Builds a six-page demonstration screen of the platform's widgets, layouts, pictures and
 * animations, with a modal dialog above it, all created in code. Build makes one tab and one page
 * per Page value, passes each page node to its own builder, then creates the dialog and shows the
 * text page. GalleryScreen holds the state the parts share: the page and tab lists, the looping
 * animators and the dialog. Tab and button callbacks reach it through Ref handles that are checked
 * on each use, and the free functions at the end find it in the scene and forward to it. The
 * dialog has to be built after the pages, because it writes its result into a label on the
 * Controls page.
 */
#include "Gallery.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/Animator.h"
#include "platform/Services.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/Text.h"
#include "platform/widgets/TextInput.h"

namespace gallery {

using namespace platform;

namespace {

constexpr float ContentWidth = 690;  // the sections' width inside the page margins
// Used three times: for the header itself, for the navy strip behind it and for the top inset of
// the pages. Sharing the constant keeps the pages starting exactly where the header ends.
constexpr float HeaderHeight = 176;

const Color Ink = Text::DefaultColor;
const Color Muted = Color::Hex("#7A7268");
const Color Paper = Color::Hex("#F4EFE6");
const Color Navy = Color::Hex("#1B2433");
const Color TabColor = Color::Hex("#34425E");
const Color Accent = Color::Hex("#E8A33D");
const Color Blue = Color::Hex("#3A7BD5");
const Color Red = Color::Hex("#D0342C");
const Color Green = Color::Hex("#3E8E5E");
const Color Grey = Color::Hex("#8A8F98");
const Color Track = Color::Hex("#E3DDD2");
const Color Wood = Color::Hex("#F0C987");

// Texts in the device's language.
struct Words {
    bool ja = true;
    // Both texts are passed on each call and one is copied out, so w("押下", "Pressed") gives
    // "Pressed" when ja is false. The choice is made when a text is built; a label that already
    // exists does not follow a later change of ja.
    std::string operator()(const char* japanese, const char* english) const {
        return ja ? japanese : english;
    }
};

// ---- building blocks
// ----------------------------------------------------------------------------------------

// A child whose rectangle has its upper-left corner at `topLeft` (y down) from the parent's upper-left
// corner.
Node& At(Node& parent, std::string name, Vec2 topLeft, Vec2 size) {
    // Place takes an anchor, the centre's offset with y up, and the size, so the corner is moved
    // by half the size and y is negated. For topLeft {18, 16} and size {208, 84} the centre lands
    // at {122, -58} from the parent's upper-left corner.
    return parent.AddChild(std::move(name))
        .Place({0, 1}, {topLeft.x + size.x / 2, -topLeft.y - size.y / 2}, size);
}

// The Text goes on the given node itself, so the node's rectangle is the area in which the text is
// aligned. The component is returned for further settings such as SetBold.
Text& Label(Node& node, std::string text, float size, Color color = Ink,
            Alignment alignment = Alignment::MiddleLeft) {
    return node.AddComponent<Text>(std::move(text), size, color, alignment);
}

// A titled card of the page's column; returns the card, where the section's content goes.
Node& Section(Node& page, std::string name, const std::string& caption, float height) {
    // The height includes the caption: the body is stretched with a top inset of 38, so a section
    // of 196 leaves 158 for its content. Positions inside the page builders are measured from the
    // body, not from the section.
    Node& section = page.AddChild(std::move(name));
    section.SetSizeDelta({ContentWidth, height});
    Node& title = section.AddChild("Caption");
    title.SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetPosition({0, 0}).SetSizeDelta({-8, 32});
    // Replaces the {0, 0} set just above. The title is 8 narrower than the section, and moving it
    // right by 4 leaves its left edge 8 in and its right edge level with the section's.
    title.SetPosition({4, 0});
    Label(title, caption, 22, Muted).SetBold(true);
    Node& body = section.AddChild("Body").Stretch({0, 0, 38, 0});
    body.AddComponent<Image>("UI/RoundRect");
    return body;
}

Button& MakeButton(Node& parent, std::string name, Vec2 topLeft, Vec2 size, const std::string& caption,
                   Color color, float fontSize = 28) {
    // The caption is a child named "Caption", and MotionPage looks it up by that name to change
    // the wording of its switch. Renaming it here would break that lookup.
    Node& node = At(parent, std::move(name), topLeft, size);
    node.AddComponent<Image>("UI/RoundRect", color);
    auto& button = node.AddComponent<Button>();
    Label(node.AddChild("Caption").Stretch({10, 10, 0, 0}), caption, fontSize, Color::White(),
          Alignment::MiddleCenter)
        .SetBold(true);
    return button;
}

Image& PictureAt(Node& parent, std::string name, Vec2 topLeft, Vec2 size, std::string path,
                 Color color = Color::White()) {
    auto& image = At(parent, std::move(name), topLeft, size).AddComponent<Image>(std::move(path), color);
    image.SetPreserveAspect(true);
    // The picture takes no part in touch hits, so one laid over a control does not catch the touch
    // meant for it.
    image.SetRaycastTarget(false);
    return image;
}

void Caption(Node& parent, std::string name, Vec2 topLeft, float width, std::string text) {
    Label(At(parent, std::move(name), topLeft, {width, 26}), std::move(text), 17, Muted,
          Alignment::MiddleCenter);
}

// ---- components -------------------------------------------------------------------------------------------

// The dialog: opens with its animation when shown, and reports the button that closed it only once its
// closing animation has finished.
class DialogDemo : public Component {
  public:
    Ref<Animator> animator;
    Ref<Group> group;
    Ref<Text> resultLabel;
    std::string resultPrefix;

    // The node stays active until the closing animation has ended, so a call during closing is
    // ignored as well, not just a call while the dialog is open.
    void Open() {
        if (GetNode().ActiveSelf()) return;
        GetNode().SetActive(true);  // the animator starts over in its "Open" state
        // Close left the group locked, so without this the buttons would be dead from the second
        // opening on.
        if (Group* g = group.Get()) g->SetInteractable(true);
    }

    // The first result wins: once closing_ is set, further calls return before they can replace
    // result_. A hidden dialog is refused too, since closing_ would otherwise be set with no
    // animation running to clear it.
    void Close(std::string result) {
        if (closing_ || !GetNode().ActiveInHierarchy()) return;
        closing_ = true;
        result_ = std::move(result);
        if (Group* g = group.Get()) g->SetInteractable(false);  // no second tap while it closes
        // BuildDialog maps this trigger to the "Close" state, whose clip calls Closed at 0.2 s.
        // The node must stay active until then for the clip to play out.
        if (Animator* a = animator.Get()) a->SetTrigger("Close");
    }

    // The closing animation's last event.
    void Closed() {
        // Without a pending Close there is no result to report, so a stray event changes nothing.
        if (!closing_) return;
        closing_ = false;
        // Hiding the node also takes away the touch blocker beneath it. closing_ is cleared before
        // this, which leaves the dialog ready for the next Open.
        GetNode().SetActive(false);
        if (Text* label = resultLabel.Get()) label->SetText(resultPrefix + result_);
    }

  private:
    // True from Close until Closed, that is, while the closing animation runs.
    bool closing_ = false;
    std::string result_;
};

// A rating-style gauge: "Count up" adds 25 points, one every 0.02 s, on timed waits of this component (so
// leaving the page stops it), with the effect sound per point.
class GaugeDemo : public Component {
  public:
    // The band holds 100 values, 700 to 799. Show derives both the bar's fill and the number of
    // missing points from it.
    static constexpr int BandMin = 700;
    static constexpr int BandMax = 799;
    static constexpr int Start = 770;
    static constexpr int Points = 25;

    Ref<Image> fill;
    Ref<Text> label;
    Words words;

    void CountUp() {
        // Drops a count that is still running. Otherwise a second tap would start another chain of
        // waits beside the first, and both would raise rate_.
        wait_.Cancel();
        rate_ = Start;
        Show();
        wait_ = Wait(0.02f, [this] { Step(); });
    }

  protected:
    // MotionPage creates the label with an empty text and fills in the refs and words after adding
    // the component. This call supplies the starting display of 770 before any tap.
    void OnCreate() override { Show(); }

  private:
    void Step() {
        ++rate_;
        Show();
        Audio& audio = GetServices().GetAudio();
        audio.Effects().PlayOneShot(audio.Clip("SE/Fanfare"));
        // Each step books the next one, so just one wait is pending at a time. The first step
        // shows 771 and the 25th shows 795, where the condition fails and the chain ends.
        if (rate_ < Start + Points) wait_ = Wait(0.02f, [this] { Step(); });
    }

    void Show() {
        // The divisor is 100, the number of values in the band, so 770 gives 0.70, 795 gives 0.95
        // and even 799 leaves the bar at 0.99. The casts keep the division from being done in
        // integers, which would give 0.
        if (Image* image = fill.Get())
            image->SetFillAmount(static_cast<float>(rate_ - BandMin) /
                                 static_cast<float>(BandMax - BandMin + 1));
        if (Text* text = label.Get()) {
            // Counts to the first value above the band, 800: 30 points are missing at 770 and 5 at
            // 795.
            const int left = BandMax + 1 - rate_;
            text->SetText(
                words.ja ? fmt::format(
                               "<b>初段</b><size=22> まで残り </size><b>{}</b><size=22> POINTS</size>", left)
                         : fmt::format("<b>{}</b><size=22> more points to </size><b>1 Dan</b>", left));
        }
    }

    int rate_ = Start;
    WaitHandle wait_;
};

// The gallery itself: tabs, pages and the switch of the looping animations.
class GalleryScreen : public Component {
  public:
    // pages and tabs run in parallel, and the index is the numeric value of Page. Build appends to
    // both in the order of Pages, so that order has to match the enumerators, counted from 0.
    std::vector<Ref<Node>> pages;
    std::vector<Ref<Image>> tabs;
    // Filled by Loop. An animator that is not added here does not react to the motion switch.
    std::vector<Ref<Animator>> loops;
    Ref<Text> motionCaption;
    Ref<DialogDemo> dialog;
    Words words;

    // Exactly one page is left active when `page` is a valid index. Hiding the Motion page also
    // ends a running gauge count, whose waits belong to a component inside it.
    void ShowPage(Page page) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const bool shown = i == static_cast<std::size_t>(page);
            if (Node* node = pages[i].Get()) node->SetActive(shown);
            // Only the tab's picture changes colour: the caption keeps its texture.
            if (Image* tab = tabs[i].Get()) tab->SetColor(shown ? Accent : TabColor);
        }
    }

    void SetMotion(bool running) {
        running_ = running;
        for (const Ref<Animator>& ref : loops) {
            if (Animator* a = ref.Get()) {
                // Clears the opposite trigger first, so that a request still pending from an
                // earlier switch cannot undo the one being set now.
                a->ResetTrigger(running ? "Stop" : "Run");
                a->SetTrigger(running ? "Run" : "Stop");
            }
        }
        // The caption names what the next tap will do, not the present state: while the loops run
        // it reads "Stop".
        if (Text* caption = motionCaption.Get())
            caption->SetText(running ? words("止める", "Stop") : words("動かす", "Start"));
    }
    bool MotionRunning() const { return running_; }

  private:
    // Starts true to agree with Loop, which adds the "Run" state first, and with the "Stop"
    // caption MotionPage gives the switch.
    bool running_ = true;
};

// A looping animation with a still pose, started and stopped by the Motion page's switch.
Animator& Loop(Node& node, Clip run, Clip still, GalleryScreen& screen) {
    // The still clip sets the same properties as the running one, so stopping puts the node into a
    // defined pose instead of freezing it halfway. Both clips are taken by value and moved into
    // the animator.
    auto& animator = node.AddComponent<Animator>();
    // A transition is given as state, trigger, state. The trigger names "Stop" and "Run" are those
    // sent by GalleryScreen::SetMotion; here "Run" is both a trigger and a state.
    animator.AddState("Run", std::move(run.SetLoop()))
        .AddState("Still", std::move(still))
        .AddTransition("Run", "Stop", "Still")
        .AddTransition("Still", "Run", "Run");
    screen.loops.push_back(&animator);
    return animator;
}

// ---- pages ------------------------------------------------------------------------------------------------

Node& NewPage(Node& pages, Page page) {
    // The page's name becomes part of the path to everything inside it, so lookups by path depend
    // on PageName.
    Node& node = pages.AddChild(std::string(PageName(page))).Stretch();
    if (page == Page::Board) return node;  // placed by hand
    // Stacks the sections with gaps of 14. The layout is not told to control its children's size,
    // so each section keeps the width and height that Section gave it.
    auto& column = node.AddComponent<VerticalLayout>(14.f);
    column.SetPadding({0, 0, 18, 18});
    column.SetChildAlignment(Alignment::UpperCenter);
    return node;
}

void TextPage(Node& page, const Words& w) {
    {
        Node& body =
            Section(page, "RichJapanese", w("リッチテキスト（日本語）", "Rich text in Japanese"), 196);
        // Checks that a tag's end restores the enclosing style: on the second line a size sits
        // inside a colour inside bold. Adjacent literals are joined before the text is parsed, so
        // the colour tag split between two of them arrives whole.
        Label(body.AddChild("Label").Stretch({24, 24, 12, 12}),
              "<b>太字</b>、<size=22>小さな字</size>、<size=44>大きな字</size>、<color=#D0342C>赤い字</"
              "color>。\n"
              "<b>入れ子の<color=#2F86C9>タグ<size=44>も</size></color>使えます</b>。",
              32);
    }
    {
        Node& body = Section(page, "RichEnglish", w("リッチテキスト（英語）", "Rich text in English"), 196);
        Label(
            body.AddChild("Label").Stretch({24, 24, 12, 12}),
            "<b>Bold</b>, <size=22>small</size>, <size=44>large</size> and <color=#D0342C>red</color> text.\n"
            "<b>Tags <color=#2F86C9>nest <size=44>too</size></color>, line by line</b>.",
            32);
    }
    {
        Node& body = Section(page, "NotTags", w("タグでないもの", "Not tags"), 140);
        // Three inputs that must come out as plain characters: a tag name the text does not know,
        // an end tag with no start, and a lone "<" that opens nothing.
        Label(body.AddChild("Label").Stretch({24, 24, 8, 8}),
              w("<i>未知のタグ</i> も </b> も、ひとつの < も文字のまま。",
                "<i>Unknown tags</i>, a stray </b> and a lone < stay text."),
              28);
    }
    {
        Node& body = Section(page, "Alignment", w("揃え", "Alignment"), 150);
        const struct {
            const char* ja;
            const char* en;
            Alignment alignment;
        } boxes[] = {{"左上", "Upper left", Alignment::UpperLeft},
                     {"中央", "Centre", Alignment::MiddleCenter},
                     {"右下", "Lower right", Alignment::LowerRight}};
        // The boxes start at 18, 240 and 462, each 210 wide with gaps of 12. The last ends at 672,
        // which leaves the same margin of 18 on the right.
        for (int i = 0; i < 3; ++i) {
            Node& box =
                At(body, "Box" + std::to_string(i), {18 + 222.f * static_cast<float>(i), 14}, {210, 84});
            box.AddComponent<Image>("UI/RoundRect", Track);
            Label(box.AddChild("Label").Stretch({12, 12, 8, 8}), w(boxes[i].ja, boxes[i].en), 26, Ink,
                  boxes[i].alignment);
        }
    }
    {
        Node& body = Section(page, "Wrapping", w("折り返し", "Wrapping"), 190);
        // The text holds no line break, so its lines come from wrapping at the label's width: 690
        // less the two insets of 24 is 642.
        Label(body.AddChild("Label").Stretch({24, 24, 12, 12}),
              w("隠れている狼は駒を取れません。占い師でない駒が隠れた狼を攻めると、その駒は逆に取られ、"
                "狼は正体を現します。",
                "A hidden Wolf cannot capture. Any piece but a Teller that attacks a hidden Wolf is captured "
                "by it, and the Wolf is revealed."),
              26, Ink, Alignment::UpperLeft);
    }
    {
        Node& body = Section(page, "Colour", w("色と縁取り", "Colour and outline"), 120);
        Node& banner = At(body, "Banner", {18, 14}, {320, 54});
        banner.AddComponent<Image>("UI/RoundRect", Blue);
        Node& outlined = banner.AddChild("Label").Stretch();
        Label(outlined, w("縁取りの白い字", "White, outlined"), 28, Color::White(), Alignment::MiddleCenter)
            .SetBold(true);
        // The outline is a component of its own on the node that carries the Text; its offset {2,
        // -2} points right and down, since y runs up here.
        outlined.AddComponent<Outline>(Color{0, 0, 0.2f, 0.7f}, Vec2{2, -2});
        Label(At(body, "Faded", {356, 14}, {316, 54}), w("半透明の赤い字", "Half transparent red"), 28,
              Red.WithAlpha(0.5f), Alignment::MiddleCenter);
    }
}

void ControlsPage(Node& page, const Words& w, GalleryScreen& screen) {
    {
        Node& body = Section(page, "Buttons", w("ボタン", "Buttons"), 190);
        Text& count = Label(At(body, "Count", {24, 112}, {640, 36}), w("押した回数: 0", "Clicks: 0"), 26);
        // The handler is copied into two buttons, and the copies must count together. With a plain
        // int captured by value each button would keep its own number.
        auto clicks = std::make_shared<int>(0);
        // The handler keeps a Ref rather than the reference, so a click is still counted, and
        // nothing is written, if the label has gone.
        Ref<Text> countRef = count;
        const std::string prefix = w("押した回数: ", "Clicks: ");
        auto onClick = [clicks, countRef, prefix] {
            ++*clicks;
            if (Text* t = countRef.Get()) t->SetText(prefix + std::to_string(*clicks));
        };
        MakeButton(body, "Normal", {18, 16}, {208, 84}, w("通常", "Normal"), Blue).onClick.Add(onClick);
        MakeButton(body, "Pressed", {241, 16}, {208, 84}, w("押下", "Pressed"), Blue).onClick.Add(onClick);
        // Switched off on the button itself. The "Groups" section below gets a similar effect
        // through the parent instead.
        MakeButton(body, "Disabled", {464, 16}, {208, 84}, w("無効", "Disabled"), Blue)
            .SetInteractable(false);
    }
    {
        Node& body = Section(page, "Input", w("文字入力", "Text input"), 226);
        // Builds one input field with an empty text label and a muted placeholder in the same
        // rectangle. No call links the two labels to the TextInput, so treat their names as part
        // of the arrangement and keep them.
        const auto field = [&](std::string name, float y, const std::string& placeholder) -> TextInput& {
            Node& node = At(body, std::move(name), {18, y}, {654, 80});
            node.AddComponent<Image>("UI/RoundRect", Track);
            auto& input = node.AddComponent<TextInput>();
            Label(node.AddChild("Text").Stretch({22, 22, 0, 0}), "", 30);
            Label(node.AddChild("Placeholder").Stretch({22, 22, 0, 0}), placeholder, 30, Muted);
            return input;
        };
        field("Name", 16, w("名前（10文字まで）", "Name (up to 10 characters)")).SetMaxLength(10);
        TextInput& room = field("Room", 108, w("部屋番号（数字4桁）", "Room number (4 digits)"));
        // Sets an upper limit and a filter, no minimum: "12" can still be entered, while a fifth
        // digit or a letter cannot.
        room.SetMaxLength(4);
        room.SetCharacterFilter(TextInput::Digits);
    }
    {
        Node& body = Section(page, "Groups", w("グループ", "Groups"), 196);
        // x is the offset from the first card: 0 and 336 put the cards at 18 and 354, each 318
        // wide, with a gap of 18. The label starts at 84, just below the button, which ends at 82.
        const auto card = [&](std::string name, float x, const std::string& text) -> Node& {
            Node& node = At(body, std::move(name), {18 + x, 14}, {318, 128});
            node.AddComponent<Image>("UI/RoundRect", Track);
            Label(At(node, "Label", {0, 84}, {318, 40}), text, 22, Ink, Alignment::MiddleCenter);
            return node;
        };
        Node& faded = card("Faded", 0, w("不透明度 45%", "Opacity 45%"));
        // The opacity is set on the card, so its background, label and button fade together while
        // their own colours stay as they are.
        faded.AddComponent<Group>(0.45f);
        MakeButton(faded, "Button", {24, 12}, {270, 70}, w("うすいボタン", "Faded button"), Green);
        Node& locked = card("Locked", 336, w("操作できないグループ", "Not interactable"));
        // The button below keeps its own interactable flag; the group above it is what locks it.
        locked.AddComponent<Group>().SetInteractable(false);
        MakeButton(locked, "Button", {24, 12}, {270, 70}, w("押せない", "Cannot press"), Green);
    }
    {
        Node& body = Section(page, "Dialog", w("ダイアログ", "Dialog"), 196);
        Button& open =
            MakeButton(body, "Open", {18, 16}, {300, 84}, w("ダイアログを開く", "Open the dialog"), Accent);
        // The dialog does not exist yet when this page is built. The handler therefore keeps the
        // screen and asks it for the dialog at the moment of the tap.
        Ref<GalleryScreen> screenRef = screen;
        open.onClick.Add([screenRef] {
            if (GalleryScreen* s = screenRef.Get())
                if (DialogDemo* d = s->dialog.Get()) d->Open();
        });
        // Build hands this label to the dialog as the place for its result, looking it up by path.
        // Renaming the node or its parents means changing that path too.
        Label(At(body, "Result", {340, 16}, {330, 84}), w("結果: ―", "Result: -"), 28);
        Label(
            At(body, "Note", {24, 108}, {640, 40}),
            w("背後は全画面のタッチブロッカーで押せません。", "A full-screen touch blocker covers the rest."),
            22, Muted);
    }
}

void LayoutPage(Node& page, const Words& w) {
    // Five colours. The row uses them all, the three bars use the entries 2 to 4, and the nine
    // grid cells wrap round with i % 5.
    const Color palette[] = {Color::Hex("#E07A5F"), Color::Hex("#F2CC8F"), Color::Hex("#81B29A"),
                             Color::Hex("#3D5A80"), Color::Hex("#9C6ADE")};
    {
        Node& body = Section(page, "Row", w("横並び", "Row"), 124);
        Node& row = body.AddChild("Row").Stretch({16, 16, 12, 12});
        auto& layout = row.AddComponent<HorizontalLayout>(12.f);
        layout.SetChildAlignment(Alignment::MiddleCenter);
        for (int i = 0; i < 5; ++i) {
            Node& box = row.AddChild("Box" + std::to_string(i));
            // Each box has its own size, from 90 x 40 up to 138 x 72, which makes the centred
            // alignment visible. Together with four gaps of 12 they take 618 of the 658 available.
            box.SetSizeDelta({90 + 12.f * static_cast<float>(i), 40 + 8.f * static_cast<float>(i)});
            box.AddComponent<Image>("UI/RoundRect", palette[i]);
            Label(box.AddChild("Label").Stretch(), std::to_string(i + 1), 24, Color::White(),
                  Alignment::MiddleCenter);
        }
    }
    {
        Node& body = Section(page, "ColumnAndGrid", w("縦並びとグリッド", "Column and grid"), 262);
        Node& column = At(body, "Column", {16, 14}, {300, 206});
        auto& vertical = column.AddComponent<VerticalLayout>(10.f);
        // The bars set no size and leave it to the layout. An even split of the column is (206 - 2
        // x 10) / 3 = 62, the height of the grid's cells beside it.
        vertical.SetControlChildSize(true, true);
        for (int i = 0; i < 3; ++i) {
            Node& bar = column.AddChild("Bar" + std::to_string(i));
            bar.AddComponent<Image>("UI/RoundRect", palette[i + 2]);
            Label(bar.AddChild("Label").Stretch({16, 16, 0, 0}), w("縦", "Column ") + std::to_string(i + 1),
                  24, Color::White());
        }
        Node& grid = At(body, "Grid", {336, 14}, {338, 206});
        // The arguments are cell size, spacing and number of columns. Three columns need 3 x 104 +
        // 2 x 9 = 330 of the 338 available, and three rows fill the height exactly: 3 x 62 + 2 x
        // 10 = 206.
        grid.AddComponent<GridLayout>(Vec2{104, 62}, Vec2{9, 10}, 3)
            .SetChildAlignment(Alignment::UpperCenter);
        for (int i = 0; i < 9; ++i) {
            Node& cell = grid.AddChild("Cell" + std::to_string(i));
            cell.AddComponent<Image>("UI/RoundRect", palette[i % 5].WithAlpha(0.85f));
            Label(cell.AddChild("Label").Stretch(), std::to_string(i + 1), 24, Color::White(),
                  Alignment::MiddleCenter);
        }
    }
    {
        Node& body = Section(page, "Scroll", w("スクロール", "Scroll view"), 320);
        Node& view = At(body, "View", {16, 14}, {600, 230});
        view.AddComponent<Image>(Color::Hex("#FBF8F3"));
        auto& scroll = view.AddComponent<ScrollView>();
        Node& content = view.AddChild("Content");
        // The content hangs from the view's upper edge and takes its width. Its height starts at
        // zero and is left to the layout added next.
        content.SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetSizeDelta({0, 0}).SetPosition({0, 0});
        auto& list = content.AddComponent<VerticalLayout>(4.f);
        // Lets the list set the content's height from its rows: 20 x 56, 19 gaps of 4 and 16 of
        // padding make 1212. That is well over the view's 230, so there is something to scroll.
        list.SetFitContent(true);
        // Width is controlled and height is not, so the 56 set on each row counts.
        list.SetControlChildSize(true, false);
        list.SetPadding({8, 8, 8, 8});
        for (int i = 1; i <= 20; ++i) {
            Node& row = content.AddChild("Row" + std::to_string(i));
            row.SetSizeDelta({584, 56});
            row.AddComponent<Image>("UI/RoundRect", i % 2 ? Color::White() : Track);
            Label(row.AddChild("Label").Stretch({18, 18, 0, 0}),
                  fmt::format("{} {}", w("行", "Row"), i) +
                      (i == 1 ? w("（ドラッグで動く）", " (drag me)") : ""),
                  24);
        }
        // The view has to be told which child it moves; the content is an ordinary child node
        // until this call.
        scroll.SetContent(&content);
        Node& track = At(body, "Bar", {628, 14}, {14, 230});
        track.AddComponent<Image>("UI/RoundRect", Track);
        auto& bar = track.AddComponent<ScrollBar>();
        // The bar's moving part. As with the input field's labels, no call passes it to the
        // ScrollBar, so keep its name.
        track.AddChild("Handle").AddComponent<Image>("UI/RoundRect", Grey);
        scroll.SetVerticalBar(&bar);
        Text& value = Label(At(body, "Value", {20, 248}, {640, 30}), w("値 0.00", "Value 0.00"), 22, Muted);
        Ref<Text> valueRef = value;
        const std::string prefix = w("値 ", "Value ");
        // Shows just the vertical part of the position, to two decimals. The label's first text is
        // written by hand as 0.00 and stays until the first change is reported.
        scroll.onValueChanged.Add([valueRef, prefix](Vec2 v) {
            if (Text* t = valueRef.Get()) t->SetText(fmt::format("{}{:.2f}", prefix, v.y));
        });
    }
    {
        Node& body = Section(page, "Images", w("画像", "Images"), 276);
        const float fills[] = {0.25f, 0.6f, 1.f};
        for (int i = 0; i < 3; ++i) {
            const float y = 18 + 44.f * static_cast<float>(i);
            Node& gauge = At(body, "Fill" + std::to_string(i), {18, y}, {300, 30});
            gauge.AddComponent<Image>("UI/RoundRect", Track);
            auto& fill = gauge.AddChild("Fill").Stretch().AddComponent<Image>("UI/RoundRect", Green);
            fill.SetFillAmount(fills[i]);
            // The caption is 26 high and starts 2 lower than the 30-high gauge, so their centres
            // are level. The format rounds to whole numbers, so 0.25 reads "25%".
            Caption(body, "FillLabel" + std::to_string(i), {318, y + 2}, 70,
                    fmt::format("{:.0f}%", fills[i] * 100));
        }
        Node& column = At(body, "Vertical", {400, 18}, {40, 118});
        column.AddComponent<Image>("UI/RoundRect", Track);
        auto& up = column.AddChild("Fill").Stretch().AddComponent<Image>("UI/RoundRect", Accent);
        // Makes the bar fill upwards: 0.4 of its height of 118 is about 47 from the lower edge.
        up.SetFillOrigin(Image::FillOrigin::Bottom);
        up.SetFillAmount(0.4f);
        // Alpha: three discs over each other.
        const Color discs[] = {Red, Green, Blue};
        for (int i = 0; i < 3; ++i) {
            // The discs are 96 wide and 42 apart, so neighbours share 54 and all three share a
            // strip 12 wide in the middle, where the blended colours can be compared.
            At(body, "Disc" + std::to_string(i), {470 + 42.f * static_cast<float>(i), 24}, {96, 96})
                .AddComponent<Image>("UI/Circle", discs[i].WithAlpha(0.55f));
        }
        // The same picture stretched and with its aspect kept.
        Node& stretched = At(body, "Stretched", {18, 160}, {300, 60});
        stretched.AddComponent<Image>(Track);
        stretched.AddChild("Piece").Stretch().AddComponent<Image>("Piece/King");
        Node& kept = At(body, "Kept", {330, 160}, {300, 60});
        kept.AddComponent<Image>(Track);
        // Same picture and same 300 x 60 box as on the left; the preserved aspect is the one
        // difference.
        kept.AddChild("Piece").Stretch().AddComponent<Image>("Piece/King").SetPreserveAspect(true);
        Caption(body, "StretchedLabel", {18, 222}, 300, w("引き伸ばし", "Stretched"));
        Caption(body, "KeptLabel", {330, 222}, 300, w("縦横比を保つ", "Aspect kept"));
    }
}

void PicturesPage(Node& page, const Words& w) {
    // Each entry serves as node name, as file name under "Piece/" and as the caption beneath the
    // picture, so the words are not translated.
    const char* pieces[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller", "Back", "WolfShowing"};
    {
        Node& body = Section(page, "Pieces", w("駒", "Pieces"), 360);
        for (int i = 0; i < 8; ++i) {
            // Four to a row: i / 4 is an integer division and must stay inside the cast. Entry 5
            // gets column 1 and row 1, so x = 180 and y = 168. The second row's captions end at
            // 322, exactly the body's height.
            const float x = 14 + 166.f * static_cast<float>(i % 4),
                        y = 12 + 156.f * static_cast<float>(i / 4);
            PictureAt(body, pieces[i], {x + 25, y}, {116, 128}, std::string("Piece/") + pieces[i]);
            Caption(body, std::string(pieces[i]) + "Label", {x, y + 128}, 166, pieces[i]);
        }
    }
    {
        Node& body = Section(page, "Small", w("60 の大きさの駒", "Pieces 60 high"), 104);
        for (int i = 0; i < 8; ++i) {
            PictureAt(body, pieces[i], {30 + 82.f * static_cast<float>(i), 2}, {54, 60},
                      std::string("Piece/") + pieces[i]);
        }
    }
    {
        Node& body = Section(page, "Icons", w("アイコン", "Player icons"), 160);
        for (int i = 0; i < 6; ++i) {
            // The names icon0 to icon5 double as file names under "UserIcon/".
            const std::string name = "icon" + std::to_string(i);
            const float x = 12 + 111.f * static_cast<float>(i);
            PictureAt(body, name, {x + 8, 10}, {96, 96}, "UserIcon/" + name);
            Caption(body, name + "Label", {x, 108}, 111, name);
        }
    }
    {
        Node& body = Section(page, "Marks", w("マーク", "Marks"), 160);
        const char* marks[] = {"Win", "Lose", "Selected", "Highlight", "LastMoved"};
        for (int i = 0; i < 5; ++i) {
            const float x = 14 + 133.f * static_cast<float>(i);
            // A wood-coloured tile lies under each mark, giving it a background like the one it
            // has on a board. The offset of 16 roughly centres the 100-wide tile in its slot of
            // 133.
            Node& tile = At(body, std::string(marks[i]) + "Tile", {x + 16, 8}, {100, 100});
            tile.AddComponent<Image>(Wood);
            PictureAt(tile, marks[i], {0, 0}, {100, 100}, std::string("Mark/") + marks[i]);
            Caption(body, std::string(marks[i]) + "Label", {x, 108}, 133, marks[i]);
        }
    }
    {
        Node& body = Section(page, "Interface", w("部品の絵", "Interface pictures"), 160);
        At(body, "RoundRect", {24, 18}, {210, 84}).AddComponent<Image>("UI/RoundRect", Blue);
        At(body, "Circle", {282, 14}, {92, 92}).AddComponent<Image>("UI/Circle", Accent);
        Node& under = At(body, "PanelBack", {420, 6}, {250, 108});
        under.AddComponent<Image>("UI/RoundRect", Track);
        // The inset of 6 leaves a rim of the darker backing visible, so the panel's own edge can
        // be seen.
        under.AddChild("Panel").Stretch({6, 6, 6, 6}).AddComponent<Image>("UI/Panel");
        Caption(body, "RoundRectLabel", {24, 108}, 210, w("UI/RoundRect（9分割）", "UI/RoundRect (sliced)"));
        Caption(body, "CircleLabel", {250, 108}, 156, "UI/Circle");
        Caption(body, "PanelLabel", {420, 108}, 250, w("UI/Panel（9分割）", "UI/Panel (sliced)"));
    }
}

void BoardPage(Node& page, const Words& w) {
    // The board picture is 720 x 1200 with 3 x 5 cells of 224 x 230.4 inside a margin of 24; the node is
    // scaled down as a whole, its cells with it.
    constexpr float Scale = 0.7f;
    Node& board = page.AddChild("Board").Place({0.5f, 0.5f}, {0, -6}, {720, 1200});
    // The scale applies to the cells and pieces too, so everything below is given in the picture's
    // own units. The hands are children of the page instead and have to multiply by Scale
    // themselves.
    board.SetScale(Scale);
    board.AddComponent<Image>("Board/Board");
    struct Placed {
        int cell;
        const char* picture;
        bool opponent;
    };
    // Cells are counted row by row from the upper left, three to a row, so 0 to 2 are the far row
    // and 12 to 14 the near one. The cells 4, 6 and 8 stay empty.
    const Placed placed[] = {{0, "Back", true},      {1, "Back", true},        {2, "Back", true},
                             {3, "Back", true},      {5, "WolfShowing", true}, {7, "Back", true},
                             {9, "Villager", false}, {10, "Teller", false},    {11, "Hunter", false},
                             {12, "Night", false},   {13, "King", false},      {14, "Wolf", false}};
    const auto cellNode = [&](int cell) -> Node& {
        const int row = cell / 3, column = cell % 3;
        // Converts from the picture's upper-left corner to an offset from its centre with y up;
        // 360 and 600 are half its size. Cell 0 lands at {-224, 460.8}, and cell 7, in row 2 and
        // column 1, at {0, 0}.
        const Vec2 centre{24 + 224 * (static_cast<float>(column) + 0.5f) - 360,
                          600 - (24 + 230.4f * (static_cast<float>(row) + 0.5f))};
        return board.AddChild("Cell" + std::to_string(cell)).Place({0.5f, 0.5f}, centre, {224, 230});
    };
    std::vector<Node*> cells(15, nullptr);
    // All fifteen cells are created first, so marks and pieces can be attached by cell number in
    // any order. The index in the vector equals the cell number.
    for (int cell = 0; cell < 15; ++cell) cells[static_cast<std::size_t>(cell)] = &cellNode(cell);
    // The opponent just moved from 4 to 7; the Teller on 10 is selected and shows where it may go.
    for (int cell : {4, 7})
        cells[static_cast<std::size_t>(cell)]
            ->AddChild("LastMoved")
            .Stretch({8, 8, 8, 8})
            .AddComponent<Image>("Mark/LastMoved");
    // These marks are added before the pieces and "Selected" after them. Sibling order decides
    // what lies on top, so moving the blocks would change what covers what.
    for (int cell : {6, 8})
        cells[static_cast<std::size_t>(cell)]
            ->AddChild("Highlight")
            .Stretch()
            .AddComponent<Image>("Mark/Highlight");
    for (const Placed& p : placed) {
        Node& piece = cells[static_cast<std::size_t>(p.cell)]->AddChild("Piece").Place({0.5f, 0.5f}, {0, 0},
                                                                                       {170, 188});
        auto& image = piece.AddComponent<Image>(std::string("Piece/") + p.picture);
        image.SetPreserveAspect(true);
        // Turns the opponent's pieces to face the other way, as on a real board. The hands below
        // follow the same rule.
        if (p.opponent) piece.SetRotation(180);
    }
    cells[10]->AddChild("Selected").Stretch({4, 4, 4, 4}).AddComponent<Image>("Mark/Selected");

    const auto hand = [&](std::string name, float y, const std::string& caption, const char* picture,
                          bool opponent) {
        // The width of 504 is the board's 720 times 0.7, so the rows line up with its sides.
        Node& row = page.AddChild(std::move(name)).Place({0.5f, 0.5f}, {0, y}, {504, 96});
        row.AddComponent<Image>("UI/RoundRect", Wood.WithAlpha(0.6f));
        Label(At(row, "Label", {20, 0}, {300, 96}), caption, 24, Ink);
        Node& piece = At(row, "Piece", {404, 8}, {72, 80});
        piece.AddComponent<Image>(std::string("Piece/") + picture).SetPreserveAspect(true);
        if (opponent) piece.SetRotation(180);
    };
    // The board is 840 high after scaling and sits 6 below the centre, so its edges are at 414 and
    // -426. The 96-high rows at 470 and -482 then both keep a gap of 8; the unequal 50 and 62 make
    // up for the shift.
    hand("OpponentHand", 600 * Scale + 50, w("相手の持ち駒", "Opponent's hand"), "Villager", true);
    hand("MyHand", -600 * Scale - 62, w("自分の持ち駒", "Your hand"), "Night", false);
}

void MotionPage(Node& page, const Words& w, GalleryScreen& screen) {
    {
        Node& body =
            Section(page, "Gauge", w("ゲージ（待ち時間で数える）", "Gauge (counted on timed waits)"), 200);
        // The component sits on the section's body, so it goes inactive with the page and its
        // waits stop with it.
        auto& gauge = body.AddComponent<GaugeDemo>();
        gauge.words = w;
        Node& back = At(body, "Back", {24, 22}, {642, 34});
        back.AddComponent<Image>("UI/RoundRect", Track);
        gauge.fill = &back.AddChild("Fill").Stretch().AddComponent<Image>("UI/RoundRect", Green);
        gauge.label = &Label(At(body, "Label", {24, 62}, {642, 50}), "", 34);
        Ref<GaugeDemo> gaugeRef = gauge;
        MakeButton(body, "CountUp", {420, 114}, {246, 38 + 8}, w("カウントアップ", "Count up"), Green, 24)
            .onClick.Add([gaugeRef] {
                if (GaugeDemo* g = gaugeRef.Get()) g->CountUp();
            });
    }
    {
        Node& body = Section(page, "Loops", w("繰り返し", "Loops"), 210);
        // Five slots of 138. An item of 110 is centred in its slot by a margin of 14, and the
        // caption takes the slot's full width.
        const float slot = 690.f / 5;
        // Adds the caption and returns the empty box above it. The caller puts a picture in the
        // box and then an animator that moves it.
        const auto item = [&](int i, const std::string& caption) -> Node& {
            Caption(body, "Label" + std::to_string(i), {slot * static_cast<float>(i), 138}, slot, caption);
            return At(body, "Item" + std::to_string(i), {slot * static_cast<float>(i) + (slot - 110) / 2, 16},
                      {110, 116});
        };
        Node& spin = item(0, w("回転", "Rotation"));
        spin.AddComponent<Image>("Piece/King").SetPreserveAspect(true);
        // The numbers are from, to, start and duration; the path "" stands for the animator's own
        // node. A full turn ends in the pose it began with, and linear easing keeps the speed
        // constant, so the loop shows no seam.
        Loop(spin, Clip(1.6f).Rotate("", 0, -360, 0, 1.6f, Ease::Linear), Clip(0).Rotate("", 0, 0, 0, 0),
             screen);

        Node& pulse = item(1, w("拡大", "Scale"));
        pulse.AddComponent<Image>("UserIcon/icon2").SetPreserveAspect(true);
        // Two halves of 0.5 s, 0.8 to 1.1 and back, so the end meets the start. The motion slows
        // towards the largest size and speeds up away from it. The still pose is 1, between the
        // two extremes.
        Loop(pulse,
             Clip(1)
                 .Scale("", 0.8f, 1.1f, 0, 0.5f, Ease::OutQuad)
                 .Scale("", 1.1f, 0.8f, 0.5f, 0.5f, Ease::InQuad),
             Clip(0).Scale("", 1.f, 1.f, 0, 0), screen);

        Node& tint = item(2, w("色", "Colour"));
        tint.AddComponent<Image>("UI/Circle", Red);
        Loop(tint, Clip(2).Tint("", Red, Blue, 0, 1).Tint("", Blue, Red, 1, 1),
             Clip(0).Tint("", Red, Red, 0, 0), screen);

        Node& fade = item(3, w("透明度", "Opacity"));
        // The group gives the fade one opacity for the box and its label together.
        fade.AddComponent<Group>();
        fade.AddComponent<Image>("UI/RoundRect", Accent);
        Label(fade.AddChild("Label").Stretch(), w("ふわり", "Fade"), 30, Color::White(),
              Alignment::MiddleCenter)
            .SetBold(true);
        Loop(fade,
             Clip(1.6f)
                 .Fade("", 1, 0.1f, 0, 0.8f, Ease::InOutQuad)
                 .Fade("", 0.1f, 1, 0.8f, 0.8f, Ease::InOutQuad),
             Clip(0).Fade("", 1, 1, 0, 0), screen);

        Node& move = item(4, w("移動", "Position"));
        move.AddChild("Track")
            .Place({0.5f, 0.5f}, {0, 0}, {110, 6})
            .AddComponent<Image>("UI/RoundRect", Track);
        move.AddChild("Dot").Place({0.5f, 0.5f}, {-36, 0}, {36, 36}).AddComponent<Image>("UI/Circle", Blue);
        // The animator sits on the parent and moves "Dot" by path, so the track stays in place.
        // The 36-wide dot travels between -36 and 36 and reaches 54 at most, just inside the
        // track's half width of 55.
        Loop(move,
             Clip(1.6f)
                 .Move("Dot", {-36, 0}, {36, 0}, 0, 0.8f, Ease::InOutQuad)
                 .Move("Dot", {36, 0}, {-36, 0}, 0.8f, 0.8f, Ease::InOutQuad),
             Clip(0).Move("Dot", {-36, 0}, {-36, 0}, 0, 0), screen);
    }
    {
        const struct {
            const char* name;
            Ease ease;
        } curves[] = {{"Linear", Ease::Linear},         {"InQuad", Ease::InQuad},
                      {"OutQuad", Ease::OutQuad},       {"InOutQuad", Ease::InOutQuad},
                      {"InCubic", Ease::InCubic},       {"OutCubic", Ease::OutCubic},
                      {"InOutCubic", Ease::InOutCubic}, {"InBack", Ease::InBack},
                      {"OutBack", Ease::OutBack},       {"OutElastic", Ease::OutElastic}};
        constexpr float Row = 33, Half = 180;
        // 38 for the caption, 16 for a margin of 8 above and below, and 33 for each of the ten
        // curves: 384 in all. A new curve needs the 10 here and in the loop changed.
        Node& body = Section(page, "Easing", w("イージング", "Easing"), 38 + 16 + Row * 10);
        // One clip drives all ten dots, so they start together and can be compared. Each moves
        // from 0.1 s to 1.5 s, then rests for 0.7 s until the clip repeats at 2.2 s.
        Clip run(2.2f), still(0);
        for (int i = 0; i < 10; ++i) {
            const std::string row = "Row" + std::to_string(i);
            const float y = 8 + Row * static_cast<float>(i);
            Label(At(body, row + "Name", {24, y}, {180, Row}), curves[i].name, 20, Muted);
            Node& track = At(body, row, {230, y}, {2 * Half + 30, Row});
            track.AddChild("Line").Place({0.5f, 0.5f}, {0, 0}, {2 * Half, 4}).AddComponent<Image>(Track);
            track.AddChild("Dot")
                .Place({0.5f, 0.5f}, {-Half, 0}, {22, 22})
                .AddComponent<Image>("UI/Circle", Accent);
            // The path must match the track's name and its child "Dot" created just above; the
            // animator sits on the body, from which it is resolved.
            run.Move(row + "/Dot", {-Half, 0}, {Half, 0}, 0.1f, 1.4f, curves[i].ease);
            still.Move(row + "/Dot", {-Half, 0}, {-Half, 0}, 0, 0);
        }
        Loop(body, std::move(run), std::move(still), screen);
    }
    {
        Node& body = Section(page, "Control", w("動きの切り替え", "Motion switch"), 126);
        Button& toggle = MakeButton(body, "Toggle", {18, 12}, {220, 64}, w("止める", "Stop"), Grey, 26);
        screen.motionCaption = toggle.GetNode().Find("Caption")->GetComponent<Text>();
        Label(At(body, "Note", {256, 12}, {410, 64}),
              w("止まった画面は描き直しません。", "A still screen draws no frames."), 22, Muted);
        Ref<GalleryScreen> screenRef = screen;
        // Reads the state at the time of the tap, so the switch stays right even after SetMotion
        // has been called from outside the page.
        toggle.onClick.Add([screenRef] {
            if (GalleryScreen* s = screenRef.Get()) s->SetMotion(!s->MotionRunning());
        });
    }
}

// The dialog over everything: a dimmed full-screen touch blocker and a panel that springs open.
DialogDemo& BuildDialog(Node& root, const Words& w) {
    // Attached to the root, beside the gallery and not inside it, so it covers the header and tabs
    // as well as the page.
    Node& node = root.AddChild("Dialog").Stretch();
    // One group for the whole dialog: the clips fade it, and DialogDemo uses it to lock both
    // buttons at once.
    auto& group = node.AddComponent<Group>();
    // Comes before the panel, so the panel and its buttons lie above it. It has no handler: a tap
    // beside the panel is swallowed and does not close the dialog.
    node.AddChild("Backdrop").Stretch().AddComponent<TouchBlocker>(Color{0.05f, 0.07f, 0.12f, 0.6f});
    Node& panel = node.AddChild("Panel").Place({0.5f, 0.5f}, {0, 40}, {620, 440});
    panel.AddComponent<Image>("UI/Panel");
    Label(At(panel, "Title", {40, 44}, {540, 56}), w("確認", "Confirm"), 38, Ink, Alignment::MiddleCenter)
        .SetBold(true);
    Label(At(panel, "Message", {56, 112}, {508, 170}),
          w("ダイアログは開くときと閉じるときに動きます。結果は閉じる動きが終わってから届きます。",
            "The dialog moves as it opens and closes. Its result arrives once it has finished closing."),
          27, Ink, Alignment::MiddleCenter);
    auto& demo = node.AddComponent<DialogDemo>();
    demo.group = group;
    // The buttons and the clip's event outlast this function, so they hold a Ref and not the local
    // reference.
    Ref<DialogDemo> ref = demo;
    MakeButton(panel, "Cancel", {52, 306}, {248, 84}, w("キャンセル", "Cancel"), Grey).onClick.Add([ref] {
        if (DialogDemo* d = ref.Get()) d->Close("Cancel");
    });
    MakeButton(panel, "Ok", {320, 306}, {248, 84}, "OK", Blue).onClick.Add([ref] {
        if (DialogDemo* d = ref.Get()) d->Close("OK");
    });

    Clip open(0.3f);
    // The fade is done after 0.18 s while the panel keeps growing until 0.3 s. OutBack takes it
    // slightly past full size before it settles.
    open.Fade("", 0, 1, 0, 0.18f).Scale("Panel", 0.8f, 1, 0, 0.3f, Ease::OutBack);
    Clip close(0.2f);
    // The event is placed at the clip's very end, when the fade has reached 0. Closed is what
    // hides the node, so without the event the invisible dialog would go on blocking touches. If
    // the clip's length changes, the event's time has to follow.
    close.Fade("", 1, 0, 0, 0.2f).Scale("Panel", 1, 0.9f, 0, 0.2f, Ease::InQuad).AddEvent(0.2f, [ref] {
        if (DialogDemo* d = ref.Get()) d->Closed();
    });
    auto& animator = node.AddComponent<Animator>();
    // "Open" is added first and is the state the animator begins in each time the node is
    // activated. The transition from any state lets a tap close the dialog even while it is still
    // opening.
    animator.AddState("Open", std::move(open))
        .AddState("Close", std::move(close))
        .AddTransition(std::string(Animator::AnyState), "Close", "Close");
    demo.animator = animator;
    // Hidden once everything is wired up. DialogDemo::Open does nothing on an active node, so the
    // dialog has to begin inactive.
    node.SetActive(false);
    return demo;
}

GalleryScreen* Screen(Scene& scene) {
    // Searches the scene on each call and gives null if Build has not run, in which case the
    // public functions below do nothing.
    return scene.FindComponent<GalleryScreen>();
}

}  // namespace

std::string_view PageName(Page page) {
    switch (page) {
        case Page::Text:
            return "Text";
        case Page::Controls:
            return "Controls";
        case Page::Layout:
            return "Layout";
        case Page::Pictures:
            return "Pictures";
        case Page::Board:
            return "Board";
        case Page::Motion:
            return "Motion";
    }
    // Reached for a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new page lacks a name.
    return "Text";
}

void Build(Scene& scene) {
    const Device& device = scene.GetServices().GetDevice();
    // The language is read once, here. Words is then copied or passed on to the builders, so a
    // change of the device's language needs a new Build.
    const Words w{device.SystemLanguage() == "ja"};
    // The safe area in layout units: the canvas and the screen have the same proportions.
    const float unit = scene.CanvasSize().x / static_cast<float>(device.ScreenWidth());
    const Padding safe = device.SafeInsets();
    // Scales pixels to layout units. With a canvas 750 wide on a screen of 1500 pixels the factor
    // is 0.5, and a top inset of 100 pixels becomes 50 units.
    const Padding insets{safe.left * unit, safe.right * unit, safe.top * unit, safe.bottom * unit};

    Node& root = scene.Root();
    Node& gallery = root.AddChild("Gallery").Stretch();
    gallery.AddComponent<Image>(Paper).SetRaycastTarget(false);
    auto& screen = gallery.AddComponent<GalleryScreen>();
    screen.words = w;
    gallery.AddChild("HeaderBack")
        .SetAnchors({0, 1}, {1, 1})
        .SetPivot({0.5f, 1})
        .SetPosition({0, 0})
        .SetSizeDelta({0, HeaderHeight + insets.top})
        .AddComponent<Image>(Navy)
        .SetRaycastTarget(false);

    // The frame keeps the title and tabs inside the safe area. The navy strip made above is a
    // child of the gallery instead and is taller by insets.top, so its colour runs on to the
    // screen's edge.
    Node& frame = gallery.AddChild("Frame").Stretch(insets);
    Node& header = frame.AddChild("Header");
    header.SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetPosition({0, 0}).SetSizeDelta({0, HeaderHeight});
    Label(At(header, "Title", {30, 14}, {420, 64}), w("エンジン ギャラリー", "Engine gallery"), 38,
          Color::White())
        .SetBold(true);
    Label(header.AddChild("Device").Place({1, 1}, {-170, -46}, {300, 56}),
          fmt::format("{} {}×{}\nv{} · {}", device.PlatformName(), device.ScreenWidth(),
                      device.ScreenHeight(), device.Version(), w("日本語", "English")),
          18, Color::Hex("#AEB8CC"), Alignment::MiddleRight);
    // Insets of 92 above and 16 below leave the tabs 68 of the header's 176. They set no size of
    // their own; the layout on the next line shares out the space.
    Node& tabs = header.AddChild("Tabs").Stretch({20, 20, 92, 16});
    tabs.AddComponent<HorizontalLayout>(8.f).SetControlChildSize(true, true);
    // Indexed by the numeric value of Page, so the entries must keep the enumerators' order, and a
    // new page needs an entry here.
    const char* tabNames[][2] = {{"文字", "Text"},   {"部品", "Controls"}, {"配置", "Layout"},
                                 {"絵", "Pictures"}, {"盤", "Board"},      {"動き", "Motion"}};

    Node& pages = gallery.AddChild("Pages");
    pages.Stretch({insets.left, insets.right, insets.top + HeaderHeight, insets.bottom});
    // All pages are built up front and stay active until ShowPage at the end of Build hides all
    // but one. Switching tabs later just toggles nodes, so a page keeps its state, such as typed
    // text or the click count.
    for (Page page : Pages) {
        const std::size_t i = static_cast<std::size_t>(page);
        Node& tab = tabs.AddChild(std::string(PageName(page)));
        screen.tabs.push_back(&tab.AddComponent<Image>("UI/RoundRect", TabColor));
        Ref<GalleryScreen> screenRef = screen;
        tab.AddComponent<Button>().onClick.Add([screenRef, page] {
            if (GalleryScreen* s = screenRef.Get()) s->ShowPage(page);
        });
        Label(tab.AddChild("Caption").Stretch(), w(tabNames[i][0], tabNames[i][1]), 24, Color::White(),
              Alignment::MiddleCenter)
            .SetBold(true);

        Node& node = NewPage(pages, page);
        screen.pages.push_back(&node);
        // ControlsPage and MotionPage also take the screen: the first to reach the dialog at tap
        // time, the second to register its loops and the switch's caption.
        switch (page) {
            case Page::Text:
                TextPage(node, w);
                break;
            case Page::Controls:
                ControlsPage(node, w, screen);
                break;
            case Page::Layout:
                LayoutPage(node, w);
                break;
            case Page::Pictures:
                PicturesPage(node, w);
                break;
            case Page::Board:
                BoardPage(node, w);
                break;
            case Page::Motion:
                MotionPage(node, w, screen);
                break;
        }
    }

    // Added to the root after the gallery, which places it on top.
    DialogDemo& dialog = BuildDialog(root, w);
    // The label belongs to the Controls page, so the loop above must have run. Both the node and
    // its Text have to exist, as neither result is checked.
    dialog.resultLabel = scene.Find(paths::DialogResult)->GetComponent<Text>();
    dialog.resultPrefix = w("結果: ", "Result: ");
    // From here on the "Open the dialog" button and OpenDialog have something to open; before this
    // the ref is empty and they do nothing.
    screen.dialog = dialog;
    screen.ShowPage(Page::Text);
}

// Takes the same route as a tap on a tab, so the tab colours follow too.
void ShowPage(Scene& scene, Page page) {
    if (GalleryScreen* screen = Screen(scene)) screen->ShowPage(page);
}

// Also updates the switch's caption on the Motion page, whether or not that page is showing.
void SetMotion(Scene& scene, bool running) {
    if (GalleryScreen* screen = Screen(scene)) screen->SetMotion(running);
}

// Works from whichever page is showing, since the dialog hangs from the root. The result still
// goes to the label on the Controls page.
void OpenDialog(Scene& scene) {
    if (GalleryScreen* screen = Screen(scene))
        if (DialogDemo* dialog = screen->dialog.Get()) dialog->Open();
}

}  // namespace gallery
