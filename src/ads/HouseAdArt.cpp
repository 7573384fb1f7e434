/*
 * Builds the house advertisements as node trees in three shapes: banner, rectangle and full
 * screen. A builder takes one Creative, lays a coloured ground with a slightly smaller face over
 * it, adds the picture, texts and tags, and hangs the click handler on the ground. Fills and
 * pictures laid over the ground let touches through, so a tap on them still reaches that handler.
 * Later siblings lie over earlier ones, so the order of the calls is also the drawing order. The
 * list of creatives is the only data kept between calls.
 */
#include "ads/HouseAdArt.h"

#include <string_view>
#include <utility>

#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "shell/LocalizeData.h"
#include "shell/Ui.h"

using platform::Alignment;
using platform::Color;
using platform::Node;
namespace Colors = Ui::Colors;

namespace HouseAdArt {

namespace {

const Color TestRed = Color::Hex("#D0342C");

// The language is picked when the art is built, since the label receives the finished string.
std::string Text(const char* japanese, const char* english) {
    return LocalizeData::Choose(japanese, english);
}

// The small "広告" / "AD" tag every advertisement carries, so that it is never taken for the game itself.
void AdTag(Node& parent, platform::Vec2 anchor, platform::Vec2 offset, float height, Color face, Color ink) {
    // The width follows from the height: at 26 the tag is 57.2 wide with text of size 16.12, so
    // one number scales the whole tag.
    Node& tag = parent.AddChild("AdTag").Place(anchor, offset, {height * 2.2f, height});
    Ui::Fill(tag, face, "UI/RoundRect").SetRaycastTarget(false);
    Ui::Label(tag, "Label", Text("広告", "AD"), height * 0.62f, ink).SetBold(true);
    tag.Find("Label")->Stretch();
}

// The mark of a test advertisement (every build but Production).
void TestMark(Node& parent, platform::Vec2 anchor, platform::Vec2 offset, float height) {
    // Wider for its height than AdTag, to hold the longer word: at height 22 it is 57.2 wide. The
    // word is the same in both languages.
    Node& mark = parent.AddChild("TestMark").Place(anchor, offset, {height * 2.6f, height});
    Ui::Fill(mark, TestRed, "UI/RoundRect").SetRaycastTarget(false);
    Ui::Label(mark, "Label", "TEST", height * 0.62f, Color::White()).SetBold(true);
    mark.Find("Label")->Stretch();
}

// `size` is a box to fit into, not the final shape, because the picture keeps its own proportions.
// It gives up touches so that the button's node beneath receives them.
Node& Picture(Node& parent, const char* picture, platform::Vec2 anchor, platform::Vec2 offset,
              platform::Vec2 size) {
    Node& art = parent.AddChild("Picture").Place(anchor, offset, size);
    platform::Image& image = Ui::Fill(art, Color::White(), picture);
    image.SetPreserveAspect(true);
    image.SetRaycastTarget(false);
    return art;
}

// A creative's large picture; the board comes with a game in progress on it.
void LargePicture(Node& parent, const char* picture, float height) {
    Picture(parent, picture, {0.5f, 0.5f}, {0, 0}, {height, height});
    // The string_view compares the characters; comparing two `const char*` directly would compare
    // addresses. Other pictures are complete without pieces.
    if (std::string_view(picture) != "Board/Board") return;
    // The board is 3 by 5 cells and 0.6 times as wide as high.
    const float cell = height * 0.19f;
    const struct {
        const char* piece;
        int column, row;
    } pieces[] = {{"Piece/Back", 0, 0},
                  {"Piece/Back", 2, 1},
                  {"Piece/WolfShowing", 1, 2},
                  {"Piece/Teller", 0, 3},
                  {"Piece/King", 1, 4}};
    // Column 1 and row 2 are the centre cell, and row 0 is at the top. At height 240 a cell is
    // 45.6, so the King at column 1, row 4 lands at x = 0, y = -2 * 45.6 * 1.01 = -92.1, drawn in
    // a box of about 36.5 by 40.1.
    for (const auto& p : pieces) {
        const platform::Vec2 at{static_cast<float>(p.column - 1) * cell * 1.02f,
                                static_cast<float>(2 - p.row) * cell * 1.01f};
        Picture(parent, p.piece, {0.5f, 0.5f}, at, {cell * 0.8f, cell * 0.88f});
    }
}

// An empty handler is not added, because calling an empty std::function throws. The node still
// becomes a button, but a tap runs nothing.
void Clickable(Node& node, std::function<void()> onClick) {
    auto& button = node.AddComponent<platform::Button>();
    button.SetLook({Color::White(), Color{0.9f, 0.9f, 0.9f, 1}, Color::White()});
    if (onClick) button.onClick.Add(std::move(onClick));
}

}  // namespace

const std::vector<Creative>& Creatives() {
    // Built on the first call and never changed, so references to its entries stay valid until the
    // program ends. Each row follows the field order of Creative. The order of the rows matters
    // too: slots step through them by index, and the list must not be empty because the index is
    // taken modulo its size.
    static const std::vector<Creative> creatives{
        {"UserIcon/icon2", "UserIcon/icon2", "ルーム番号で友だちと対戦",
         "Play against friends by room number", "番号を伝えるだけで、いつでもふたりで遊べます",
         "Share a number and play together any time"},
        {"Piece/Back", "Board/Board", "最近10局の棋譜を再生", "Replay your last ten games",
         "一手ずつ戻して、勝負の分かれ目を見つけよう", "Step through every move and find the turning point"},
        {"Piece/King", "Piece/King", "10級から名人をめざそう", "Climb from 10 kyu to Meijin",
         "ランダムマッチで勝つたびにレートが上がります", "Every random-match win raises your rating"},
        {"Piece/Teller", "Piece/Teller", "自分だけの初期配置で戦おう", "Set up your own starting layout",
         "占い師と人狼の置き場所が勝負を決めます", "Where you hide the Wolf decides the game"},
        {"Piece/Wolf", "Piece/Wolf", "VS COMでいつでも練習", "Practise against the computer",
         "通信なしで、ひとりでじっくり遊べます", "No connection needed: play at your own pace"},
    };
    return creatives;
}

Node& Banner(Node& parent, const Creative& creative, bool isTest, std::function<void()> onClick) {
    Node& root = parent.AddChild("Art").Place({0.5f, 0.5f}, {0, 0}, BannerSize);
    Ui::Fill(root, Colors::Moon, "UI/RoundRect");
    // Inset by 3 on each side, so the root's Moon colour shows around the face as a border.
    Node& face = Ui::Stretched(root, "Face", {3, 3, 3, 3});
    Ui::Fill(face, Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);
    Picture(root, creative.icon, {0, 0.5f}, {38, 0}, {46, 46});
    platform::Text& headline = Ui::Label(root, "Headline", Text(creative.japanese, creative.english), 25,
                                         Colors::Mist, Alignment::MiddleLeft);
    headline.SetBold(true);
    headline.GetNode().Place({0.5f, 0.5f}, {-8, 0}, {420, 50});
    headline.GetNode().AddComponent<Ui::FitOneLine>(25.f);
    AdTag(root, {1, 0.5f}, {-40, 0}, 26, Colors::Moon, Colors::Ink);
    if (isTest) TestMark(root, {0, 1}, {34, -2}, 22);
    Clickable(root, std::move(onClick));
    return root;
}

Node& Rectangle(Node& parent, const Creative& creative, bool isTest, std::function<void()> onClick) {
    Node& root = parent.AddChild("Art").Place({0.5f, 0.5f}, {0, 0}, RectangleSize);
    Ui::Fill(root, Colors::Moon, "UI/RoundRect");
    Node& face = Ui::Stretched(root, "Face", {5, 5, 5, 5});
    Ui::Fill(face, Colors::Cream, "UI/RoundRect").SetRaycastTarget(false);
    Node& band = root.AddChild("Band").SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1});
    // Measured from the top edge: the band starts 5 below it and ends 285 below it, so it is 590
    // wide and 280 high. The picture of 240 leaves 20 free above and below.
    band.SetOffsets({5, -285}, {-5, -5});
    Ui::Fill(band, Colors::Night, "UI/RoundRect").SetRaycastTarget(false);
    LargePicture(band, creative.picture, 240);
    platform::Text& headline =
        Ui::Label(root, "Headline", Text(creative.japanese, creative.english), 36, Colors::Ink);
    headline.SetBold(true);
    headline.GetNode().Place({0.5f, 0}, {0, 150}, {560, 60});
    headline.GetNode().AddComponent<Ui::FitOneLine>(36.f);
    platform::Text& detail =
        Ui::Label(root, "Detail", Text(creative.japaneseDetail, creative.englishDetail), 24, Colors::Muted);
    detail.GetNode().Place({0.5f, 0}, {0, 85}, {560, 50});
    detail.GetNode().AddComponent<Ui::FitOneLine>(24.f);
    AdTag(root, {1, 1}, {-52, -34}, 30, Colors::Moon, Colors::Ink);
    if (isTest) TestMark(root, {0, 1}, {58, -34}, 30);
    Clickable(root, std::move(onClick));
    return root;
}

Interstitial FullScreen(Node& parent, const Creative& creative, bool isTest, float topInset,
                        std::function<void()> onClick, std::function<void()> onClose) {
    Interstitial made;
    Node& root = Ui::Stretched(parent, "Interstitial");
    made.root = &root;
    // Catches every touch: nothing beneath reacts while the advertisement is up.
    root.AddComponent<platform::TouchBlocker>(Color{0.035f, 0.045f, 0.08f, 0.97f});

    Node& panel = root.AddChild("Panel").Place({0.5f, 0.5f}, {0, -10}, {640, 940});
    Ui::Fill(panel, Colors::Moon, "UI/Panel");
    Node& face = Ui::Stretched(panel, "Face", {6, 6, 6, 6});
    Ui::Fill(face, Colors::Cream, "UI/Panel").SetRaycastTarget(false);
    Node& band = panel.AddChild("Band").SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1});
    // On the 640 by 940 panel this gives a band 596 wide and 538 high, which holds the rays' box
    // of 560 by 520.
    band.SetOffsets({22, -560}, {-22, -22});
    Ui::Fill(band, Colors::Night, "UI/RoundRect").SetRaycastTarget(false);
    Node& rays = band.AddChild("Rays").Place({0.5f, 0.5f}, {0, 0}, {560, 520});
    platform::Image& glow = Ui::Fill(rays, Colors::Moon.WithAlpha(0.22f), "Ingame/Rays");
    glow.SetPreserveAspect(true);
    glow.SetRaycastTarget(false);
    LargePicture(band, creative.picture, 360);

    platform::Text& headline =
        Ui::Label(panel, "Headline", Text(creative.japanese, creative.english), 46, Colors::Ink);
    headline.SetBold(true);
    headline.GetNode().Place({0.5f, 0}, {0, 300}, {580, 80});
    headline.GetNode().AddComponent<Ui::FitOneLine>(46.f);
    platform::Text& detail =
        Ui::Label(panel, "Detail", Text(creative.japaneseDetail, creative.englishDetail), 28, Colors::Muted);
    detail.GetNode().Place({0.5f, 0}, {0, 225}, {580, 60});
    detail.GetNode().AddComponent<Ui::FitOneLine>(28.f);
    // Signed with the game's name: a house advertisement is not a link, so it offers no button.
    platform::Text& name = Ui::Label(panel, "Name", "Moonfold", 44, Colors::Night);
    name.SetBold(true);
    name.GetNode().Place({0.5f, 0}, {0, 110}, {420, 80});
    AdTag(panel, {0, 1}, {72, -54}, 34, Colors::Moon, Colors::Ink);
    if (isTest) TestMark(panel, {1, 1}, {-76, -54}, 34);
    // The panel takes the click, not the root, so a tap on the dark surround is caught without
    // counting as a click.
    Clickable(panel, std::move(onClick));

    // A child of the root, so it keeps to the screen's corner whatever the panel's size. A top
    // inset of 40 moves it from 62 to 102 below the top edge.
    Node& close = root.AddChild("CloseButton").Place({1, 1}, {-62, -62 - topInset}, {84, 84});
    Ui::Fill(close, Colors::Mist, "UI/Circle");
    Ui::Label(close, "Label", "×", 52, Colors::Night).SetBold(true);
    close.Find("Label")->Stretch();
    Clickable(close, std::move(onClose));
    // Hidden only after it is fully built; the caller decides when to activate it through
    // `closeButton`.
    close.SetActive(false);
    made.closeButton = &close;
    return made;
}

}  // namespace HouseAdArt
