#include "ingame/IngameOverlays.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/Animator.h"
#include "platform/Services.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"
#include "shell/AnimationRelays.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/Ui.h"
#include "shell/UserIcon.h"

using Const::LocalizeKey;
using platform::Alignment;
using platform::Clip;
using platform::Color;
using platform::Ease;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace IngameOverlays {

namespace {

constexpr Color Gold = Colors::Moon;
constexpr Color Slate{0.478f, 0.557f, 0.702f};
constexpr Color WinRed{0.816f, 0.204f, 0.173f};
constexpr Color LoseBlue{0.239f, 0.353f, 0.502f};

// An image that takes no taps.
platform::Image& Picture(Node& node, std::string_view picture, Color color = Color::White()) {
    platform::Image& image = Ui::Fill(node, color, picture);
    image.SetRaycastTarget(false);
    return image;
}

// A player's icon with its outline, on its own node.
UserIcon& Icon(Node& parent, std::string name, Vec2 anchor, Vec2 at, float size) {
    Node& node = parent.AddChild(std::move(name)).Place(anchor, at, {size, size});
    Picture(node, "UI/Circle");
    node.AddComponent<platform::Outline>(Color{0, 0, 0, 0.45f}, Vec2{5, -5});
    return node.AddComponent<UserIcon>();
}

platform::Text& Bold(platform::Text& text) {
    text.SetBold(true);
    return text;
}

// Keeps the node upright in a hidden state (scale 0) until a clip shows it.
Clip Hidden(std::string_view path) {
    Clip clip(0.01f);
    clip.Scale(path, 0.f, 0.f, 0, 0.01f);
    return clip;
}

}  // namespace

// ---- speech bubbles --------------------------------------------------------------------------------------

SerifText& BuildSerif(Node& screen, bool mine) {
    // Each bubble sits on the far side of its player's bar from the board, its tail touching the bar: the
    // player's in the strip below his bar, the opponent's in the strip above his, between the help and
    // surrender buttons. There it covers no cell, hand piece, clock or button on any screen height (the board
    // grows towards the hand rows as the screen gets shorter; these strips do not change), and keeps clear
    // of the screen's edge: the player's strip is 102 high, his bubble 84 of it.
    Node& node = mine ? screen.AddChild("MySerif").Place({0.5f, 0}, {-100, 60}, {250, 84})
                      : screen.AddChild("OpponentSerif").Place({0.5f, 1}, {-50, -78}, {260, 108});
    // The bubble grows from its tail.
    node.SetPivot(mine ? Vec2{0.26f, 1} : Vec2{0.26f, 0});
    Picture(node, mine ? "Ingame/BubbleUp" : "Ingame/BubbleDown");
    auto& serif = node.AddComponent<SerifText>();
    Node& label = Ui::Stretched(node, "Text",
                                mine ? platform::Padding{18, 18, 20, 6} : platform::Padding{18, 18, 8, 26});
    serif.text = &Bold(label.AddComponent<platform::Text>("", 34, Colors::Ink));
    label.AddComponent<Ui::FitOneLine>(34.f);

    Clip show(2.2f);
    show.Scale("", 0.2f, 1.f, 0, 0.22f, Ease::OutBack).Fade("", 0.f, 1.f, 0, 0.12f);
    show.AddKey("", Clip::Property::Opacity, 1.8f, 1.f).AddKey("", Clip::Property::Opacity, 2.2f, 0.f);
    node.AddComponent<platform::Group>();
    auto& anim = node.AddComponent<platform::Animator>();
    anim.AddState("Idle", Hidden(""))
        .AddState("Show", std::move(show))
        .AddTransition("Show", "Show", "Show")  // a new phrase restarts the bubble
        .AddTransition("Idle", "Show", "Show")
        .AddExit("Show", "Idle");
    serif.anim = &anim;
    return serif;
}

// ---- turn banner -----------------------------------------------------------------------------------------

TurnTickAnimationController& BuildTurnBanner(Node& screen) {
    Node& node = screen.AddChild("TurnTick").Place({0.5f, 0.5f}, {0, 0}, {750, 130});
    Node& ribbon = node.AddChild("Ribbon").Place({0.5f, 0.5f}, {0, 0}, {720, 120});
    auto& ribbonImage = Picture(ribbon, "Ingame/Ribbon", Gold);
    Node& label = Ui::Stretched(ribbon, "Text", {90, 90, 10, 10});
    auto& text = Bold(label.AddComponent<platform::Text>("", 42, Colors::Ink));
    label.AddComponent<Ui::FitOneLine>(42.f);
    auto& controller = node.AddComponent<TurnTickAnimationController>();
    controller.text = &text;
    controller.animationAction = &node.AddComponent<AnimationAction>();
    controller.ribbon = &ribbonImage;
    controller.myTurnColor = Gold;
    controller.theirTurnColor = Slate;

    // In from the left, a beat in the middle, out to the right; the tick sounds as the banner lands.
    Clip start(1.3f);
    start.Move("Ribbon", {-900, 0}, {0, 0}, 0, 0.28f, Ease::OutCubic)
        .Scale("Ribbon", Vec2{1.f, 0.6f}, Vec2{1.f, 1.f}, 0, 0.28f, Ease::OutBack)
        .Move("Ribbon", {0, 0}, {900, 0}, 1.05f, 0.25f, Ease::InCubic)
        .AddEvent(0.2f, [action = controller.animationAction] { action->Execute(); });
    Clip idle(0.01f);
    idle.Move("Ribbon", {-900, 0}, {-900, 0}, 0, 0.01f);
    auto& anim = node.AddComponent<platform::Animator>();
    anim.AddState("Idle", std::move(idle))
        .AddState("Start", std::move(start))
        .AddTransition("Idle", "End", "Idle")  // takes the trigger even at rest, so that it cannot linger
        .AddTransition(std::string(platform::Animator::AnyState), "End", "Idle")
        .AddTransition("Idle", "Start", "Start")
        .AddExit("Start", "Idle");
    controller.anim = &anim;
    return controller;
}

// ---- end animation ---------------------------------------------------------------------------------------

namespace {

struct EndRow {
    platform::Image* icon = nullptr;
    platform::Image* mark = nullptr;
    platform::Text* name = nullptr;
};

// A player's row of the end animation: icon, name and the win or lose mark.
EndRow MakeEndRow(Node& content, std::string name, float y) {
    EndRow row;
    Node& node = content.AddChild(std::move(name)).Place({0.5f, 0.5f}, {0, y}, {660, 180});
    Picture(node, "UI/RoundRect", Colors::NightLight.WithAlpha(0.92f));
    Node& icon = node.AddChild("Icon").Place({0, 0.5f}, {100, 0}, {140, 140});
    row.icon = &Picture(icon, "UI/Circle");
    row.icon->SetPreserveAspect(true);
    icon.AddComponent<platform::Outline>(Color{0, 0, 0, 0.45f}, Vec2{5, -5});
    row.name = &Bold(Ui::Label(node, "Name", "", 40, Color::White(), Alignment::MiddleLeft));
    row.name->GetNode().Place({0, 0.5f}, {335, 0}, {290, 80});  // between the icon and the mark
    row.name->GetNode().AddComponent<Ui::FitOneLine>(40.f, true);
    Node& mark = node.AddChild("Mark").Place({1, 0.5f}, {-95, 0}, {150, 150});
    row.mark = &Picture(mark, "Mark/Win");
    row.mark->SetPreserveAspect(true);
    return row;
}

}  // namespace

// An overlay's shade reaches past the screen's root to the window's edges: over a phone's notch strip and a
// tablet's sides as well, which the root leaves out.
constexpr float ShadeBeyond = 1200;

void Shade(Node& overlay, std::string name, Color color) {
    constexpr float out = -ShadeBeyond;
    Picture(Ui::Stretched(overlay, std::move(name), {out, out, out, out}), {}, color);
}

BattleEndAnimationController& BuildEndAnimation(Node& screen) {
    platform::Pictures& pictures = screen.GetScene().GetServices().GetPictures();
    Node& node = Ui::Stretched(screen, "BattleEnd");
    auto& controller = node.AddComponent<BattleEndAnimationController>();
    controller.raycaster = &node.AddComponent<platform::TouchBlocker>();
    controller.raycaster->SetEnabled(false);
    controller.animationAction = &node.AddComponent<AnimationAction>();
    controller.winLoseImage = {pictures.Get("Mark/Win"), pictures.Get("Mark/Lose")};

    Node& content = Ui::Stretched(node, "Content");
    Shade(content, "Backdrop", Color{0.02f, 0.03f, 0.08f, 0.72f});
    const EndRow opponent = MakeEndRow(content, "Opponent", 420);
    const EndRow mine = MakeEndRow(content, "Mine", -420);
    controller.opponentPiece = opponent.icon;
    controller.opponentResult = opponent.mark;
    controller.opponentName = opponent.name;
    controller.myPiece = mine.icon;
    controller.myResult = mine.mark;
    controller.myName = mine.name;

    Node& seal = content.AddChild("Seal").Place({0.5f, 0.5f}, {0, 0}, {440, 440});
    Picture(seal, "Ingame/Seal");
    Node& caption = Ui::Stretched(seal, "Text", {72, 72, 60, 60});
    controller.text = &Bold(caption.AddComponent<platform::Text>("", 80, Color::Hex("#FFF4D6")));
    controller.text->SetLineSpacing(1.05f);
    caption.AddComponent<platform::Outline>(Color{0.25f, 0.05f, 0.02f, 0.8f}, Vec2{3, -3});
    caption.AddComponent<Ui::FitOneLine>(80.f, false, 0.5f);  // "Werewolf" on the seal: smaller, never broken

    // The backdrop darkens, the seal stamps down with its caption, the players slide in, their marks land;
    // then the event hands over to the match screen.
    Clip show(2.6f);
    show.SetActive("Content", true, 0)
        .Fade("Content/Backdrop", 0.f, 0.72f, 0, 0.3f)
        .Scale("Content/Seal", 2.4f, 1.f, 0.1f, 0.35f, Ease::InCubic)
        .Fade("Content/Seal", 0.f, 1.f, 0.1f, 0.2f)
        .Rotate("Content/Seal", -24.f, 0.f, 0.1f, 0.35f, Ease::OutCubic)
        .Scale("Content/Seal", 1.f, 1.08f, 0.45f, 0.08f, Ease::OutQuad)
        .Scale("Content/Seal", 1.08f, 1.f, 0.53f, 0.12f, Ease::InOutQuad)
        .Move("Content/Opponent", {800, 420}, {0, 420}, 0.55f, 0.3f, Ease::OutCubic)
        .Move("Content/Mine", {-800, -420}, {0, -420}, 0.55f, 0.3f, Ease::OutCubic)
        .Scale("Content/Opponent/Mark", 0.f, 1.f, 0.95f, 0.25f, Ease::OutBack)
        .Scale("Content/Mine/Mark", 0.f, 1.f, 0.95f, 0.25f, Ease::OutBack)
        .AddEvent(2.6f, [action = controller.animationAction] { action->Execute(); });
    Clip idle(0.01f);
    idle.SetActive("Content", false, 0);
    auto& anim = node.AddComponent<platform::Animator>();
    anim.AddState("Idle", std::move(idle))
        .AddState("Show", std::move(show))
        .AddTransition("Idle", "Show", "Show");
    controller.anim = &anim;
    return controller;
}

// ---- start overlay ---------------------------------------------------------------------------------------

namespace {

struct StartCard {
    UserIcon* icon = nullptr;
    platform::Text* name = nullptr;
    platform::Text* rank = nullptr;
};

StartCard MakeStartCard(Node& root, std::string name, float y, Color accent) {
    StartCard card;
    Node& node = root.AddChild(std::move(name)).Place({0.5f, 0.5f}, {0, y}, {660, 240});
    Picture(node, "UI/RoundRect", Colors::NightLight);
    Node& stripe = node.AddChild("Stripe").Place({0, 0.5f}, {8, 0}, {16, 200});
    Picture(stripe, "UI/RoundRect", accent);
    card.icon = &Icon(node, "Icon", {0, 0.5f}, {125, 0}, 170);
    card.name = &Bold(Ui::Label(node, "Name", "", 44, Color::White(), Alignment::MiddleLeft));
    card.name->GetNode().Place({0, 0.5f}, {440, 34}, {400, 70});
    card.name->GetNode().AddComponent<Ui::FitOneLine>(44.f, true);
    card.rank = &Ui::Label(node, "Rank", "", 36, Colors::Moon, Alignment::MiddleLeft);
    card.rank->GetNode().Place({0, 0.5f}, {440, -40}, {400, 60});
    return card;
}

}  // namespace

IngameStart& BuildStart(Node& screen) {
    Node& node = Ui::Stretched(screen, "IngameStart");
    node.AddComponent<platform::TouchBlocker>();
    Shade(node, "Shade", Color{0.05f, 0.07f, 0.13f, 0.94f});
    auto& start = node.AddComponent<IngameStart>();
    const StartCard opponent = MakeStartCard(node, "Opponent", 250, Slate);
    const StartCard self = MakeStartCard(node, "Self", -250, Gold);
    start.opponentIcon = opponent.icon;
    start.opponentNameLabel = opponent.name;
    start.opponentRankLabel = opponent.rank;
    start.selfIcon = self.icon;
    start.selfNameLabel = self.name;
    start.selfRankLabel = self.rank;

    Node& versus = node.AddChild("Versus").Place({0.5f, 0.5f}, {0, 0}, {150, 150});
    Picture(versus, "UI/Circle", Gold);
    versus.AddComponent<platform::Outline>(Color{0, 0, 0, 0.4f}, Vec2{4, -4});
    Bold(Ui::Stretched(versus, "Text").AddComponent<platform::Text>("VS", 64, Colors::Ink))
        .SetInkCentred(true);

    // Each opening: the cards slide in from the two sides and the emblem pops between them.
    Clip intro(0.6f);
    intro.Move("Opponent", {760, 250}, {0, 250}, 0, 0.35f, Ease::OutCubic)
        .Move("Self", {-760, -250}, {0, -250}, 0, 0.35f, Ease::OutCubic)
        .Scale("Versus", 0.f, 1.f, 0.25f, 0.3f, Ease::OutBack);
    node.AddComponent<platform::Animator>().AddState("Intro", std::move(intro));
    return start;
}

// ---- result overlay --------------------------------------------------------------------------------------

std::string ResultBaseText() {
    return LocalizeData::Choose("<b>{0}</b><size=24> まで残り </size><b>{1:#,0}</b><size=24> POINTS</size>",
                                "<b>{1:#,0}</b><size=24> POINTS TO </size><b>{0}</b>");
}

std::string ResultMeijinText() {
    // The top band's name from the text table: "名人" in Japanese, spelt out in English.
    const std::string band = DataManagerComponent::Texts().GetText(Const::LocalizeKey::BandMeijin);
    return LocalizeData::Choose("<size=24>あなたは </size><b>", "<size=24>You are </size><b>") + band +
           LocalizeData::Choose("</b><size=24> です。</size><b>{0:#,0}</b><size=24> POINTS</size>",
                                "</b><size=24>  </size><b>{0:#,0}</b><size=24> POINTS</size>");
}

std::string ResultFriendMatchText() {
    return LocalizeData::Choose("<size=26>フレンドマッチではレートは増減しません。</size>",
                                "<size=26>Friend matches leave your rating as it is.</size>");
}

namespace {

// A headline of the result: its word on a ribbon.
Node& Headline(Node& panel, std::string name, const std::string& word, Color ribbon) {
    Node& node = panel.AddChild(std::move(name)).Place({0.5f, 1}, {0, -10}, {640, 150});
    Picture(Ui::Stretched(node, "Ribbon"), "Ingame/Ribbon", ribbon);
    Node& label = Ui::Stretched(node, "Text", {80, 80, 14, 24});
    Bold(label.AddComponent<platform::Text>(word, 64, Color::White())).SetInkCentred(true);
    label.AddComponent<platform::Outline>(Color{0, 0, 0, 0.35f}, Vec2{3, -3});
    return node;
}

// Sparkles that twinkle round the headline after a win.
void Sparkles(Node& particle) {
    const struct {
        float x, y, size, delay;
    } sparkles[] = {{-290, 470, 46, 0},   {280, 500, 38, 0.35f},  {-220, 560, 28, 0.7f},
                    {240, 410, 30, 0.2f}, {-320, 380, 24, 0.55f}, {320, 590, 26, 0.9f}};
    Clip twinkle(1.2f);
    twinkle.SetLoop();
    int i = 0;
    for (const auto& s : sparkles) {
        const std::string path = fmt::format("Sparkle{}", i++);
        Node& node = particle.AddChild(path).Place({0.5f, 0.5f}, {s.x, s.y}, {s.size, s.size});
        Picture(node, "Ingame/Sparkle", Color::Hex("#FFF1B8"));
        const float a = s.delay, b = s.delay + 0.3f;
        twinkle.AddKey(path, Clip::Property::Scale, 0, Vec2{0.3f, 0.3f})
            .AddKey(path, Clip::Property::Scale, a, Vec2{0.3f, 0.3f})
            .AddKey(path, Clip::Property::Scale, b, Vec2{1.2f, 1.2f}, Ease::OutQuad)
            .AddKey(path, Clip::Property::Scale, b + 0.3f, Vec2{0.3f, 0.3f}, Ease::InQuad)
            .AddKey(path, Clip::Property::Rotation, 0, 0.f)
            .AddKey(path, Clip::Property::Rotation, 1.2f, 90.f);
    }
    particle.AddComponent<platform::Animator>().AddState("Twinkle", std::move(twinkle));
}

}  // namespace

IngameResult& BuildResult(Node& screen) {
    Node& node = Ui::Stretched(screen, "IngameResult");
    node.AddComponent<platform::TouchBlocker>();
    Shade(node, "Shade", Color{0.03f, 0.04f, 0.09f, 0.8f});
    auto& result = node.AddComponent<IngameResult>();
    result.baseText = ResultBaseText();
    result.meijinText = ResultMeijinText();
    result.firendMatchText = ResultFriendMatchText();
    result.winColor = Gold;
    result.loseColor = Slate;

    // Behind the panel after a win: slow rays and sparkles.
    Node& particle = Ui::Stretched(node, "WinParticle");
    Node& rays = particle.AddChild("Rays").Place({0.5f, 0.5f}, {0, 330}, {900, 900});
    Picture(rays, "Ingame/Rays");
    Clip spin(16.f);
    spin.SetLoop().Rotate("", 0.f, 360.f, 0, 16.f, Ease::Linear);
    rays.AddComponent<platform::Animator>().AddState("Spin", std::move(spin));
    Sparkles(particle);
    result.winParticle = &particle;

    Node& panel = node.AddChild("Panel").Place({0.5f, 0.5f}, {0, 0}, {680, 860});
    Picture(panel, "UI/Panel", Colors::Cream);
    result.winContents = &Headline(panel, "WinContents", LocalizeData::Choose("勝利！", "YOU WIN!"), WinRed);
    result.loseContents =
        &Headline(panel, "LoseContents", LocalizeData::Choose("敗北…", "YOU LOSE"), LoseBlue);

    result.icon = &Icon(panel, "Icon", {0.5f, 1}, {0, -280}, 180);

    // The gauge: a dark track, the fill over it, the label under it.
    Node& gauge = panel.AddChild("Gauge").Place({0.5f, 1}, {0, -440}, {580, 44});
    result.gaugeContents = &gauge;
    Picture(gauge, "Ingame/Gauge", Color{0.16f, 0.2f, 0.33f, 0.28f});
    Node& fill = Ui::Stretched(gauge, "Fill");
    result.gaugeImage = &Picture(fill, "Ingame/Gauge", Gold);
    result.gaugeImage->SetFillOrigin(platform::Image::FillOrigin::Left);
    result.gaugeImage->SetFillAmount(0);
    result.rateLabel = &Ui::Label(panel, "RateLabel", "", 40, Colors::Ink);
    result.rateLabel->GetNode().Place({0.5f, 1}, {0, -515}, {620, 70});
    result.rateLabel->GetNode().AddComponent<Ui::FitOneLine>(40.f);

    Ui::CaptionButton record =
        Ui::LocalizedButton(panel, "GameRecordButton", LocalizeKey::IngameToRecordButtonText,
                            Colors::NightLight, Color::White(), 36);
    record.node->Place({0.5f, 0}, {-150, 190}, {280, 100});
    result.gameRecordButton = record.button;
    Ui::CaptionButton again = Ui::LocalizedButton(panel, "ReMatchButton", LocalizeKey::IngameToOnemoreBattle,
                                                  Gold, Colors::Ink, 36);
    again.node->Place({0.5f, 0}, {150, 190}, {280, 100});
    result.reMatchButton = again.button;
    Ui::CaptionButton title = Ui::RoundButton(
        panel, "TitleButton", LocalizeData::Choose("タイトルへ", "TITLE"), Colors::Muted, Color::White(), 32);
    title.node->Place({0.5f, 0}, {0, 75}, {580, 84});
    result.titleButton = title.button;

    // Each showing: the panel pops up, the headline drops onto it.
    Clip show(0.5f);
    show.Scale("Panel", 0.7f, 1.f, 0, 0.3f, Ease::OutBack)
        .Fade("Panel", 0.f, 1.f, 0, 0.15f)
        .Move("Panel/WinContents", {0, 60}, {0, -10}, 0.15f, 0.3f, Ease::OutBack)
        .Move("Panel/LoseContents", {0, 60}, {0, -10}, 0.15f, 0.3f, Ease::OutBack);
    panel.AddComponent<platform::Group>();
    node.AddComponent<platform::Animator>().AddState("Show", std::move(show));
    node.SetActive(false);
    return result;
}

Overlays BuildAll(Node& screen) {
    Overlays overlays;
    overlays.opponentSerif = &BuildSerif(screen, false);
    overlays.mySerif = &BuildSerif(screen, true);
    overlays.turnTick = &BuildTurnBanner(screen);
    overlays.endAnimation = &BuildEndAnimation(screen);
    overlays.start = &BuildStart(screen);
    overlays.result = &BuildResult(screen);
    return overlays;
}

// ---- effects ---------------------------------------------------------------------------------------------

namespace {

// An effect picture over its cell that plays one clip and then removes its node.
platform::NodeTemplate Effect(std::string name, std::string picture, float size, float seconds,
                              std::function<void(Clip&)> motion) {
    return [=](Node& parent) -> Node& {
        Node& node = parent.AddChild(name).Place({0.5f, 0.5f}, {0, 0}, {size, size});
        Picture(node, picture);
        Clip clip(seconds);
        motion(clip);
        clip.AddEvent(seconds, [&node] { node.Destroy(); });
        node.AddComponent<platform::Animator>().AddState("Play", std::move(clip));
        return node;
    };
}

}  // namespace

platform::NodeTemplate HitEffectTemplate() {
    return Effect("HitEffect", "Effect/Hit", 200, 0.42f, [](Clip& clip) {
        clip.Scale("", 0.3f, 1.35f, 0, 0.22f, Ease::OutCubic)
            .Rotate("", -15.f, 15.f, 0, 0.42f, Ease::Linear)
            .Fade("", 1.f, 0.f, 0.16f, 0.26f, Ease::InQuad);
    });
}

platform::NodeTemplate MoveEffectTemplate() {
    return Effect("MoveEffect", "Effect/Move", 180, 0.36f, [](Clip& clip) {
        clip.Scale("", 0.55f, 1.25f, 0, 0.36f, Ease::OutCubic).Fade("", 0.9f, 0.f, 0.06f, 0.3f, Ease::InQuad);
    });
}

}  // namespace IngameOverlays
