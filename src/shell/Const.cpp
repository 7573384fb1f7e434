/*
 * Turns a screen identifier into the spelling of its enumerator, for instance View::Ingame into
 * "Ingame". The strings are literals, so callers may keep the pointer and must not free it.
 */
#include "shell/Const.h"

namespace Const {

const char* ToString(View view) {
    switch (view) {
        case View::Title:
            return "Title";
        case View::Main:
            return "Main";
        case View::Loading:
            return "Loading";
        case View::SelectComputer:
            return "SelectComputer";
        case View::FriendMatchMake:
            return "FriendMatchMake";
        case View::Tutorial:
            return "Tutorial";
        case View::StartMatching:
            return "StartMatching";
        case View::PutPiece:
            return "PutPiece";
        case View::Ingame:
            return "Ingame";
        case View::Result:
            return "Result";
        case View::GameRecord:
            return "GameRecord";
        case View::Setting:
            return "Setting";
        case View::None:
            return "None";
    }
    // Reached only by a number outside the enumerators, such as a cast 13.
    return "?";
}

}  // namespace Const
