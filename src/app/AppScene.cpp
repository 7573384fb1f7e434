#include "app/AppScene.h"

#include "ads/AdScene.h"
#include "app/MatchHost.h"
#include "app/PlayerScreens.h"
#include "computer/ComputerMatch.h"
#include "computer/SelectComputerView.h"
#include "ingame/IngameScene.h"
#include "online/ApiManager.h"
#include "online/MatchingScene.h"
#include "online/PutPieceView.h"
#include "online/ReconnectingMark.h"
#include "online/RoomManager.h"
#include "online/Version.h"
#include "online/WebConst.h"
#include "platform/Services.h"
#include "platform/store/DataFolder.h"
#include "platform/store/Prefs.h"
#include "platform/widgets/Image.h"
#include "shell/AppManager.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ModalManager.h"
#include "shell/Screens.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"
#include "shell/ViewManager.h"

namespace AppScene {

void OpenSavedData(platform::Scene& scene) {
    base::AppContext::Scope app(scene.Context());
    Prefs::SetShared(DataFolder::OpenPrefs(scene.GetServices().GetDevice().DataFolder()));
}

void Build(platform::Scene& scene, const Options& options) {
    platform::Services& services = scene.GetServices();
    base::AppContext::Scope app(scene.Context());
    Const::SetCurrentEnvironment(options.environment);
    if (!options.serverUrl.empty()) RoomManager::serverUrl = options.serverUrl;
    if (!options.serverCaFile.empty()) RoomManager::serverCaFile = options.serverCaFile;
    if (!options.staticRoot.empty()) Const::Url::s3root = options.staticRoot;
    // Asked on every lookup; empty (English) outside a running app.
    LocalizeData::SystemLanguage = [] {
        platform::Services* running = platform::Services::Current();
        return running ? running->GetDevice().SystemLanguage() : std::string();
    };

    scene.Build([&] {
        platform::Node& root = scene.Root();
        // Behind everything, so that the margins beside the screens look like the screens' own background.
        Ui::Fill(Ui::Stretched(root, "Background"), Ui::Colors::Night).SetRaycastTarget(false);

        // 1. The managers that the screens read while they open: saved data first.
        platform::Node& managers = root.AddChild("Managers");
        managers.AddComponent<DataManagerComponent>();
        managers.AddComponent<AppManager>().environment = options.environment;
        auto& audio = managers.AddComponent<AudioManager>();
        audio._bgmAudioSource = &services.GetAudio().Music();
        audio._seAudioSource = &services.GetAudio().Effects();
        audio.SetClips(services.GetAudio());
        audio.playOnLoad = Const::BGM::Title;
        // Before the screens: the computer moves before the match screen reads the clocks (see
        // ComputerMatch).
        managers.AddComponent<ComputerMatch>();
        PutPieceView::StartComputerMatch = [] {
            if (ComputerMatch::I) ComputerMatch::I->Start();
        };
        // Before the room manager: it lets go of the connection first (see MatchHost).
        managers.AddComponent<MatchHost>();
        managers.AddComponent<RoomManager>();
        managers.AddComponent<ApiManager>();
        TitleView::startVersionCheck = [] { Version::FetchFromServer(); };

        // 2. Every screen, inside the frame that the margins inset.
        platform::Node& screensNode = Ui::Stretched(root, "Screens");
        platform::Node& frame = Ui::Stretched(screensNode, "Frame");
        if (options.moreScreens) options.moreScreens(frame);
        ShellScene::BuildTitle(frame);
        ShellScene::BuildMain(frame);
        ShellScene::BuildLoading(frame);
        ComputerScene::BuildSelectComputer(frame);
        ShellScene::BuildTutorial(frame);
        BuildPlayerScreens(frame);
        MatchingScene::BuildFriendMatchMake(frame);
        MatchingScene::BuildStartMatching(frame);
        // The match screen's mark of a connection being resumed lies above everything it shows.
        ReconnectingMark::Build(IngameScene::BuildIngame(frame).GetNode());

        // 3. Dialogs above the screens.
        auto& modals = Ui::Stretched(root, "Modals").AddComponent<ModalManager>();
        ShellScene::SetTemplates(modals);
        SetPlayerDialogs(modals);

        // 4. Advertisements above the screens and dialogs, as a phone's advertising views lie above the app.
        AdScene::BuildAds(root);

        if (options.environment == Const::Environment::Develop) {
            ShellScene::BuildDebugTool(root).shown = options.debugOverlay;
        }

        // 5. Last: the screen manager, which hides every screen and opens the title.
        auto& views = screensNode.AddComponent<ViewManager>();
        views.wrapper = &frame;
    });
}

void Load(platform::Scene& scene, const Options& options) {
    OpenSavedData(scene);
    Build(scene, options);
}

}  // namespace AppScene
