/*
 * Decides when to ask the player for a store review, asks at most once per stored flag, and opens
 * the store page if the player accepts.
 */
#include "shell/Review.h"

#include "platform/Services.h"
#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "shell/LocalizeData.h"
#include "shell/ModalManager.h"
#include "shell/ShellSettings.h"

void Review::RequestReview() {
    Prefs& prefs = Prefs::Shared();
    if (prefs.HasKey(Const::SaveKeys::IsReviewed())) return;
    // Set before the dialog opens, so declining, or a dialog that could not open, also uses up the
    // one request.
    prefs.SetInt(Const::SaveKeys::IsReviewed(), 1);
    ReviewConfirm();
}

void Review::ReviewConfirm() {
    const ModalMessage message(
        LocalizeData::Choose("レビューのお願い", "Enjoying Moonfold?"),
        LocalizeData::Choose(
            "いつもご利用ありがとうございます。\nMoonfoldを気に入っていただけたら、ストアでのレビューにご協力"
            "ください。",
            "Thank you for playing.\nIf you like Moonfold, would you write a review in the store?"));
    if (ConfirmModal* dialog = ModalManager::OpenConfirm(message, [] { OpenReviewPage(); })) {
        dialog->SetButtonLabelWords(LocalizeData::Choose("はい", "Yes"),
                                    LocalizeData::Choose("いいえ", "No"));
    }
}

void Review::OpenReviewPage() {
    platform::Services* services = platform::Services::Current();
    if (!services) return;
    platform::Device& device = services->GetDevice();
    device.OpenUrl(ReviewPageUrl(device.GetPlatform() == platform::Device::Platform::IPhone));
}

// The third win counts only right after winning it; 10, 20, 30 and so on count even after a loss.
// The lower bound keeps out 0, which is also divisible by 10.
bool Review::IsReviewMoment(int winCount, bool isWon) {
    return (winCount == 3 && isWon) || (winCount >= 3 && winCount % 10 == 0);
}

std::string Review::ReviewPageUrl(bool iPhone) {
    if (iPhone) return std::string(Const::Url::AppStore) + "?mt=8&action=write-review";
    return Const::Url::GooglePlay;
}
