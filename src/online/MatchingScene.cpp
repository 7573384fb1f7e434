/*
 * Builds two online screens as node trees and returns the view component of each. A builder makes
 * the screen's root, puts the view on it, then adds the widgets and stores pointers to those the
 * view has to reach. The widgets stay in the tree below the root, so the pointers hold only as
 * long as those nodes do. No click handler is added here: behaviour is attached through the
 * pointers in the returned view. Small helpers place the back button and the user icon that both
 * screens share.
 */
#include "online/MatchingScene.h"

#include <fmt/format.h>

#include "online/ReconnectingMark.h"
#include "platform/Animator.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/TextInput.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"

using Const::LocalizeKey;
using platform::Alignment;
using platform::Color;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace MatchingScene {

namespace {

std::string Localized(LocalizeKey key) {
    return DataManagerComponent::Texts().GetText(key);
}

platform::Button& BackButton(Node& root) {
    platform::Button& back =
        ShellScene::RoundGlyphButton(root, "TitleButton", "‹", Colors::NightLight, Colors::Moon, 88);
    back.GetNode().Place({0, 1}, {70, -70}, {88, 88});
    return back;
}

// `top` is a distance down from the top edge. It is negated because the anchor {0.5, 1} sits on
// that edge and y grows upwards, so 250 becomes an offset of -250.
UserIcon& Icon(Node& root, std::string name, float top, float size) {
    Node& icon = root.AddChild(std::move(name)).Place({0.5f, 1}, {0, -top}, {size, size});
    Ui::Fill(icon, Color::White()).SetRaycastTarget(false);
    icon.AddComponent<platform::Outline>(Color{0, 0, 0, 0.45f}, Vec2{6, -6});
    return icon.AddComponent<UserIcon>();
}

// Takes `top` as Icon does, a positive distance below the top edge.
platform::Text& Explanation(Node& root, std::string name, LocalizeKey key, float top) {
    platform::Text& text = Ui::LocalizedLabel(root, std::move(name), key, 28, Colors::Mist);
    text.GetNode().Place({0.5f, 1}, {0, -top}, {680, 96});
    text.SetLineSpacing(1.15f);
    return text;
}

// Three hidden pieces hop in turn while the opponent is looked for; each round starts with the searching
// sound.
void Searching(Node& root, AnimationAction& action) {
    // Hop i starts at 0.2 + i * Step and lasts Hop: 0.2 to 0.5, 0.45 to 0.75 and 0.7 to 1.0
    // seconds. Each piece leaves 0.05 s before the one ahead of it lands, and the rest of the 1.8
    // s round is a pause.
    constexpr float Round = 1.8f, Hop = 0.3f, Step = 0.25f;
    Node& row = root.AddChild("Searching").Place({0.5f, 0.5f}, {0, -10}, {360, 160});
    platform::Clip hops(Round);
    // The event at time 0 fires again in each loop. It holds `action` by reference, so the action
    // must live as long as the clip; the caller passes a component of `root`, the parent of this
    // row.
    hops.SetLoop().AddEvent(0, [&action] { action.Execute(); });
    for (int i = 0; i < 3; ++i) {
        const std::string name = fmt::format("Piece{}", i);
        // Pieces 0, 1 and 2 rest at x = -120, 0 and 120.
        const Vec2 rest{(static_cast<float>(i) - 1) * 120, -12};
        Node& piece = row.AddChild(name).Place({0.5f, 0.5f}, rest, {92, 101});
        Ui::Fill(piece, Color::White(), "Piece/Back").SetRaycastTarget(false);
        const float start = 0.2f + static_cast<float>(i) * Step;
        // One hop is two moves of 0.15 s, 34 units up and back down, with the second starting
        // exactly where and when the first ends. The clip addresses the piece by its node name, so
        // both must use the same string.
        hops.Move(name, rest, rest + Vec2{0, 34}, start, Hop / 2, platform::Ease::OutQuad)
            .Move(name, rest + Vec2{0, 34}, rest, start + Hop / 2, Hop / 2, platform::Ease::InQuad);
    }
    // The animator sits on the row because the clip names the row's children.
    row.AddComponent<platform::Animator>().AddState("Searching", std::move(hops));
}

}  // namespace

FriendMatchMakeView& BuildFriendMatchMake(Node& screens) {
    Node& root = ShellScene::ScreenRoot(screens, "FriendMatchMake");
    auto& view = root.AddComponent<FriendMatchMakeView>();
    ShellScene::TitleLabel(root, Localized(LocalizeKey::FriendMatchViewTitle));
    view.titleButton = &BackButton(root);
    view.userIcon = &Icon(root, "UserIcon", 250, 170);

    // A new room.
    Explanation(root, "MakeRoomText", LocalizeKey::FriendMatchViewMakeRoom, 410);
    // The English explanation asks for "the OK button".
    Ui::CaptionButton create = Ui::RoundButton(root, "CreateRoomButton", LocalizeData::Choose("作成", "OK"),
                                               Colors::Moon, Colors::Ink, 38);
    create.node->Place({0.5f, 1}, {0, -530}, {380, 104});
    view.createRoomButton = create.button;

    Node& rule = root.AddChild("Divider").Place({0.5f, 1}, {0, -640}, {560, 3});
    Ui::Fill(rule, Colors::NightLight).SetRaycastTarget(false);

    // A room by its number.
    Explanation(root, "EnterRoomText", LocalizeKey::FriendMatchViewEnterRoom, 730);
    Node& field = root.AddChild("RoomNumberField").Place({0.5f, 1}, {0, -850}, {380, 96});
    // The fill stays a raycast target, unlike the decorative ones, because the field has to
    // receive touches.
    Ui::Fill(field, Colors::Cream, "UI/RoundRect");
    auto& input = field.AddComponent<platform::TextInput>();
    Ui::Label(field, "Text", "", 44, Colors::Ink).GetNode().Stretch({24, 24, 0, 0});
    Ui::Label(field, "Placeholder", LocalizeData::Choose("部屋番号", "Room number"), 34, Colors::Muted)
        .GetNode()
        .Stretch({24, 24, 0, 0});
    view.roomNumberField = &input;
    platform::Text& hint = Ui::Label(
        root, "RoomNumberHint",
        LocalizeData::Choose("数字のみ、5桁まで（0〜99999）", "Digits only, up to five (0 to 99999)"), 26,
        Colors::Mist.WithAlpha(0.75f));
    hint.GetNode().Place({0.5f, 1}, {0, -928}, {600, 44});

    Ui::CaptionButton enter =
        Ui::LocalizedButton(root, "EnterRoomButton", LocalizeKey::OK, Colors::Moon, Colors::Ink, 38);
    enter.node->Place({0.5f, 1}, {0, -1030}, {380, 104});
    view.enterRoomButton = enter.button;
    return view;
}

StartMatchingView& BuildStartMatching(Node& screens) {
    Node& root = ShellScene::ScreenRoot(screens, "StartMatching");
    auto& view = root.AddComponent<StartMatchingView>();
    ShellScene::TitleLabel(root, Localized(LocalizeKey::StartMatchingTitle));
    view.titleButton = &BackButton(root);
    view.selfIconMatching = &Icon(root, "SelfIcon", 330, 230);

    // Must exist before Searching runs, which binds a reference to it into the looping clip.
    view.animationAction = &root.AddComponent<AnimationAction>();
    Searching(root, *view.animationAction);

    // Starts empty; the view writes the status through this pointer.
    view.statusLabel = &Ui::Label(root, "StatusLabel", "", 38, Colors::Mist);
    view.statusLabel->GetNode().Place({0.5f, 0.5f}, {0, -200}, {680, 150});
    view.statusLabel->SetLineSpacing(1.2f);

    Ui::CaptionButton share =
        Ui::RoundButton(root, "TweetButton", LocalizeData::Choose("部屋番号をシェア", "Share the number"),
                        Colors::NightLight, Colors::Moon, 34);
    share.node->Place({0.5f, 0}, {0, 170}, {460, 110});
    view.tweetButton = share.button;
    // The group lets the view control the button's node as a whole, caption included.
    view.tweetButtonGroup = &share.node->AddComponent<platform::Group>();
    ReconnectingMark::Build(root);
    return view;
}

}  // namespace MatchingScene
