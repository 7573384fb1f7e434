/*
 * Builds the shell's screens and dialogs as node trees and hands their components the controls
 * they need. The screen builders work at once on the parent they get, while the template functions
 * return callables that build a new dialog under a given parent. Dialogs start from
 * MakeDialogFrame, which supplies the backdrop, the panel and the animations; page dialogs add a
 * title, a close button and a content area. Components receive their pointers through fields after
 * being added, so those must be filled before OnCreate attaches listeners. HelpPages then switches
 * between the pages that HelpTemplate collected in its lists.
 */
#include "shell/ShellScene.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/Animator.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/ScrollView.h"
#include "shell/AnimationRelays.h"
#include "shell/DataManagerComponent.h"
#include "shell/DialogTexts.h"
#include "shell/Ui.h"
#include "shell/ViewManager.h"

using Const::LocalizeKey;
using platform::Alignment;
using platform::Color;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace ShellScene {

namespace {

// A button whose face does not darken when pressed (a dialog's background).
platform::Button& QuietButton(Node& node) {
    auto& button = node.AddComponent<platform::Button>();
    platform::Button::Look look;
    // Only the pressed look is changed; the other states keep the defaults of Look.
    look.pressed = look.normal;
    button.SetLook(look);
    return button;
}

// A round button with one glyph ("×", "‹", "›").
platform::Button& GlyphButton(Node& parent, std::string name, const char* glyph, Color face, Color ink,
                              float size) {
    Node& node = parent.AddChild(std::move(name));
    Ui::Fill(node, face, "UI/Circle");
    auto& button = node.AddComponent<platform::Button>();
    // The glyph scales with the button: a size of 88 gives a font size of 52.8, and 72 gives 43.2.
    auto& label = Ui::Stretched(node, "Label").AddComponent<platform::Text>(glyph, size * 0.6f, ink);
    label.SetBold(true);
    label.SetInkCentred(true);
    return button;
}

// ---- dialog frames ---------------------------------------------------------------------------------

struct DialogFrame {
    // The node a template returns. It carries the animator and the relay, and the templates add
    // their modal component to it.
    Node* root = nullptr;
    // Null when the requested panel width is not above zero, as for the loading dialog.
    Node* panel = nullptr;
    platform::Button* background = nullptr;  // set when a tap beside the panel closes the dialog
};

// The parts every dialog shares: a dimmed backdrop over the whole canvas, a panel in the middle, and the
// opening and closing animations (the root fades, the panel grows into place), whose ends call the relay.
DialogFrame MakeDialogFrame(Node& parent, std::string name, Vec2 panelSize, bool backgroundCloses,
                            Color backdrop = Colors::Backdrop) {
    DialogFrame frame;
    Node& root = parent.AddChild(std::move(name)).Stretch();
    frame.root = &root;
    // The clips below fade the path "", which is the root itself; the Group gives it one opacity
    // for the whole dialog, so backdrop and panel fade together.
    root.AddComponent<platform::Group>();
    // Added before the panel, so that the panel lies in front of it.
    Node& back = Ui::Stretched(root, "Background");
    // Either way the backdrop takes the touches beside the panel. As a button it can close the
    // dialog once the modal gets the pointer; as a TouchBlocker it has no click to listen to, and
    // `background` stays null.
    if (backgroundCloses) {
        Ui::Fill(back, backdrop);
        frame.background = &QuietButton(back);
    } else {
        back.AddComponent<platform::TouchBlocker>(backdrop);
    }
    // Only the width is tested: {0, 0} asks for a dialog without a panel.
    if (panelSize.x > 0) {
        frame.panel = &root.AddChild("Panel").Place({0.5f, 0.5f}, {0, 0}, panelSize);
        Ui::Fill(*frame.panel, Colors::Cream, "UI/Panel");
    }

    auto& relay = root.AddComponent<AnimationEventHandler>();
    // Without a panel the path is empty, so the scaling acts on the root in place of the missing
    // child.
    const std::string panelPath = frame.panel ? "Panel" : "";
    // The fade is over after 0.16 s while the panel keeps growing until 0.26 s. OutBack goes
    // slightly past full size before settling. A new length has to be changed in the clip, the
    // scale and the event alike.
    platform::Clip open(0.26f);
    open.Fade("", 0, 1, 0, 0.16f).Scale(panelPath, 0.86f, 1.0f, 0, 0.26f, platform::Ease::OutBack);
    // The event stands at the very end of the clip, so the relay reports an opening only when the
    // panel has its final size. The captured reference stays usable because the relay sits on the
    // same node as the animator.
    open.AddEvent(0.26f, [&relay] { relay.EventCall(); });
    platform::Clip close(0.18f);
    close.Fade("", 1, 0, 0, 0.18f).Scale(panelPath, 1.0f, 0.92f, 0, 0.18f, platform::Ease::InQuad);
    close.AddEvent(0.18f, [&relay] { relay.EventCall(); });
    // The modal starts the closing animation by its CloseTrigger, which leads from Open to Close.
    // State names and trigger have to match exactly, since they are looked up by text.
    root.AddComponent<platform::Animator>()
        .AddState("Open", std::move(open))
        .AddState("Close", std::move(close))
        .AddTransition("Open", BaseModalController::CloseTrigger, "Close");
    return frame;
}

platform::Text& Header(Node& panel, std::string text, float top = 44) {
    platform::Text& label = Ui::Label(panel, "Header", std::move(text), 38, Colors::Ink);
    label.SetBold(true);
    // The label is 64 high and centred at top + 28: with the default 44 its centre is 72 below the
    // panel's edge and it covers 40 to 104. Its width leaves 40 on each side, so a 680 panel gives
    // 600. The panel must have its size before this is called.
    label.GetNode().Place({0.5f, 1}, {0, -top - 28}, {panel.SizeDelta().x - 80, 64});
    return label;
}

// ---- confirmation and message dialogs --------------------------------------------------------------

struct ConfirmLook {
    const char* name;  // of the copy's root node
    // Starting captions for the two buttons; an opener can replace them afterwards with
    // SetButtonLabelWords, as the surrender control does.
    const char* accept;
    const char* deny;
    Color acceptFace;
    Color acceptInk;
    bool playMark;  // a play mark above the header (the rules video)
};

// The returned function keeps its own copy of `look`, but only the pointers of the three texts are
// copied. They must stay valid as long as the template, as string literals do.
platform::NodeTemplate MakeConfirmTemplate(ConfirmLook look) {
    return [look](Node& parent) -> Node& {
        const float height = look.playMark ? 560 : 470;
        // A tap beside the panel does not close this dialog, so the player has to choose one of
        // the two buttons.
        DialogFrame frame = MakeDialogFrame(parent, look.name, {680, height}, false);
        Node& panel = *frame.panel;
        auto& modal = frame.root->AddComponent<ConfirmModal>();
        float top = 44;
        if (look.playMark) {
            Node& mark = panel.AddChild("PlayMark").Place({0.5f, 1}, {0, -96}, {96, 96});
            Ui::Fill(mark, Colors::Danger, "UI/Circle");
            Ui::Stretched(mark, "Glyph", {8, 0, 0, 0}).AddComponent<platform::Text>("▶", 44, Color::White());
            top = 150;
        }
        // Header and body are created empty; the fields give ConfirmModal the labels to write the
        // message into.
        modal._headerLabel = &Header(panel, "", top);
        modal._bodyLabel = &Ui::Label(panel, "Body", "", 26, Colors::Ink);
        modal._bodyLabel->SetLineSpacing(1.15f);
        // The body starts 90 below `top` and ends 150 above the panel's lower edge, clear of the
        // buttons. Without the mark that leaves 470 - 134 - 150 = 186 units, with it 560 - 240 -
        // 150 = 170. A change of height or top shifts this balance.
        modal._bodyLabel->GetNode().Stretch({40, 40, top + 90, 150});

        Ui::CaptionButton deny =
            Ui::RoundButton(panel, "DenyButton", look.deny, Colors::Muted, Color::White(), 30);
        // With centres at -140 and 140 and a width of 250, the buttons leave 30 between them and
        // 75 to each side of the 680 panel.
        deny.node->Place({0.5f, 0}, {-140, 86}, {250, 92});
        Ui::CaptionButton accept =
            Ui::RoundButton(panel, "AcceptButton", look.accept, look.acceptFace, look.acceptInk, 30);
        accept.node->Place({0.5f, 0}, {140, 86}, {250, 92});
        modal._denyButton = deny.button;
        modal._denyButtonLabel = deny.label;
        modal._acceptButton = accept.button;
        modal._acceptButtonLabel = accept.label;
        return *frame.root;
    };
}

// ---- pages of text ---------------------------------------------------------------------------------

// A vertically scrolled column inside `area`, with a slim bar at its right edge while there is more to see
// than fits; returns the column that takes the page's blocks.
Node& ScrolledColumn(Node& area) {
    auto& scroll = area.AddComponent<platform::ScrollView>();
    Node& content = area.AddChild("Content");
    // Anchors and pivot sit at the top edge, so the column grows downwards as blocks are added and
    // begins with its first block in view. The 14 units left free on the right hold the bar, which
    // is 6 wide.
    content.SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetOffsets({0, -10}, {-14, 0});
    auto& column = content.AddComponent<platform::VerticalLayout>(22.0f);
    column.SetPadding({8, 8, 8, 24});
    // The layout sets the width of the blocks but leaves their heights to them; paragraphs find
    // theirs through FitTextHeight.
    column.SetControlChildSize(true, false);
    // The column takes its height from its blocks, and that height is what the scroll view has to
    // move through.
    column.SetFitContent(true);
    scroll.SetContent(&content);

    Node& track = area.AddChild("Scrollbar");
    // A strip along the right edge, from 6 units inside it up to the edge, and 8 short of the area
    // at top and bottom.
    track.SetAnchors({1, 0}, {1, 1}).SetPivot({1, 0.5f}).SetOffsets({-6, 8}, {0, -8});
    Ui::Fill(track, Colors::Muted.WithAlpha(0.18f), "UI/RoundRect").SetRaycastTarget(false);
    Node& handle = track.AddChild("Handle");
    Ui::Fill(handle, Colors::Muted.WithAlpha(0.7f), "UI/RoundRect").SetRaycastTarget(false);
    auto& bar = track.AddComponent<platform::ScrollBar>();
    bar.SetHandle(&handle);
    bar.SetHidesWhenAllShown(true);
    scroll.SetVerticalBar(&bar);
    return content;
}

platform::Text& Paragraph(Node& column, std::string name, std::string text, float fontSize = 26,
                          Alignment alignment = Alignment::UpperLeft) {
    Node& node = column.AddChild(std::move(name));
    node.SetSizeDelta({100, 40});  // the column sets the width, the text the height
    auto& label = node.AddComponent<platform::Text>(std::move(text), fontSize, Colors::Ink, alignment);
    label.SetLineSpacing(1.2f);
    node.AddComponent<Ui::FitTextHeight>();
    return label;
}

// The text is written at once, so the paragraph has its real content from the start, and the same
// key also goes to a LocalizeText on the node. Both have to use one key.
platform::Text& LocalizedParagraph(Node& column, std::string name, LocalizeKey key, float fontSize = 26) {
    platform::Text& label =
        Paragraph(column, std::move(name), DataManagerComponent::Texts().GetText(key), fontSize);
    label.GetNode().AddComponent<LocalizeText>(key);
    return label;
}

// A row of piece pictures, centred, as an illustration.
void PictureRow(Node& column, std::string name, std::initializer_list<const char*> pictures,
                float side = 100) {
    Node& row = column.AddChild(std::move(name));
    row.SetSizeDelta({100, side * 1.1f + 10});
    const float gap = 20;
    // Three pictures of side 100 need 3 * 100 + 2 * 20 = 340 units. The first centre is then at
    // -170 + 50 = -120 and the next at 0 and 120. The caller has to pass at least one picture for
    // the gap count to make sense.
    const float width =
        static_cast<float>(pictures.size()) * side + gap * static_cast<float>(pictures.size() - 1);
    float x = -width / 2 + side / 2;
    int i = 0;
    for (const char* picture : pictures) {
        Node& piece =
            row.AddChild(fmt::format("Picture{}", i++)).Place({0.5f, 0.5f}, {x, 0}, {side, side * 1.1f});
        // The box is a tenth higher than wide; a picture of another shape is fitted into it
        // without being stretched.
        Ui::Fill(piece, Color::White(), picture).SetPreserveAspect(true);
        x += side + gap;
    }
}

// A large caption as an illustration ("2:00", "×4").
void BigMark(Node& column, std::string name, std::string text) {
    Node& node = column.AddChild(std::move(name));
    node.SetSizeDelta({100, 110});
    auto& label = node.AddComponent<platform::Text>(std::move(text), 72, Colors::Danger);
    label.SetBold(true);
}

// One piece: its picture beside its name and what it does.
void PieceEntry(Node& column, std::string name, const char* picture, LocalizeKey nameKey,
                LocalizeKey helpKey) {
    Node& entry = column.AddChild(std::move(name));
    entry.SetSizeDelta({100, 120});
    auto& layout = entry.AddComponent<platform::VerticalLayout>(4.0f);
    // The left margin of 128 keeps name and help text clear of the picture, which is placed in it
    // below.
    layout.SetPadding({128, 0, 0, 0});
    layout.SetControlChildSize(true, false);
    layout.SetFitContent(true);

    platform::Text& title =
        Ui::LocalizedLabel(entry, "Name", nameKey, 28, Colors::Ink, Alignment::MiddleLeft);
    title.SetBold(true);
    title.GetNode().SetSizeDelta({400, 40});
    // The picture hangs from the name, in the margin the layout leaves on the left.
    Node& art = title.GetNode().AddChild("Picture");
    // Relative to the name's left edge the picture covers -116 to -16, which is 12 to 112 within
    // the 128 margin. Changing the margin means moving the picture too.
    art.SetAnchors({0, 1}, {0, 1}).SetPosition({-66, -56}).SetSizeDelta({100, 110});
    Ui::Fill(art, Color::White(), picture).SetPreserveAspect(true);

    platform::Text& help = Paragraph(entry, "Help", DataManagerComponent::Texts().GetText(helpKey), 22);
    help.GetNode().AddComponent<LocalizeText>(helpKey);
    help.GetNode().SetSizeDelta({400, 60});
    // Paragraph adds a FitTextHeight to each label it makes, so the component is found here and
    // can be dereferenced.
    Ui::FitTextHeight& fit = *help.GetNode().GetComponent<Ui::FitTextHeight>();
    fit.padding = 8;
}

// Shared by the pieces page of the help and by the separate piece dialog, so a change to an entry
// shows in both.
void PieceEntries(Node& column) {
    PieceEntry(column, "King", "Piece/King", LocalizeKey::PieceNameKing, LocalizeKey::HelpKing);
    PieceEntry(column, "WolfHide", "Piece/Wolf", LocalizeKey::PieceNameWolfHide, LocalizeKey::HelpWolfHide);
    PieceEntry(column, "WolfOpen", "Piece/WolfShowing", LocalizeKey::PieceNameWolfOpen,
               LocalizeKey::HelpWolfOpen);
    PieceEntry(column, "Teller", "Piece/Teller", LocalizeKey::PieceNameTeller, LocalizeKey::HelpTeller);
    PieceEntry(column, "Knight", "Piece/Night", LocalizeKey::PieceNameNight, LocalizeKey::HelpKnight);
    PieceEntry(column, "Hunter", "Piece/Hunter", LocalizeKey::PieceNameHunter, LocalizeKey::HelpHunter);
    PieceEntry(column, "Villager", "Piece/Villager", LocalizeKey::PieceNameVillager,
               LocalizeKey::HelpVillager);
}

// A tall page of fixed content with a title, a scrolled body and a close mark; a tap beside it closes it.
struct PageFrame {
    DialogFrame frame;
    SimpleModal* modal = nullptr;
    Node* area = nullptr;  // where the page's content goes
    platform::Text* title = nullptr;
};

PageFrame MakePageFrame(Node& parent, std::string name, std::string title, float bottomSpace = 40) {
    PageFrame page;
    page.frame = MakeDialogFrame(parent, std::move(name), {680, 1140}, true);
    Node& panel = *page.frame.panel;
    page.modal = &page.frame.root->AddComponent<SimpleModal>();
    page.modal->_background = page.frame.background;
    page.title = &Header(panel, std::move(title), 40);
    // Header made the label 600 wide for this panel; 520 takes 40 off each side, next to the close
    // button in the corner.
    page.title->GetNode().SetSizeDelta({520, 64});
    platform::Button& close = GlyphButton(panel, "CloseButton", "×", Colors::Muted, Color::White(), 72);
    close.GetNode().Place({1, 1}, {-70, -70}, {72, 72});
    page.modal->_closeButton = &close;
    page.area = &panel.AddChild("Page");
    // The area begins 130 below the top, under the title. With the default bottom space its height
    // is 1140 - 130 - 40 = 970; the help passes 140 for its page buttons and gets 870.
    page.area->Stretch({40, 40, 130, bottomSpace});
    return page;
}

// Takes functions instead of finished strings, so that title and body are fetched when the dialog
// is built, not when the template is made. The `name` pointer is kept by the returned function and
// must remain valid; callers pass literals.
platform::NodeTemplate TextPageTemplate(std::string (*title)(), std::string (*body)(), const char* name) {
    return [title, body, name](Node& parent) -> Node& {
        PageFrame page = MakePageFrame(parent, name, title());
        Node& column = ScrolledColumn(*page.area);
        Paragraph(column, "Text", body(), 24);
        return *page.frame.root;
    };
}

}  // namespace

// ---- screens ---------------------------------------------------------------------------------------

Node& ScreenRoot(Node& screens, std::string name) {
    Node& root = screens.AddChild(std::move(name)).Stretch();
    Ui::Fill(root, Colors::Night).SetRaycastTarget(false);
    return root;
}

namespace {

// A crescent moon and a few stars behind the title.
void NightSky(Node& root) {
    // Positions count from the upper left corner, with y negative downwards. The first star is 120
    // to the right and 152 down, 10 across and nine tenths opaque.
    const struct {
        float x, y, size, alpha;
    } stars[] = {{120, -152, 10, 0.9f}, {210, -230, 6, 0.6f}, {640, -360, 8, 0.7f}, {520, -150, 5, 0.5f},
                 {70, -420, 6, 0.5f},   {690, -520, 5, 0.6f}, {330, -90, 7, 0.8f},  {150, -600, 4, 0.5f},
                 {600, -640, 6, 0.4f},  {40, -760, 5, 0.4f},  {710, -800, 7, 0.5f}, {400, -300, 4, 0.5f}};
    int i = 0;
    for (const auto& s : stars) {
        Node& star = root.AddChild(fmt::format("Star{}", i++)).Place({0, 1}, {s.x, s.y}, {s.size, s.size});
        Ui::Fill(star, Color{1, 0.96f, 0.8f, s.alpha}, "UI/Circle").SetRaycastTarget(false);
    }
    Node& moon = root.AddChild("Moon").Place({1, 1}, {-170, -190}, {200, 200});
    Ui::Fill(moon, Colors::Moon, "UI/Circle").SetRaycastTarget(false);
    // The crescent is a disc of 200 partly covered by one of 176 moved 52 right and 30 up. The
    // cover begins 52 - 88 = -36 from the moon's middle, so at its widest about 60 units stay lit
    // on the left. Its colour has to equal the background from ScreenRoot, or the disc becomes
    // visible.
    Node& shade = moon.AddChild("Shade").Place({0.5f, 0.5f}, {52, 30}, {176, 176});
    Ui::Fill(shade, Colors::Night, "UI/Circle").SetRaycastTarget(false);
}

// The gear mark of the configuration button: eight teeth round a ring.
void GearMark(Node& parent, Color color) {
    Node& gear = Ui::Stretched(parent, "Gear", {18, 18, 18, 18});
    for (int i = 0; i < 4; ++i) {  // each bar makes two opposite teeth
        Node& tooth = gear.AddChild(fmt::format("Tooth{}", i)).Place({0.5f, 0.5f}, {0, 0}, {14, 52});
        // The angles are 0, 45, 90 and 135 degrees. Each bar is 52 long across a ring of 40, so it
        // stands out 6 units at both ends.
        tooth.SetRotation(static_cast<float>(i) * 45.0f);
        Ui::Fill(tooth, color, "UI/RoundRect").SetRaycastTarget(false);
    }
    Node& ring = gear.AddChild("Ring").Place({0.5f, 0.5f}, {0, 0}, {40, 40});
    Ui::Fill(ring, color, "UI/Circle").SetRaycastTarget(false);
    Node& hole = ring.AddChild("Hole").Place({0.5f, 0.5f}, {0, 0}, {16, 16});
    // The hole is a disc painted over the ring, not an opening. It uses NightLight because the
    // configuration button has that face; a new face colour there has to be repeated here.
    Ui::Fill(hole, Colors::NightLight, "UI/Circle").SetRaycastTarget(false);
}

platform::Text& ScreenTitle(Node& root, std::string text) {
    platform::Text& title = Ui::Label(root, "Title", std::move(text), 48, Colors::Moon);
    title.SetBold(true);
    title.GetNode().Place({0.5f, 1}, {0, -70}, {500, 80});
    return title;
}

}  // namespace

// Unlike the other buttons here, this one gets its listener on the spot, so a screen needs no code
// of its own for it. The returned button can also serve as the screen's back control, as in
// BuildTutorial.
platform::Button& BackToTitleButton(Node& root) {
    platform::Button& back = GlyphButton(root, "ToTitleButton", "‹", Colors::NightLight, Colors::Moon, 88);
    back.GetNode().Place({0, 1}, {70, -70}, {88, 88});
    back.onClick.Add([] { ViewManager::ChangeView(Const::View::Title); });
    return back;
}

TitleView& BuildTitle(Node& screens) {
    Node& root = ScreenRoot(screens, "Title");
    // Drawn first, so that the logo, the tiles and the buttons added later lie in front of the
    // sky.
    NightSky(root);
    auto& view = root.AddComponent<TitleView>();

    platform::Text& logo = Ui::Label(root, "Logo", "Moonfold", 112, Colors::Moon);
    logo.SetBold(true);
    logo.GetNode().Place({0.5f, 1}, {0, -330}, {720, 150});
    logo.GetNode().AddComponent<platform::Outline>(Color{0, 0, 0, 0.35f}, Vec2{2, -3});

    // Three tiles: two hidden pieces and the King, as the opponent and the player see them.
    Node& tiles = root.AddChild("Tiles").Place({0.5f, 1}, {0, -490}, {420, 130});
    const struct {
        const char* picture;
        float x, rotation;
    } tileArt[] = {{"Piece/Back", -130, 10}, {"Piece/King", 0, 0}, {"Piece/Back", 130, -10}};
    int i = 0;
    for (const auto& t : tileArt) {
        Node& tile = tiles.AddChild(fmt::format("Tile{}", i++)).Place({0.5f, 0.5f}, {t.x, 0}, {104, 115});
        tile.SetRotation(t.rotation);
        Ui::Fill(tile, Color::White(), t.picture).SetRaycastTarget(false);
    }

    Node& rate = root.AddChild("Rate").Place({0.5f, 0.5f}, {0, 30}, {440, 76});
    Ui::Fill(rate, Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);
    // Starts blank; TitleView::Open writes band and rating each time the title is shown.
    view.userRate = &Ui::Stretched(rate, "RateLabel").AddComponent<platform::Text>("", 34, Colors::Mist);
    view.userRate->SetBold(true);

    Ui::CaptionButton random = Ui::LocalizedButton(
        root, "RandomMatchButton", LocalizeKey::ToRandomMatchButton, Colors::Moon, Colors::Ink, 40);
    random.node->Place({0.5f, 0.5f}, {0, -110}, {540, 116});
    Ui::CaptionButton friendMatch = Ui::LocalizedButton(
        root, "FriendMatchButton", LocalizeKey::ToFriendMatchButton, Colors::NightLight, Colors::Moon, 40);
    friendMatch.node->Place({0.5f, 0.5f}, {0, -250}, {540, 116});
    Ui::CaptionButton computer =
        Ui::RoundButton(root, "ComputerButton", "VS COM", Colors::NightLight, Colors::Mist, 32);
    computer.node->Place({0.5f, 0.5f}, {0, -375}, {300, 84});

    Ui::CaptionButton history = Ui::LocalizedButton(root, "HistoryButton", LocalizeKey::ResultViewTitle,
                                                    Colors::NightLight, Colors::Mist, 23);
    // The lower row is laid out by hand: buttons of 180 at -255, -55 and 145 leave 20 between
    // them, and the gear button of 92 at 300 follows after 19. The row thus runs from -345 to 346,
    // about centred; another button would need new positions for all.
    history.node->Place({0.5f, 0}, {-255, 120}, {180, 92});
    Ui::CaptionButton stats = Ui::LocalizedButton(root, "StatsButton", LocalizeKey::SettingViewTitle,
                                                  Colors::NightLight, Colors::Mist, 23);
    stats.node->Place({0.5f, 0}, {-55, 120}, {180, 92});
    Ui::CaptionButton help =
        Ui::LocalizedButton(root, "HelpButton", LocalizeKey::About, Colors::NightLight, Colors::Mist, 23);
    help.node->Place({0.5f, 0}, {145, 120}, {180, 92});
    Node& config = root.AddChild("ConfigButton").Place({0.5f, 0}, {300, 120}, {92, 92});
    Ui::Fill(config, Colors::NightLight, "UI/RoundRect");
    GearMark(config, Colors::Mist);

    BuildSoundButton(root, "SoundButton").GetNode().Place({0, 1}, {70, -70}, {88, 88});

    view._toPutPieceView = random.button;
    view._toFriendMatchMakeView = friendMatch.button;
    view._toSelectComputerView = computer.button;
    view._historyButton = history.button;
    view._statsButton = stats.button;
    view._helpButton = help.button;
    // The gear button is put together here because it shows a drawn mark instead of a caption, so
    // its Button component is added separately.
    view._configButton = &config.AddComponent<platform::Button>();
    return view;
}

MainView& BuildMain(Node& screens) {
    Node& root = ScreenRoot(screens, "Main");
    auto& view = root.AddComponent<MainView>();
    ScreenTitle(root, "Moonfold");
    Ui::CaptionButton back = Ui::RoundButton(root, "ToTitleButton", LocalizeData::Choose("退室", "Leave"),
                                             Colors::NightLight, Colors::Moon, 34);
    back.node->Place({0.5f, 0}, {0, 160}, {360, 100});
    view._toTitleViewButton = back.button;
    return view;
}

LoadingView& BuildLoading(Node& screens) {
    Node& root = ScreenRoot(screens, "Loading");
    auto& view = root.AddComponent<LoadingView>();
    // LoadingView does not override viewType as TitleView and MainView do, so its type has to be
    // stored in this field; the same holds for the tutorial below.
    view._viewType = Const::View::Loading;
    Node& spinner = root.AddChild("Spinner").Place({0.5f, 0.5f}, {0, 80}, {120, 132});
    Ui::Fill(spinner, Color::White(), "Piece/Back").SetRaycastTarget(false);
    platform::Clip turn(1.4f);
    // A full turn at constant speed ends in the position it began with, so the loop shows no jump.
    turn.Rotate("", 0, -360, 0, 1.4f, platform::Ease::Linear).SetLoop();
    spinner.AddComponent<platform::Animator>().AddState("Turn", std::move(turn));
    Ui::CaptionButton start =
        Ui::LocalizedButton(root, "ToStartMatchButton", LocalizeKey::OK, Colors::Moon, Colors::Ink, 36);
    start.node->Place({0.5f, 0.5f}, {0, -140}, {360, 100});
    view._toStartMatchButton = start.button;
    return view;
}

TutorialView& BuildTutorial(Node& screens) {
    Node& root = ScreenRoot(screens, "Tutorial");
    auto& view = root.AddComponent<TutorialView>();
    view._viewType = Const::View::Tutorial;
    ScreenTitle(root, DataManagerComponent::Texts().GetText(LocalizeKey::About));
    view.backControl = &BackToTitleButton(root);
    platform::Text& text = Ui::LocalizedLabel(root, "Text", LocalizeKey::HelpAbout, 30, Colors::Mist);
    text.GetNode().Stretch({60, 60, 220, 400});
    text.SetLineSpacing(1.25f);
    return view;
}

// ---- dialog templates ------------------------------------------------------------------------------

platform::NodeTemplate MessageTemplate() {
    return [](Node& parent) -> Node& {
        DialogFrame frame = MakeDialogFrame(parent, "MessageModal", {680, 470}, false);
        Node& panel = *frame.panel;
        auto& modal = frame.root->AddComponent<MessageModal>();
        modal._headerLabel = &Header(panel, "");
        modal._bodyLabel = &Ui::Label(panel, "Body", "", 26, Colors::Ink);
        modal._bodyLabel->SetLineSpacing(1.15f);
        // The same insets as in a confirmation without the play mark (44 + 90 = 134 above, 150
        // below), so messages and questions line up.
        modal._bodyLabel->GetNode().Stretch({40, 40, 134, 150});
        Ui::CaptionButton close = Ui::RoundButton(panel, "CloseButton", "OK", Colors::Moon, Colors::Ink, 32);
        close.node->Place({0.5f, 0}, {0, 86}, {280, 92});
        modal._closeButton = close.button;
        return *frame.root;
    };
}

platform::NodeTemplate ConfirmTemplate() {
    // The values go by position: name, accept caption, deny caption, accept face, accept ink, play
    // mark. Accept comes before deny here although it is the right-hand button.
    return MakeConfirmTemplate({"ConfirmModal", "OK", "キャンセル", Colors::Moon, Colors::Ink, false});
}

platform::NodeTemplate SurrenderTemplate() {
    return MakeConfirmTemplate({"SurrenderModal", "はい", "いいえ", Colors::Danger, Color::White(), false});
}

platform::NodeTemplate TutorialVideoTemplate() {
    return MakeConfirmTemplate({"TutorialModal", "見る", "見ない", Colors::Moon, Colors::Ink, true});
}

platform::NodeTemplate HelpTemplate() {
    return [](Node& parent) -> Node& {
        // The title is left empty because HelpPages::ShowPage writes it for each page, and the 140
        // below the area leaves room for the page buttons, which reach up to 124.
        PageFrame page = MakePageFrame(parent, "HelpModal", "", 140);
        auto& pages = page.frame.root->AddComponent<HelpPages>();
        pages.titleLabel = page.title;

        // Adds the page and its title in one step, so that the two lists keep the same order and
        // one index fits both. The order of the calls is the order of paging. Each page gets its
        // own scrolled column, so pages scroll independently; they all fill the same area, and
        // ShowPage leaves just one of them active.
        auto addPage = [&](const char* name, LocalizeKey title) -> Node& {
            Node& area = page.area->AddChild(name).Stretch();
            pages.pages.push_back(&area);
            pages.titles.push_back(title);
            return ScrolledColumn(area);
        };
        Node& about = addPage("About", LocalizeKey::About);
        PictureRow(about, "Pieces", {"Piece/Back", "Piece/King", "Piece/Back"});
        LocalizedParagraph(about, "Text", LocalizeKey::HelpAbout);

        Node& pieces = addPage("Pieces", LocalizeKey::HelpAboutPiece);
        LocalizedParagraph(pieces, "Text", LocalizeKey::HelpPiece);
        PieceEntries(pieces);

        Node& hand = addPage("HandPieces", LocalizeKey::HelpHandPieceAbout);
        PictureRow(hand, "Pieces", {"Piece/WolfShowing", "Piece/Back"});
        LocalizedParagraph(hand, "Text", LocalizeKey::HelpHandPiece);

        Node& time = addPage("Time", LocalizeKey::HelpTime);
        BigMark(time, "Clock", "2:00 → 0:10");
        LocalizedParagraph(time, "Text", LocalizeKey::HelpAboutTime);

        Node& repetition = addPage("Repetition", LocalizeKey::HelpRepetition);
        BigMark(repetition, "Count", "× 4");
        LocalizedParagraph(repetition, "Text", LocalizeKey::HelpAboutRepetition);

        Node& panel = *page.frame.panel;
        // These two get no listeners here; HelpPages::OnCreate attaches them, and ShowPage
        // switches them off at the first and last page.
        pages.previousButton =
            &GlyphButton(panel, "PreviousButton", "‹", Colors::NightLight, Colors::Moon, 88);
        pages.previousButton->GetNode().Place({0.5f, 0}, {-190, 80}, {88, 88});
        pages.nextButton = &GlyphButton(panel, "NextButton", "›", Colors::NightLight, Colors::Moon, 88);
        pages.nextButton->GetNode().Place({0.5f, 0}, {190, 80}, {88, 88});
        pages.pageLabel = &Ui::Label(panel, "PageLabel", "", 30, Colors::Muted);
        pages.pageLabel->GetNode().Place({0.5f, 0}, {0, 80}, {200, 60});
        return *page.frame.root;
    };
}

platform::NodeTemplate PieceHelpTemplate() {
    return [](Node& parent) -> Node& {
        PageFrame page = MakePageFrame(parent, "PieceHelpModal",
                                       DataManagerComponent::Texts().GetText(LocalizeKey::HelpAboutPiece));
        // The title of this dialog is fixed, so it can carry a LocalizeText; the help's title
        // changes with the page and gets its text from ShowPage.
        page.title->GetNode().AddComponent<LocalizeText>(LocalizeKey::HelpAboutPiece);
        Node& column = ScrolledColumn(*page.area);
        PieceEntries(column);
        return *page.frame.root;
    };
}

platform::NodeTemplate LoadingTemplate() {
    return [](Node& parent) -> Node& {
        // The empty size leaves out the panel, so the opening and closing scale the whole root.
        // The backdrop holds back touches, and the modal gets neither a background nor a close
        // button, so the dialog stays until code closes it.
        DialogFrame frame = MakeDialogFrame(parent, "LoadingModal", {0, 0}, false, Color{0, 0, 0, 0.35f});
        frame.root->AddComponent<SimpleModal>();
        Node& spinner = frame.root->AddChild("Spinner").Place({0.5f, 0.5f}, {0, 0}, {120, 132});
        Ui::Fill(spinner, Color::White(), "Piece/Back").SetRaycastTarget(false);
        platform::Clip turn(1.4f);
        turn.Rotate("", 0, -360, 0, 1.4f, platform::Ease::Linear).SetLoop();
        spinner.AddComponent<platform::Animator>().AddState("Turn", std::move(turn));
        return *frame.root;
    };
}

platform::NodeTemplate TermsOfServiceTemplate() {
    return TextPageTemplate(&DialogTexts::TermsOfServiceTitle, &DialogTexts::TermsOfService,
                            "TermsOfServiceModal");
}

platform::NodeTemplate PrivacyTemplate() {
    return TextPageTemplate(&DialogTexts::PrivacyTitle, &DialogTexts::Privacy, "PrivacyModal");
}

platform::NodeTemplate LicenseTemplate() {
    return TextPageTemplate(&DialogTexts::LicenseTitle, &DialogTexts::Licenses, "LicenseModal");
}

// Stores the functions without building a dialog yet. The configuration dialog is not among them;
// its template comes from SettingsScene::ConfigTemplate.
void SetTemplates(ModalManager& manager) {
    manager._messageModal = MessageTemplate();
    manager._confirmModal = ConfirmTemplate();
    manager._termsOfServiceModal = TermsOfServiceTemplate();
    manager._licenseModal = LicenseTemplate();
    manager._privacyModal = PrivacyTemplate();
    manager._pieceHelpModal = PieceHelpTemplate();
    manager._helpModal = HelpTemplate();
    manager._loadingModal = LoadingTemplate();
    manager._surrenderModal = SurrenderTemplate();
    manager._tutorialModal = TutorialVideoTemplate();
}

// ---- small controls --------------------------------------------------------------------------------

SoundButton& BuildSoundButton(Node& parent, std::string name, float size) {
    Node& node = parent.AddChild(std::move(name));
    node.SetSizeDelta({size, size});
    Ui::Fill(node, Colors::NightLight, "UI/RoundRect");
    node.AddComponent<platform::Button>();
    auto& control = node.AddComponent<SoundButton>();

    Node& body = node.AddChild("Body").Place({0, 0.5f}, {size * 0.34f, 0}, {size * 0.5f, size * 0.7f});
    control._bodyImage = &body.AddComponent<platform::Group>();
    body.AddComponent<platform::Text>("♪", size * 0.5f, Colors::Mist);
    // Pointers to the three fields, so that the loop can fill _image1 to _image3 in order from the
    // lowest bar to the highest.
    platform::Group** marks[] = {&control._image1, &control._image2, &control._image3};
    for (int i = 0; i < 3; ++i) {
        // For a size of 100 the bars are 20, 34 and 48 high at x 60, 73 and 86. Adding half the
        // height to 24 puts their centres at 34, 41 and 48, so they all stand on the same line.
        const float height = size * (0.2f + 0.14f * static_cast<float>(i));
        Node& bar =
            node.AddChild(fmt::format("Level{}", i + 1))
                .Place({0, 0}, {size * (0.6f + 0.13f * static_cast<float>(i)), size * 0.24f + height / 2},
                       {size * 0.08f, height});
        *marks[i] = &bar.AddComponent<platform::Group>();
        Ui::Fill(bar, Colors::Moon).SetRaycastTarget(false);
    }
    return control;
}

ToTitleSceneButton& BuildSurrenderButton(Node& screen) {
    Ui::CaptionButton button =
        Ui::RoundButton(screen, "SurrenderButton", LocalizeData::Choose("降参", "Resign"), Colors::Danger,
                        Color::White(), 28);
    button.node->Place({1, 1}, {-110, -60}, {180, 76});
    // The control sits on the same node as its button but does not search for it; OnCreate reads
    // the field set on the next line.
    auto& control = button.node->AddComponent<ToTitleSceneButton>();
    control.button = button.button;
    return control;
}

GUIDebugTool& BuildDebugTool(Node& parent) {
    Node& node = parent.AddChild("DebugTool");
    // A strip 250 high across the full width of the parent's bottom edge.
    node.SetAnchors({0, 0}, {1, 0}).SetPivot({0.5f, 0}).SetOffsets({0, 0}, {0, 250});
    auto& group = node.AddComponent<platform::Group>(0.85f);
    // The log lies over other controls, so touches have to pass through to them.
    group.SetBlocksTouches(false);
    group.SetInteractable(false);
    Node& text = Ui::Stretched(node, "Log", {12, 12, 8, 8});
    auto& label = text.AddComponent<platform::Text>("", 18, Color{0.6f, 1, 0.6f, 1}, Alignment::LowerLeft);
    // Log lines are shown literally; with rich text on, a part in angle brackets could be taken
    // for markup.
    label.SetRichText(false);
    return node.AddComponent<GUIDebugTool>();
}

}  // namespace ShellScene

// ---- HelpPages -------------------------------------------------------------------------------------

void HelpPages::OnCreate() {
    // `current` is read at the click, not when the listener is added. A step beyond either end is
    // caught by the clamp in ShowPage.
    if (previousButton) previousButton->onClick.Add([this] { ShowPage(current - 1); });
    if (nextButton) nextButton->onClick.Add([this] { ShowPage(current + 1); });
    // Also brings the parts into a consistent state, since until now all pages are active and the
    // title and page number are empty.
    ShowPage(0);
}

void HelpPages::ShowPage(int index) {
    // With no pages the upper bound below would be -1, and std::clamp is undefined when the upper
    // bound is under the lower one.
    if (pages.empty()) return;
    current = std::clamp(index, 0, PageCount() - 1);
    for (int i = 0; i < PageCount(); ++i) pages[static_cast<size_t>(i)]->SetActive(i == current);
    // The lists are public and filled separately; if a page has no title entry, the previous title
    // stays instead of an access past the end.
    if (titleLabel && static_cast<size_t>(current) < titles.size()) {
        titleLabel->SetText(DataManagerComponent::Texts().GetText(titles[static_cast<size_t>(current)]));
    }
    if (pageLabel) pageLabel->SetText(fmt::format("{} / {}", current + 1, PageCount()));
    // With five pages, page index 0 switches the previous button off and shows "1 / 5"; at index 4
    // the next button goes off, since 4 + 1 is not below 5.
    if (previousButton) previousButton->SetInteractable(current > 0);
    if (nextButton) nextButton->SetInteractable(current + 1 < PageCount());
}

// ---- parts for other folders' screens and dialogs ------------------------------------------------------

namespace ShellScene {

// Gives other files the shared frame with the standard backdrop. The caller adds its own modal
// component to the root. `panel` is null for a width of zero, and `background` is null unless
// backgroundCloses is true.
DialogParts Dialog(Node& parent, std::string name, Vec2 panelSize, bool backgroundCloses) {
    const DialogFrame frame = MakeDialogFrame(parent, std::move(name), panelSize, backgroundCloses);
    return {frame.root, frame.panel, frame.background};
}

// GlyphButton has internal linkage, so builders in other files reach it through this function, and
// ScreenTitle in the same way through TitleLabel.
platform::Button& RoundGlyphButton(Node& parent, std::string name, const char* glyph, Color face, Color ink,
                                   float size) {
    return GlyphButton(parent, std::move(name), glyph, face, ink, size);
}

platform::Text& TitleLabel(Node& root, std::string text) {
    return ScreenTitle(root, std::move(text));
}

}  // namespace ShellScene
