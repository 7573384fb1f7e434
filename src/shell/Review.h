#pragma once

#include <string>

// The store review prompt: asked for once per installation, after a few wins (the result overlay decides
// when). Class-level operations only.
class Review {
  public:
    // Shows the prompt unless it was shown before; the flag is stored before the dialog opens, so declining
    // or quitting with the dialog open also ends the prompting.
    static void RequestReview();
    // Shows the prompt whatever the flag says.
    static void ReviewConfirm();
    // Opens the app's store page for writing a review.
    static void OpenReviewPage();

    // Whether a result shown at `winCount` (counting the match just ended when it was a counted win) asks for
    // a review: the win that makes three, and every result at a multiple of ten wins, won or lost.
    static bool IsReviewMoment(int winCount, bool isWon);
    // The address OpenReviewPage opens on the running platform.
    static std::string ReviewPageUrl(bool iPhone);
};
