#pragma once

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Text.h"
#include "shell/GUIDebugTool.h"
#include "shell/LocalizeData.h"
#include "shell/ModalManager.h"
#include "shell/Screens.h"
#include "shell/SoundButton.h"

// The app shell's part of the scene: its screens, its dialog templates and its small controls, laid out on
// the 750 x 1334 portrait canvas. The app's scene builder calls these in scene order.
namespace ShellScene {

// A full screen's root under the screens' frame: stretched, with the night background.
platform::Node& ScreenRoot(platform::Node& screens, std::string name);

TitleView& BuildTitle(platform::Node& screens);
MainView& BuildMain(platform::Node& screens);
LoadingView& BuildLoading(platform::Node& screens);
TutorialView& BuildTutorial(platform::Node& screens);

// Gives the manager every dialog template of the shell.
void SetTemplates(ModalManager& manager);

platform::NodeTemplate MessageTemplate();
platform::NodeTemplate ConfirmTemplate();
platform::NodeTemplate SurrenderTemplate();
platform::NodeTemplate TutorialVideoTemplate();
platform::NodeTemplate HelpTemplate();
platform::NodeTemplate PieceHelpTemplate();
platform::NodeTemplate LoadingTemplate();
platform::NodeTemplate TermsOfServiceTemplate();
platform::NodeTemplate PrivacyTemplate();
platform::NodeTemplate LicenseTemplate();

// The volume control: a note and three level bars; `size` is its square side.
SoundButton& BuildSoundButton(platform::Node& parent, std::string name, float size = 88);
// The in-game surrender control ("SurrenderButton"), in the upper right of a screen.
ToTitleSceneButton& BuildSurrenderButton(platform::Node& screen);
// The on-screen developer log, along the bottom edge; touches pass through it.
GUIDebugTool& BuildDebugTool(platform::Node& parent);

}  // namespace ShellScene

// The help dialog's pages: one topic at a time, with buttons to the previous and next page.
class HelpPages : public platform::Component {
  public:
    void ShowPage(int index);
    int CurrentPage() const { return current; }
    int PageCount() const { return static_cast<int>(pages.size()); }

    std::vector<platform::Node*> pages;
    std::vector<Const::LocalizeKey> titles;
    platform::Text* titleLabel = nullptr;
    platform::Text* pageLabel = nullptr;
    platform::Button* previousButton = nullptr;
    platform::Button* nextButton = nullptr;

  protected:
    void OnCreate() override;

  private:
    int current = 0;
};

// Parts of the shell's look for the screens and dialogs that other folders build.
namespace ShellScene {

struct DialogParts {
    platform::Node* root = nullptr;
    platform::Node* panel = nullptr;
    platform::Button* background = nullptr;  // set when a tap beside the panel closes the dialog
};

// A dialog's root over the whole canvas with the shell's backdrop, panel and opening and closing animations.
DialogParts Dialog(platform::Node& parent, std::string name, platform::Vec2 panelSize, bool backgroundCloses);
// A round button with one glyph ("×", "‹", "›").
platform::Button& RoundGlyphButton(platform::Node& parent, std::string name, const char* glyph,
                                   platform::Color face, platform::Color ink, float size);
// A screen's heading at the top centre.
platform::Text& TitleLabel(platform::Node& root, std::string text);
// The round "‹" button in the upper left that goes back to the title ("ToTitleButton").
platform::Button& BackToTitleButton(platform::Node& root);

}  // namespace ShellScene
