/*
 * Lays out the profile screen and the configuration dialog from the shared parts of ShellScene and
 * Ui. BuildSetting creates its nodes at once, while ConfigTemplate returns a function that builds
 * the dialog when it is called. Both create the component first and then store pointers to the
 * finished controls in its fields. SettingView::OnCreate uses several of those pointers unchecked,
 * so it must not run before BuildSetting has filled them. Positions are relative to an anchor on
 * the parent with y growing upwards, so distances from the top edge are negative.
 */
#include "shell/SettingsScene.h"

#include "base/PlayerStats.h"

#include "platform/widgets/Graphic.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/TextInput.h"
#include "shell/ConfigModal.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"
#include "shell/UserIcon.h"

using Const::LocalizeKey;
using platform::Alignment;
using platform::Color;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace SettingsScene {

namespace {

// A caption on the left and a value on the right of a raised strip; returns the value's label.
platform::Text& CountRow(Node& root, std::string name, LocalizeKey caption, float top) {
    // The anchor is the middle of the top edge, so `top` is the distance from there down to the
    // centre of the strip and is negated.
    Node& row = root.AddChild(std::move(name)).Place({0.5f, 1}, {0, -top}, {520, 84});
    Ui::Fill(row, Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);
    // The four insets run left, right, top, bottom. The caption is inset 36 on the left and the
    // value below 36 on the right, so both can share the full strip.
    Ui::LocalizedLabel(row, "Caption", caption, 30, Colors::Mist, Alignment::MiddleLeft)
        .GetNode()
        .Stretch({36, 0, 0, 0});
    // The zero is only a starting text; SettingView::Open writes the real count through the
    // returned label.
    platform::Text& value = Ui::Label(row, "Value", "0", 38, Colors::Moon, Alignment::MiddleRight);
    value.SetBold(true);
    value.GetNode().Stretch({0, 36, 0, 0});
    return value;
}

// A button 80 high whose centre lies `top` below the panel's upper edge. The dialog spaces related
// buttons 100 apart, which leaves 20 between them; the step from 370 to 490 leaves 40 and so
// separates two groups.
platform::Button& PageButton(Node& panel, std::string name, std::string caption, float top) {
    Ui::CaptionButton button =
        Ui::RoundButton(panel, std::move(name), std::move(caption), Colors::NightLight, Colors::Mist, 28);
    button.node->Place({0.5f, 1}, {0, -top}, {480, 80});
    return *button.button;
}

}  // namespace

SettingView& BuildSetting(Node& screens) {
    Node& root = ShellScene::ScreenRoot(screens, "Setting");
    auto& view = root.AddComponent<SettingView>();
    ShellScene::TitleLabel(root, DataManagerComponent::Texts().GetText(LocalizeKey::SettingViewTitle));

    platform::Button& title =
        ShellScene::RoundGlyphButton(root, "TitleButton", "‹", Colors::NightLight, Colors::Moon, 88);
    title.GetNode().Place({0, 1}, {70, -70}, {88, 88});
    view.titleButton = &title;

    // The icon between the two buttons that change it.
    Node& icon = root.AddChild("UserIcon").Place({0.5f, 1}, {0, -300}, {230, 230});
    Ui::Fill(icon, Color::White()).SetRaycastTarget(false);
    icon.AddComponent<platform::Outline>(Color{0, 0, 0, 0.45f}, Vec2{6, -6});
    view.userIcon = &icon.AddComponent<UserIcon>();
    platform::Button& back =
        ShellScene::RoundGlyphButton(root, "BackButton", "‹", Colors::NightLight, Colors::Mist, 88);
    // The buttons mirror each other at -220 and 220. The icon reaches 115 from the middle and a
    // button 44 from its own centre, so 220 - 115 - 44 = 61 units stay free on each side.
    back.GetNode().Place({0.5f, 1}, {-220, -300}, {88, 88});
    view.backButton = &back;
    platform::Button& next =
        ShellScene::RoundGlyphButton(root, "NextButton", "›", Colors::NightLight, Colors::Mist, 88);
    next.GetNode().Place({0.5f, 1}, {220, -300}, {88, 88});
    view.nextButton = &next;

    // The name.
    Node& field = root.AddChild("UserNameField").Place({0.5f, 1}, {0, -500}, {520, 92});
    Ui::Fill(field, Colors::Cream, "UI/RoundRect");
    auto& input = field.AddComponent<platform::TextInput>();
    // The typed text and the placeholder use the same insets, so the hint starts where the name
    // will.
    Ui::Label(field, "Text", "", 36, Colors::Ink).GetNode().Stretch({24, 24, 0, 0});
    Ui::Label(field, "Placeholder", LocalizeData::Choose("名前を入力", "Your name"), 34, Colors::Muted)
        .GetNode()
        .Stretch({24, 24, 0, 0});
    // SettingView stores the name as typed, so this is where its length gets limited.
    input.SetMaxLength(static_cast<int>(PlayerStats::maxNameLength));
    view.userNameField = &input;

    // Band and rating, then the counts.
    Node& rate = root.AddChild("Rate").Place({0.5f, 1}, {0, -620}, {520, 84});
    Ui::Fill(rate, Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);
    view.rateLabel = &Ui::Stretched(rate, "RateLabel").AddComponent<platform::Text>("", 36, Colors::Mist);
    // The rows are 84 high and their centres 100 apart, from the rating at 620 to the piece faces
    // at 920, which leaves 16 between neighbours. A row put in between has to move the ones below
    // it.
    view.matchCountLabel = &CountRow(root, "MatchCount", LocalizeKey::SettingViewBattleCount, 720);
    view.winCountLabel = &CountRow(root, "WinCount", LocalizeKey::SettingViewWin, 820);

    // The piece faces: a King in the chosen look beside the button that switches the look.
    Node& faces = root.AddChild("PieceFaces").Place({0.5f, 1}, {0, -920}, {520, 84});
    Ui::Fill(faces, Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);
    Ui::Label(faces, "Caption", LocalizeData::Choose("駒の見た目", "Piece faces"), 30, Colors::Mist,
              Alignment::MiddleLeft)
        .GetNode()
        .Stretch({36, 0, 0, 0});
    // Measured from the right edge, the sample covers -305 to -247 and the button beside it -230
    // to -18, so 17 units lie between them. Widening the button to the left uses up that gap
    // first.
    Node& sample = faces.AddChild("Sample").Place({1, 0.5f}, {-276, 0}, {58, 64});
    Ui::Fill(sample, Color::White(), "Piece/King").SetRaycastTarget(false);
    // Built without a caption; SettingView::ShowFaces writes it on opening and after each switch.
    Ui::CaptionButton switcher = Ui::RoundButton(faces, "FacesButton", "", Colors::Moon, Colors::Ink, 28);
    switcher.node->Place({1, 0.5f}, {-124, 0}, {212, 64});
    view.facesButton = switcher.button;
    view.facesLabel = switcher.label;

    Ui::CaptionButton select =
        Ui::LocalizedButton(root, "SelectButton", LocalizeKey::OK, Colors::Moon, Colors::Ink, 40);
    // Anchored to the bottom edge, unlike the rows above, so it keeps its distance from there if
    // the canvas height changes.
    select.node->Place({0.5f, 0}, {0, 170}, {420, 110});
    view.selectButton = select.button;
    return view;
}

// The captions are chosen inside the returned function, so they follow the language in force when
// the dialog is built, not when the template is made.
platform::NodeTemplate ConfigTemplate() {
    return [](Node& parent) -> Node& {
        ShellScene::DialogParts dialog = ShellScene::Dialog(parent, "ConfigModal", {620, 880}, true);
        Node& panel = *dialog.panel;
        auto& modal = dialog.root->AddComponent<ConfigModal>();
        // Set because the dialog was asked for with a closing background; with false in that
        // argument this would be null.
        modal._background = dialog.background;

        platform::Text& header =
            Ui::Label(panel, "Header", LocalizeData::Choose("設定", "Settings"), 38, Colors::Ink);
        header.SetBold(true);
        header.GetNode().Place({0.5f, 1}, {0, -72}, {440, 64});
        platform::Button& close =
            ShellScene::RoundGlyphButton(panel, "CloseButton", "×", Colors::Muted, Color::White(), 72);
        close.GetNode().Place({1, 1}, {-70, -70}, {72, 72});
        modal._closeButton = &close;

        // The pages first, then the ways to reach the maker, then the version.
        modal._termsOfServiceButton = &PageButton(panel, "TermsOfServiceButton",
                                                  LocalizeData::Choose("利用規約", "Terms of Service"), 170);
        modal._privacyButton = &PageButton(
            panel, "PrivacyButton", LocalizeData::Choose("プライバシーポリシー", "Privacy Policy"), 270);
        modal._licenseButton =
            &PageButton(panel, "LicenseButton", LocalizeData::Choose("ライセンス", "Licenses"), 370);
        modal._contactButton =
            &PageButton(panel, "ContactButton", LocalizeData::Choose("お問い合わせ", "Contact"), 490);
        modal._twitterButton =
            &PageButton(panel, "TwitterButton", LocalizeData::Choose("公式SNS", "Follow us"), 590);
        modal._youtubeButton =
            &PageButton(panel, "YoutubeButton", LocalizeData::Choose("ルール動画", "Rules video"), 690);

        platform::Text& version = Ui::Label(panel, "VersionLabel", "", 26, Colors::Muted);
        version.GetNode().Place({0.5f, 0}, {0, 70}, {440, 44});
        modal._versionLabel = &version;
        return *dialog.root;
    };
}

}  // namespace SettingsScene
