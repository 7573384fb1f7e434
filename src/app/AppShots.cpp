// The app's screens and dialogs for moonfold-screenshots (run it once per language: --lang ja, --lang en).
#include <functional>
#include <string>

#include "Shots.h"
#include "app/AppScene.h"
#include "base/PlayerStats.h"
#include "platform/Scene.h"
#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ModalManager.h"
#include "shell/ViewManager.h"

namespace {

using Const::LocalizeKey;

// The whole app as a player starts it. The release environment: no developer log over the screen.
void WholeApp(platform::Scene& scene) {
    AppScene::Options options;
    options.environment = Const::Environment::Production;
    AppScene::Load(scene, options);
}

// The app started after a run that left a rated match unfinished.
void WholeAppAfterAnAbandonedMatch(platform::Scene& scene) {
    AppScene::Options options;
    options.environment = Const::Environment::Production;
    AppScene::OpenSavedData(scene);
    Const::SetCurrentEnvironment(options.environment);
    PlayerStats me;
    me.userRate.SetRateDirectly(1800);
    PlayerStats opponent;
    opponent.userRate.SetRateDirectly(1500);
    Prefs& prefs = Prefs::Shared();
    prefs.SetString(Const::SaveKeys::Stats(), me.ToJsonText());
    prefs.SetString(Const::SaveKeys::LastMatchUser(), opponent.ToJsonText());
    prefs.SetInt(Const::SaveKeys::MatchComplete(), 0);
    AppScene::Build(scene, options);
}

// The app of a player who has played the computer at two levels.
void WholeAppWithComputerRecords(platform::Scene& scene) {
    AppScene::Options options;
    options.environment = Const::Environment::Production;
    AppScene::OpenSavedData(scene);
    Const::SetCurrentEnvironment(options.environment);
    Prefs& prefs = Prefs::Shared();
    prefs.SetInt(Const::SaveKeys::ComputerWins("easy"), 12);
    prefs.SetInt(Const::SaveKeys::ComputerLosses("easy"), 1);
    prefs.SetInt(Const::SaveKeys::ComputerWins("normal"), 4);
    prefs.SetInt(Const::SaveKeys::ComputerLosses("normal"), 7);
    AppScene::Build(scene, options);
}

// Lets opening animations end.
void Settle(platform::Harness& app) {
    app.Advance(0.6f);
}

std::string Text(LocalizeKey key) {
    return DataManagerComponent::Texts().GetText(key);
}

ModalMessage Message(LocalizeKey title, LocalizeKey body) {
    return ModalMessage(Text(title), Text(body));
}

std::function<void(platform::Harness&)> Opening(std::function<void()> open) {
    return [open = std::move(open)](platform::Harness& app) {
        open();
        Settle(app);
    };
}

std::function<void(platform::Harness&)> Showing(Const::View view) {
    return [view](platform::Harness& app) {
        ViewManager::ChangeView(view);
        Settle(app);
    };
}

}  // namespace

MOONFOLD_SCREENSHOTS(AppShellShots) {
    screenshots::Add({"title", &WholeApp, &Settle});
    // The message dialog, as the title shows it after a run that left a rated match unfinished.
    screenshots::Add({"dialog-message", &WholeAppAfterAnAbandonedMatch, &Settle});
    // The dialogs with the texts the app gives them, in the shot's language: the leave question (the main
    // screen's back button), the surrender question (the match screen's) and the video offer (the title's,
    // shown to a Japanese new player).
    screenshots::Add({"dialog-confirm", &WholeApp, Opening([] {
                          ModalManager::OpenConfirm(Message(LocalizeKey::LeaveTitle, LocalizeKey::LeaveBody))
                              ->SetButtonLabelWords(Text(LocalizeKey::LeaveAccept),
                                                    Text(LocalizeKey::LeaveDeny));
                      })});
    screenshots::Add(
        {"dialog-surrender", &WholeApp, Opening([] {
             ModalManager::OpenSurrender(Message(LocalizeKey::SurrenderTitle, LocalizeKey::SurrenderBody))
                 ->SetButtonLabelWords(Text(LocalizeKey::SurrenderAccept), Text(LocalizeKey::SurrenderDeny));
         })});
    screenshots::Add({"dialog-tutorial-video", &WholeApp, Opening([] {
                          ModalManager::OpenVideoTutorial(
                              Message(LocalizeKey::VideoPromptTitle, LocalizeKey::VideoPromptBody));
                      })});
    screenshots::Add({"dialog-piece-help", &WholeApp, Opening([] { ModalManager::OpenPieceHelp(); })});
    screenshots::Add({"dialog-loading", &WholeApp, Opening([] { ModalManager::OpenLoading(); })});
    screenshots::Add(
        {"dialog-terms-of-service", &WholeApp, Opening([] { ModalManager::OpenTermsOfService(); })});
    screenshots::Add({"dialog-privacy", &WholeApp, Opening([] { ModalManager::OpenPrivacy(); })});
    screenshots::Add({"dialog-licenses", &WholeApp, Opening([] { ModalManager::OpenLicense(); })});

    // The help: one picture per page, turned with the dialog's own arrow.
    const char* pages[] = {"about", "pieces", "hand-pieces", "time", "repetition"};
    for (int page = 0; page < 5; ++page) {
        screenshots::Add({"help-" + std::to_string(page + 1) + "-" + pages[page], &WholeApp,
                          [page](platform::Harness& app) {
                              ModalManager::OpenHelp();
                              Settle(app);
                              for (int i = 0; i < page; ++i) app.Tap("Modals/HelpModal/Panel/NextButton");
                              Settle(app);
                          }});
    }

    screenshots::Add({"select-computer", &WholeApp, Showing(Const::View::SelectComputer)});
    screenshots::Add(
        {"select-computer-with-records", &WholeAppWithComputerRecords, Showing(Const::View::SelectComputer)});
    screenshots::Add({"main", &WholeApp, Showing(Const::View::Main)});
    screenshots::Add({"loading", &WholeApp, Showing(Const::View::Loading)});
    screenshots::Add({"tutorial", &WholeApp, Showing(Const::View::Tutorial)});
}
