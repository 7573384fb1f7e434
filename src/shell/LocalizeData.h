#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/AppContext.h"

namespace Const {
// Keys of the bilingual text table; the values are part of the scene configuration.
enum class LocalizeKey : int32_t {
    ToRandomMatchButton = 0,
    ToFriendMatchButton = 1,
    PutPieceViewTitle = 2,
    PutPieceViewDescription = 3,
    OK = 4,
    FriendMatchViewTitle = 5,
    FriendMatchViewMakeRoom = 6,
    FriendMatchViewEnterRoom = 7,
    StartMatchingTitle = 8,
    StartMatchingRoomNumber = 9,
    IngameTurnTick1 = 10,
    IngameTurnTick2 = 11,
    IngameToRecordButtonText = 12,
    IngameToOnemoreBattle = 13,
    SettingViewTitle = 14,
    SettingViewBattleCount = 15,
    SettingViewWin = 16,
    ResultViewTitle = 17,
    PieceNameVillager = 18,
    PieceNameKing = 19,
    PieceNameNight = 20,
    PieceNameHunter = 21,
    PieceNameWolf = 22,
    PieceNameTeller = 23,
    ConnectingToServer = 24,
    FindOpponent = 25,
    Record = 26,
    About = 27,
    HelpAbout = 28,
    HelpAboutPiece = 29,
    HelpPiece = 30,
    HelpKing = 31,
    HelpWolfHide = 32,
    HelpWolfOpen = 33,
    HelpTeller = 34,
    HelpKnight = 35,
    HelpHunter = 36,
    HelpVillager = 37,
    HelpHandPieceAbout = 38,
    HelpHandPiece = 39,
    HelpTime = 40,
    HelpAboutTime = 41,
    HelpRepetition = 42,
    HelpAboutRepetition = 43,
    PieceNameWolfHide = 44,
    PieceNameWolfOpen = 45,
    // Texts the screens and dialogs used to give in Japanese only.
    LeaveTitle = 46,
    LeaveBody = 47,
    LeaveAccept = 48,
    LeaveDeny = 49,
    PreviousMatchTitle = 50,
    PreviousMatchBody = 51,
    SurrenderTitle = 52,
    SurrenderBody = 53,
    SurrenderAccept = 54,
    SurrenderDeny = 55,
    VideoPromptTitle = 56,
    VideoPromptBody = 57,
    ContactMailSubject = 58,
    MoveCounter = 59,  // "{0}" is the move's number
    DefaultName = 60,  // the name of a player who has not chosen one
    BandKyu = 61,      // "{0}" is the kyu number, 10 to 1
    BandShodan = 62,   // the first dan band
    BandDan = 63,      // "{0}" is the dan number, 2 to 10
    BandMeijin = 64,   // the top band
    NoGamesYet = 65,   // the history with no saved games
    // The computer-selection screen and the computer's name in a match.
    ComputerEasy = 66,
    ComputerNormal = 67,
    ComputerStrong = 68,
    ComputerRecord = 69,  // "{0}" wins and "{1}" losses against that level
    ComputerPlayButton = 70,
    ComputerName = 71,      // "{0}" is the level's name
    ComputerNotRated = 72,  // under the levels, and on the result of a match against the computer
    Reconnecting = 73,      // the mark while a broken connection to the room service is resumed
};
}  // namespace Const

// One entry of the text table.
struct LocalizeTextModel {
    std::string text_jp;
    std::string text_en;
    LocalizeTextModel(std::string jp, std::string en) : text_jp(std::move(jp)), text_en(std::move(en)) {}
};

// The fixed bilingual text table. Japanese when the system language is Japanese, English otherwise.
class LocalizeData {
  public:
    LocalizeData();

    std::string GetText(Const::LocalizeKey key) const;
    std::string GetPieceName(int pieceId) const;

    // Asked on every lookup (never cached); answers the system language code such as "ja" or "en-US".
    // The app points it at the device services; unset means English.
    static inline base::AppField<std::function<std::string()>> SystemLanguage;
    static bool IsJapanese();
    // One of two texts by the system language, for scene texts that are not in the table.
    static std::string Choose(std::string_view japanese, std::string_view english) {
        return std::string(IsJapanese() ? japanese : english);
    }

    // A rank band's name for the screen. The band is known by its stored (Japanese) name, the one the rate
    // table gives ("10級", "初段", "名人"), which Japanese shows as it is; English spells it out ("10 kyu",
    // "1 dan", "Meijin"). A name the table does not have is shown as it is.
    std::string BandName(std::string_view bandName) const;
    // A player's name for the screen: the default name of a player who has not chosen one reads in the
    // device language; every other name is shown as it is (what is stored and sent never changes).
    std::string PlayerName(std::string_view storedName) const;
    // The table's text with "{0}" replaced by `value`.
    std::string Format(Const::LocalizeKey key, std::string_view value) const;

    std::map<Const::LocalizeKey, LocalizeTextModel> texts;
};
