#include "ingame/SerifText.h"

#include <spdlog/spdlog.h>

#include "shell/LocalizeData.h"

std::vector<std::string> SerifText::DefaultSerifs() {
    const auto say = [](const char* japanese, const char* english) {
        return LocalizeData::Choose(japanese, english);
    };
    return {
        say("よろしく!", "Hello!"),            // 0: each player's bubble at match start
        say("ドキドキ…", "Gulp…"),             // 1: after the player's own move (1 or 2 at random)
        say("どうだ！", "Take that!"),         // 2: as 1
        say("どうだ！", "Take that!"),         // 3: a Teller attacks a hidden Wolf (own bubble)
        say("ありがとう！", "Thanks!"),        // 4
        say("まった！", "Wait!"),              // 5
        say("人狼だ！", "A werewolf!"),        // 6: a hidden Wolf is revealed by an attack
        say("占い師だ！", "A teller!"),        // 7: to the other phone when a Teller attacks a hidden Wolf
        say("残り１０秒", "10 seconds left"),  // 8: the main time is used up
    };
}

void SerifText::SetSerif(int serifIndex) {
    if (serifIndex < 0 || static_cast<size_t>(serifIndex) >= Serifs.size()) {
        spdlog::warn("SerifText: no phrase {} (the list has {})", serifIndex, Serifs.size());
        return;
    }
    if (text) text->SetText(Serifs[static_cast<size_t>(serifIndex)]);
    if (anim) anim->SetTrigger("Show");
}
