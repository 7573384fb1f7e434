#include "LocalizeData.h"

#include <cctype>

using Const::LocalizeKey;

LocalizeData::LocalizeData() {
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
    add(LocalizeKey::FindOpponent, "対戦相手を探しています...", "Find an opponent...");
    add(LocalizeKey::Record, "棋譜", "Record");
    add(LocalizeKey::About, "Moonfoldとは", "About");
    add(LocalizeKey::HelpAbout,
        "Moonfoldは、言葉ではなく論理で\n嘘をつく将棋ゲームです。\nゲームの目的は相手の王様を取ることです。\n"
        "ただし、相手の駒は正体が隠れていて、\nどれが王様か分からない状態で勝負します。\n",
        "Moonfold is a chess game that uses logic, not words, to lie.\nThe goal of the game is to take the "
        "opponent's king first.\nHowever, the opponent's pieces are hidden from view.We play with each other "
        "not "
        "knowing which one is the other's king.");
    add(LocalizeKey::HelpAboutPiece, "駒について", "About Pieces");
    add(LocalizeKey::HelpPiece,
        "駒には全部で６つの種類があります。\nそれぞれ王様、騎士、狩人、\n人狼、占い師、村人です。\n"
        "中には特殊な能力をもつ駒があります。",
        "There are six types of pieces in total.\nThey are king, knight, hunter, werewolf, fortune teller "
        "and "
        "villager respectively.\nSome of the pieces have special abilities.");
    add(LocalizeKey::HelpKing,
        "<b>動き</b>：すべての方向に１マス移動することができる\n<b>能力</"
        "b>：この駒が取られてしまうと勝負に負けになる",
        "<b>Movement</b>: Can move one square in all directions\n<b>Ability</b>: If this piece is taken, you "
        "lose the game.");
    add(LocalizeKey::HelpWolfHide,
        "<b>動き</b>：左下右下以外に１マス移動することができる\n<b>能力</"
        "b>：この駒は相手の駒を取ることができない\n"
        "しかし、相手がこの駒を取ろうとしたら\nその駒を自分の手駒にして、表になる",
        "<b>Movement</b>: Can move one square other than lower left and lower right\n<b>Ability</b>: This "
        "piece "
        "cannot take the opponent's piece.\nHowever, if your opponent tries to take this piece\nMake that "
        "piece "
        "your own pawn, and it becomes a table.");
    add(LocalizeKey::HelpWolfOpen,
        "<b>動き</b>：左下右下以外に１マス移動することができる\n<b>能力</b>：特になし "
        "※相手の駒を取れるようになります",
        "<b>Movement</b>: Can move one square other than lower left and lower right\n<b>Ability</b>: None * "
        "You "
        "will be able to take your opponent's pieces.");
    add(LocalizeKey::HelpTeller,
        "<b>動き</b>：前方向に１マス動くことができる\n<b>能力</"
        "b>：この駒で取ろうした駒が人狼（裏）だったら、\n"
        "相手の人狼の能力は発動しない",
        "<b>Movement</b>: Can move one square forward\n<b>Ability</b>: If the piece you are trying to take "
        "with "
        "this piece is a werewolf (back)\nThe other werewolf's ability is not activated.");
    add(LocalizeKey::HelpKnight, "<b>動き</b>：上下左右に１マス移動することができる\n<b>能力</b>：特になし",
        "<b>Movement</b>: Can be moved one square up, down, left, or right.\n<b>Ability</b>: None");
    add(LocalizeKey::HelpHunter, "<b>動き</b>：斜め方向に１マス移動することができる\n<b>能力</b>：特になし",
        "<b>Movement</b>: Can move one square diagonally\n<b>Ability</b>: none.");
    add(LocalizeKey::HelpVillager, "<b>動き</b>：前方向に１マス動くことができる\n<b>能力</b>：特になし",
        "<b>Movement</b>: Can move one square forward\n<b>Ability</b>: None");
    add(LocalizeKey::HelpHandPieceAbout, "手駒について", "About Pawns");
    add(LocalizeKey::HelpHandPiece,
        "自分の手駒になった相手の駒は\n自分のターンに好き場所に置くことができます。\nまた、その際、新しく盤面"
        "に置かれる駒は\n"
        "相手からは何かわからない状態で置かれます。",
        "Your opponent's pieces that have become your pawns\nIn your turn, you can place your pieces "
        "anywhere you "
        "want.\nWhen you do so, you can place the new piece on the board in\nYou will be placed in a "
        "situation\n"
        "where you don't know what it is from the other person.");
    add(LocalizeKey::HelpTime, "時間について", "About Time");
    add(LocalizeKey::HelpAboutTime,
        "勝負はお互いに２分づつ\n持った状態ではじまります。\nもし時間を使い切ってしまった場合、\n"
        "１０秒秒読みになり、駒を置けなかった場合負けになります。",
        "The game has two minutes for each side to win.\nIf you run out of time.\nThe game is counted as a "
        "10 - "
        "second countdown,\nand the player loses if he or she fails to place a piece.");
    add(LocalizeKey::HelpRepetition, "千日手について", "About Repetition");
    add(LocalizeKey::HelpAboutRepetition,
        "もしゲーム中に盤面の状態が\n４回同じになった場合、\n千日手となり勝負に負けとなります。",
        "If the board is the same four times during the game, \ntheRepetition is declared and the player "
        "loses "
        "the game.");
    add(LocalizeKey::PieceNameWolfHide, "人狼（裏）", "Werewolf (Hide)");
    add(LocalizeKey::PieceNameWolfOpen, "人狼（表）", "Werewolf (Open)");
}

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
    if (it == texts.end()) return "";
    return IsJapanese() ? it->second.text_jp : it->second.text_en;
}

std::string LocalizeData::GetPieceName(int pieceId) const {
    return GetText(static_cast<LocalizeKey>(pieceId + 18));
}
