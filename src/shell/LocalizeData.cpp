/*
 * Holds a table of captions in Japanese and English and picks one by the device language. The
 * constructor fills the table; GetText looks a key up and asks IsJapanese on each call, so the
 * table needs no rebuilding when the language changes. Format, BandName, PlayerName and
 * GetPieceName build on GetText. Some Japanese texts double as data: BandName and PlayerName
 * compare incoming names with them, so rewording those changes which names are recognised.
 */
#include "LocalizeData.h"

#include <cctype>

using Const::LocalizeKey;

LocalizeData::LocalizeData() {
    // With emplace an existing entry is left alone, so if a key is added twice the first pair of
    // texts stays.
    auto add = [this](LocalizeKey key, const char* jp, const char* en) {
        texts.emplace(key, LocalizeTextModel(jp, en));
    };
    add(LocalizeKey::ToRandomMatchButton, "ランダムマッチ", "Random Match");
    add(LocalizeKey::ToFriendMatchButton, "フレンドマッチ", "Friend Match");
    add(LocalizeKey::PutPieceViewTitle, "コマ配置", "Placement");
    add(LocalizeKey::PutPieceViewDescription, "自分のコマの\n配置を決めてください。",
        "Please place the pieces on the board.");
    add(LocalizeKey::OK, "決定", "OK");
    add(LocalizeKey::FriendMatchViewTitle, "フレンドマッチ", "Friend Match");
    add(LocalizeKey::FriendMatchViewMakeRoom, "ROOMを作る場合は、\n作成ボタンを押してください",
        "If you want to create a room, \nclick on the OK button.");
    add(LocalizeKey::FriendMatchViewEnterRoom,
        "指定のROOMに入る場合は、\n数字を入力し、決定ボタンをして下さい。",
        "To enter the specified ROOM, \nenter the number and press the OK button.");
    add(LocalizeKey::StartMatchingTitle, "マッチング中", "Matching");
    add(LocalizeKey::StartMatchingRoomNumber, "部屋番号 : ", "Room Number\n");
    add(LocalizeKey::IngameTurnTick1, "あなたのターンです", "It's your turn.");
    add(LocalizeKey::IngameTurnTick2, "相手のターンです", "It's their turn.");
    add(LocalizeKey::IngameToRecordButtonText, "棋譜", "RECORD");
    add(LocalizeKey::IngameToOnemoreBattle, "もう一戦", "RETRY");
    add(LocalizeKey::SettingViewTitle, "セッティング", "Setting");
    add(LocalizeKey::SettingViewBattleCount, "対戦回数", "BATTLE");
    add(LocalizeKey::SettingViewWin, "勝利数", "WIN");
    add(LocalizeKey::ResultViewTitle, "対戦履歴", "History");
    add(LocalizeKey::PieceNameVillager, "村人", "Villager");
    add(LocalizeKey::PieceNameKing, "王様", "King");
    add(LocalizeKey::PieceNameNight, "騎士", "Knight");
    add(LocalizeKey::PieceNameHunter, "狩人", "Hunter");
    add(LocalizeKey::PieceNameWolf, "人狼", "Werewolf");
    add(LocalizeKey::PieceNameTeller, "占い師", "Teller");
    add(LocalizeKey::ConnectingToServer, "サーバーへ接続中です...", "Connecting to the server...");
    add(LocalizeKey::FindOpponent, "対戦相手を探しています...", "Finding an opponent...");
    add(LocalizeKey::Record, "棋譜", "Record");
    add(LocalizeKey::About, "Moonfoldとは", "About");
    add(LocalizeKey::HelpAbout,
        "Moonfoldは、言葉ではなく論理で\n嘘をつく将棋ゲームです。\nゲームの目的は相手の王様を取ることです。\n"
        "ただし、相手の駒は正体が隠れていて、\nどれが王様か分からない状態で勝負します。\n",
        "Moonfold is a shogi game where you lie with logic, not words.\nThe goal of the game is to take your "
        "opponent's king.\nBut your opponent's pieces are hidden from view: you play without knowing which "
        "one is the king.");
    add(LocalizeKey::HelpAboutPiece, "駒について", "About Pieces");
    add(LocalizeKey::HelpPiece,
        "駒には全部で６つの種類があります。\nそれぞれ王様、騎士、狩人、\n人狼、占い師、村人です。\n"
        "中には特殊な能力をもつ駒があります。",
        "There are six kinds of pieces in all: the king, the knight, the hunter, the werewolf, the teller "
        "and "
        "the villager.\nSome of them have special abilities.");
    // The closing bold tag of the Japanese text is split across two literals, which the compiler
    // joins again; a comma or a blank at the split would break it.
    add(LocalizeKey::HelpKing,
        "<b>動き</b>：すべての方向に１マス移動することができる\n<b>能力</"
        "b>：この駒が取られてしまうと勝負に負けになる",
        "<b>Movement</b>: one square in any direction\n<b>Ability</b>: if this piece is taken, you lose the "
        "game.");
    // The werewolf has two help texts because its rules differ by side: face down it cannot take
    // pieces but captures its attacker, face up it can take pieces and has no ability.
    add(LocalizeKey::HelpWolfHide,
        "<b>動き</b>：左下右下以外に１マス移動することができる\n<b>能力</"
        "b>：この駒は相手の駒を取ることができない\n"
        "しかし、相手がこの駒を取ろうとしたら\nその駒を自分の手駒にして、表になる",
        "<b>Movement</b>: one square in any direction except diagonally backwards\n<b>Ability</b>: this "
        "piece "
        "cannot take your opponent's pieces. But if your opponent tries to take it, the attacking piece goes "
        "into your hand, and this piece turns face up.");
    add(LocalizeKey::HelpWolfOpen,
        "<b>動き</b>：左下右下以外に１マス移動することができる\n<b>能力</b>：特になし "
        "※相手の駒を取れるようになります",
        "<b>Movement</b>: one square in any direction except diagonally backwards\n<b>Ability</b>: none. "
        "Face up, it can take your opponent's pieces.");
    add(LocalizeKey::HelpTeller,
        "<b>動き</b>：前方向に１マス動くことができる\n<b>能力</"
        "b>：この駒で取ろうした駒が人狼（裏）だったら、\n"
        "相手の人狼の能力は発動しない",
        "<b>Movement</b>: one square forward\n<b>Ability</b>: if the piece it tries to take is a face-down "
        "werewolf, that werewolf's ability does not work.");
    add(LocalizeKey::HelpKnight, "<b>動き</b>：上下左右に１マス移動することができる\n<b>能力</b>：特になし",
        "<b>Movement</b>: one square forward, backward, left or right\n<b>Ability</b>: none");
    add(LocalizeKey::HelpHunter, "<b>動き</b>：斜め方向に１マス移動することができる\n<b>能力</b>：特になし",
        "<b>Movement</b>: one square diagonally\n<b>Ability</b>: none");
    add(LocalizeKey::HelpVillager, "<b>動き</b>：前方向に１マス動くことができる\n<b>能力</b>：特になし",
        "<b>Movement</b>: one square forward\n<b>Ability</b>: none");
    add(LocalizeKey::HelpHandPieceAbout, "手駒について", "Pieces in Hand");
    add(LocalizeKey::HelpHandPiece,
        "自分の手駒になった相手の駒は\n自分のターンに好き場所に置くことができます。\nまた、その際、新しく盤面"
        "に置かれる駒は\n"
        "相手からは何かわからない状態で置かれます。",
        "Your opponent's pieces that come into your hand can be placed on any empty square on your turn.\n"
        "A piece placed this way goes on the board hidden: your opponent cannot tell what it is.");
    add(LocalizeKey::HelpTime, "時間について", "Time");
    // The two minutes and ten seconds are written out in both languages, so a change to the game's
    // clock does not reach this text.
    add(LocalizeKey::HelpAboutTime,
        "勝負はお互いに２分づつ\n持った状態ではじまります。\nもし時間を使い切ってしまった場合、\n"
        "１０秒秒読みになり、駒を置けなかった場合負けになります。",
        "Each player starts the game with two minutes.\nOnce your time has run out, you have ten seconds "
        "for each move, and if you do not move within them, you lose.");
    add(LocalizeKey::HelpRepetition, "千日手について", "Repetition");
    add(LocalizeKey::HelpAboutRepetition,
        "もしゲーム中に盤面の状態が\n４回同じになった場合、\n千日手となり勝負に負けとなります。",
        "If the same position appears on the board for the fourth time during a game, the game ends by "
        "repetition, and it counts as a loss.");
    add(LocalizeKey::PieceNameWolfHide, "人狼（裏）", "Werewolf (face down)");
    add(LocalizeKey::PieceNameWolfOpen, "人狼（表）", "Werewolf (face up)");
    add(LocalizeKey::LeaveTitle, "退室", "Leave");
    add(LocalizeKey::LeaveBody, "退室しますか？", "Leave this screen?");
    add(LocalizeKey::LeaveAccept, "退室します", "Leave");
    add(LocalizeKey::LeaveDeny, "キャンセル", "Cancel");
    add(LocalizeKey::PreviousMatchTitle, "前回の対戦", "Previous Match");
    add(LocalizeKey::PreviousMatchBody,
        "前回の対戦が正常に終了されませんでしたので、\n前回の判定は敗北となります。ご了承ください。",
        "Your previous match did not end properly,\nso it counts as a loss.");
    add(LocalizeKey::SurrenderTitle, "降参", "Resign");
    add(LocalizeKey::SurrenderBody, "降参して、退出しますか？", "Resign and leave the match?");
    add(LocalizeKey::SurrenderAccept, "降参します", "Resign");
    add(LocalizeKey::SurrenderDeny, "降参しません", "Keep playing");
    add(LocalizeKey::VideoPromptTitle, "はじめに", "Before You Play");
    add(LocalizeKey::VideoPromptBody, "ゲームを遊ぶ前にMoonfoldのルールを\n動画で確認しますか？",
        "Would you like to watch a video\nof Moonfold's rules before you play?");
    add(LocalizeKey::ContactMailSubject, "Moonfoldお問い合わせ", "Moonfold enquiry");
    add(LocalizeKey::MoveCounter, "{0}手目", "Move {0}");
    // PlayerName compares stored names with this Japanese text, so a new wording would leave names
    // stored under the old one untranslated.
    add(LocalizeKey::DefaultName, "ななし", "Nameless");
    // BandName cuts the first three characters off the Japanese text to get the unit, so that text
    // must begin with "{0}". The same holds for BandDan.
    add(LocalizeKey::BandKyu, "{0}級", "{0} kyu");
    // This band has no digit in Japanese, so the number patterns cannot match it and it needs a
    // key of its own.
    add(LocalizeKey::BandShodan, "初段", "1 dan");
    add(LocalizeKey::BandDan, "{0}段", "{0} dan");
    add(LocalizeKey::BandMeijin, "名人", "Meijin");
    add(LocalizeKey::NoGamesYet, "まだ対戦がありません。", "No games yet.");
    add(LocalizeKey::ComputerEasy, "やさしい", "Easy");
    add(LocalizeKey::ComputerNormal, "ふつう", "Normal");
    add(LocalizeKey::ComputerStrong, "つよい", "Strong");
    add(LocalizeKey::ComputerRecord, "{0}勝 {1}敗", "{0} won  {1} lost");
    add(LocalizeKey::ComputerPlayButton, "対戦する", "Play");
    add(LocalizeKey::ComputerName, "COM・{0}", "COM {0}");
    add(LocalizeKey::ComputerNotRated, "コンピューター対戦ではレートは増減しません。",
        "Matches against the computer do not change the rating.");
    add(LocalizeKey::Reconnecting, "再接続中…", "Reconnecting…");
}

// The answer is false, and so English, when no language source is set. "JA-jp" passes because case
// is ignored; "jav" fails because its third character is no separator, and "j" is too short.
bool LocalizeData::IsJapanese() {
    if (!SystemLanguage) return false;
    const std::string lang = SystemLanguage();
    // "ja", "ja-JP", "ja_JP.UTF-8": the primary subtag decides.
    return lang.size() >= 2 && std::tolower(static_cast<unsigned char>(lang[0])) == 'j' &&
           std::tolower(static_cast<unsigned char>(lang[1])) == 'a' &&
           (lang.size() == 2 || lang[2] == '-' || lang[2] == '_' || lang[2] == '.');
}

std::string LocalizeData::GetText(LocalizeKey key) const {
    const auto it = texts.find(key);
    // A key without an entry gives an empty string, which LocalizeText takes as a sign to leave
    // its label alone.
    if (it == texts.end()) return "";
    return IsJapanese() ? it->second.text_jp : it->second.text_en;
}

std::string LocalizeData::Format(LocalizeKey key, std::string_view value) const {
    std::string text = GetText(key);
    // Replaces the first "{0}" only, 3 being its length: MoveCounter with "12" gives "Move 12" in
    // English. A text without the mark comes back unchanged, and the inserted value is not
    // searched again.
    if (const std::size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
    return text;
}

// Translates a band name given in Japanese by matching it against the table's own Japanese texts,
// fixed names first, then number and unit. For "3級" one digit is counted, the rest "級" equals
// "{0}級" without its mark, and Format gives "3 kyu". A name that fits nothing is returned as it
// came.
std::string LocalizeData::BandName(std::string_view bandName) const {
    if (IsJapanese()) return std::string(bandName);
    const auto& japanese = [this](LocalizeKey key) -> const std::string& { return texts.at(key).text_jp; };
    if (bandName == japanese(LocalizeKey::BandMeijin)) return GetText(LocalizeKey::BandMeijin);
    if (bandName == japanese(LocalizeKey::BandShodan)) return GetText(LocalizeKey::BandShodan);
    // "{number}級" and "{number}段": the number, then the unit.
    std::size_t digits = 0;
    while (digits < bandName.size() && std::isdigit(static_cast<unsigned char>(bandName[digits]))) ++digits;
    if (digits == 0) return std::string(bandName);
    const std::string_view number = bandName.substr(0, digits);
    for (LocalizeKey key : {LocalizeKey::BandKyu, LocalizeKey::BandDan}) {
        const std::string& pattern = japanese(key);  // "{0}級"
        // The whole remainder has to equal the unit, so "3級x" is not taken for a kyu band.
        if (bandName.substr(digits) == std::string_view(pattern).substr(3)) return Format(key, number);
    }
    return std::string(bandName);
}

// The default name is recognised by its Japanese spelling, so "ななし" shows as "Nameless" on an
// English device. A player who typed that very name gets the same treatment; other names pass
// unchanged.
std::string LocalizeData::PlayerName(std::string_view storedName) const {
    if (storedName == texts.at(LocalizeKey::DefaultName).text_jp) return GetText(LocalizeKey::DefaultName);
    return std::string(storedName);
}

// Piece ids map to keys by a fixed offset: id 0 reads key 18 and id 3 reads key 21. The keys from
// 18 on must therefore stay in the order of the piece ids. A number without an entry yields an
// empty string.
std::string LocalizeData::GetPieceName(int pieceId) const {
    return GetText(static_cast<LocalizeKey>(pieceId + 18));
}
