#include "shell/SettingView.h"

#include "records/data/DataManager.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/PieceFaceChoice.h"
#include "shell/TextFormat.h"
#include "shell/ViewManager.h"

std::string SettingView::RateLabelText(const UserRate& rate) {
    return "<b>" + DataManagerComponent::Texts().BandName(rate.GetRateTable(rate.currentRate).name) +
           "</b>  " + FormatGrouped(rate.currentRate);
}

int32_t SettingView::StepIcon(int32_t iconIndex, int32_t step) {
    // The second remainder is needed because % keeps the sign in C++: from icon 0 with step -1, -1
    // % 6 is -1, plus 6 is 5. From icon 5 with step 1, 6 % 6 gives 0.
    return ((iconIndex + step) % iconCount + iconCount) % iconCount;
}

std::string SettingView::FacesCaption(platform::PieceFaces faces) {
    return faces == platform::PieceFaces::Kanji ? LocalizeData::Choose("漢字", "Kanji")
                                                : LocalizeData::Choose("絵と英字", "Pictures");
}

void SettingView::OnCreate() {
    titleButton->onClick.Add([] {
        AudioManager::PlayOneShot(Const::SE::PieceMove);
        ViewManager::ChangeView(Const::View::Title);
    });
    selectButton->onClick.Add([this] {
        AudioManager::PlayOneShot(Const::SE::PieceMove);
        // Taken as typed: the text field's own settings are the only limit. The default name, shown in the
        // device language, is kept as it is stored.
        const std::string typed = userNameField->GetText();
        // A reference into the stored stats, so the assignment below is what Save then writes.
        std::string& name = DataManager::I->playerStats.name;
        if (typed != DataManagerComponent::Texts().PlayerName(name)) name = typed;
        DataManager::Save();
        if (OnCloseFinish) OnCloseFinish();
        ViewManager::ChangeView(Const::View::Title);
    });
    nextButton->onClick.Add([this] { ChangeIcon(1); });
    backButton->onClick.Add([this] { ChangeIcon(-1); });
    if (facesButton) {
        facesButton->onClick.Add([this] {
            AudioManager::PlayOneShot(Const::SE::PieceMove);
            PieceFaceChoice::Choose(PieceFaceChoice::Current() == platform::PieceFaces::Kanji
                                        ? platform::PieceFaces::Pictograms
                                        : platform::PieceFaces::Kanji);
            ShowFaces();
        });
    }
}

void SettingView::Open() {
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    const PlayerStats& stats = DataManager::I->playerStats;
    rateLabel->SetText(RateLabelText(stats.userRate));
    userNameField->SetText(DataManagerComponent::Texts().PlayerName(stats.name));
    matchCountLabel->SetText(std::to_string(stats.battleCount()));
    winCountLabel->SetText(std::to_string(stats.winCount()));
    ShowIcon();
    ShowFaces();
}

void SettingView::ChangeIcon(int32_t step) {
    // StepIcon wraps the index first, so the value stored is within 0-5 even if the old one was
    // not.
    DataManager::SetIcon(StepIcon(DataManager::I->playerStats.iconIndex, step));
    ShowIcon();
}

void SettingView::ShowIcon() {
    if (userIcon && DataManagerComponent::I) userIcon->SetIcon(DataManagerComponent::I->GetMyIcon());
}

void SettingView::ShowFaces() {
    if (facesLabel) facesLabel->SetText(FacesCaption(PieceFaceChoice::Current()));
}
