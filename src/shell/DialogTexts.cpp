/*
 * Returns the titles and bodies of the terms, privacy and licence pages as complete strings. Each
 * function hands LocalizeData::Choose the Japanese text first and the English second, and keeps
 * nothing between calls, so the choice is made anew whenever a page is asked for. Bodies carry
 * their own layout: bold tags mark headings, one line break ends a line, two separate sections.
 * Several statements describe behaviour found elsewhere in the app, so a change there may need a
 * change in both languages here.
 */
#include "shell/DialogTexts.h"

#include "shell/LocalizeData.h"

namespace DialogTexts {

std::string TermsOfServiceTitle() {
    return LocalizeData::Choose("利用規約", "Terms of Service");
}

// Both languages have the same nine numbered sections, with four points in section 3. An edit to
// one needs the matching edit to the other, since nothing checks that they agree.
std::string TermsOfService() {
    // Adjacent literals are joined at compile time, so the only comma between literals is the one
    // that divides Japanese from English. They are joined without a space: "the " keeps its
    // trailing blank because "game for other players" follows, and losing it would give "thegame".
    // Section 4 states the rule that the previous-match notice in LocalizeData announces, a loss
    // for a match left unfinished, and section 9 sends the reader to the contact button of
    // ConfigModal.
    return LocalizeData::Choose(
        "この利用規約は、対戦ボードゲーム「Moonfold」（以下「本アプリ」）の利用条件を定めるものです。"
        "本アプリを利用された時点で、本規約に同意いただいたものとします。\n\n"
        "<b>1. 利用について</b>\n"
        "本アプリは個人が楽しむためのゲームです。営利目的での利用や、他のプレイヤーの迷惑となる使い方はご遠慮"
        "ください。\n\n"
        "<b>2. プレイヤー名</b>\n"
        "プレイヤー名は対戦相手に表示されます。他人を傷つける名前、個人を特定できる情報、第三者の権利を侵す名"
        "前は使用しないでください。\n\n"
        "<b>3. 禁止事項</b>\n"
        "・通信内容の改ざん、不正なプログラムによる対戦\n"
        "・サーバーに過度な負荷をかける行為\n"
        "・本アプリの解析結果を用いて他のプレイヤーを欺く行為\n"
        "・法令または公序良俗に反する行為\n\n"
        "<b>4. 対戦の成績</b>\n"
        "ランダムマッチの途中で本アプリを終了した場合、その対戦は敗北として記録されます。"
        "レーティングと成績は端末内に保存され、端末の変更や削除によって失われることがあります。\n\n"
        "<b>5. 広告</b>\n"
        "本アプリには広告が表示されることがあります。広告の内容は広告主の責任によるものです。\n\n"
        "<b>6. サービスの変更と終了</b>\n"
        "本アプリの内容やオンライン対戦のサービスは、予告なく変更・中断・終了することがあります。\n\n"
        "<b>7. 免責</b>\n"
        "本アプリは現状のまま提供されます。通信の不具合や端末の故障などによって生じた損害について、"
        "法令で認められる範囲で責任を負いません。\n\n"
        "<b>8. 規約の変更</b>\n"
        "本規約は必要に応じて改定されます。改定後の規約は本アプリ内に掲示した時点で効力を持ちます。\n\n"
        "<b>9. お問い合わせ</b>\n"
        "ご質問は設定画面の「お問い合わせ」からご連絡ください。",
        "These terms set out how you may use the board game \"Moonfold\" (the \"app\"). By using the app you "
        "agree to them.\n\n"
        "<b>1. Use</b>\n"
        "The app is a game for personal enjoyment. Please do not use it commercially or in ways that spoil "
        "the "
        "game for other players.\n\n"
        "<b>2. Player name</b>\n"
        "Your player name is shown to your opponents. Do not choose a name that hurts others, identifies a "
        "person or infringes anyone's rights.\n\n"
        "<b>3. Not allowed</b>\n"
        "- tampering with the app's messages or playing through cheating programs\n"
        "- putting excessive load on the servers\n"
        "- using knowledge gained by taking the app apart to deceive other players\n"
        "- anything against the law or public order\n\n"
        "<b>4. Match results</b>\n"
        "A random match that you leave by closing the app counts as a loss. Your rating and record are "
        "stored "
        "on your device and can be lost when the device is changed or the app is removed.\n\n"
        "<b>5. Advertising</b>\n"
        "The app may show advertisements. Their content is the advertisers' responsibility.\n\n"
        "<b>6. Changes to the service</b>\n"
        "The app and its online matches may be changed, interrupted or ended without notice.\n\n"
        "<b>7. Liability</b>\n"
        "The app is provided as it is. As far as the law allows, we are not liable for losses caused by "
        "network "
        "problems or device failures.\n\n"
        "<b>8. Changes to these terms</b>\n"
        "These terms may be revised. A revision takes effect once it is shown in the app.\n\n"
        "<b>9. Contact</b>\n"
        "Please send questions through \"Contact\" in the settings.");
}

std::string PrivacyTitle() {
    return LocalizeData::Choose("プライバシーポリシー", "Privacy Policy");
}

// Seven numbered sections in each language, kept parallel by hand like those of the terms.
std::string Privacy() {
    // Section 5 has to match what ContactMailAddress writes into the mail body, the app's version
    // and the platform's name. Sections 1 and 2 list what is stored and what is sent, so a new
    // saved field or a new item in the match messages belongs in the right list in both languages.
    // The ten games in section 1 are plain text, not taken from a constant, and do not follow a
    // changed limit.
    return LocalizeData::Choose(
        "「Moonfold」（以下「本アプリ」）は、プレイヤーの情報を次のとおり取り扱います。\n\n"
        "<b>1. 端末内に保存する情報</b>\n"
        "プレイヤー名、アイコン、対戦回数、勝利数、連勝記録、レーティング、直近10局の棋譜、駒の初期配置、音量"
        "の設定。"
        "これらは端末内にのみ保存され、本アプリを削除すると消去されます。\n\n"
        "<b>2. 対戦相手に送る情報</b>\n"
        "オンライン対戦では、プレイヤー名、ひとこと、アイコン、対戦回数、勝利数、連勝記録、レーティングと、"
        "対戦中の指し手が対戦相手の端末に送られます。"
        "これらは対戦サーバーを経由しますが、サーバーは対戦が終わると保存しません。\n\n"
        "<b>3. バージョン確認</b>\n"
        "起動時に、最新のバージョン情報を取得するためサーバーに接続します。その際に送られるのは通常の通信情報"
        "（IPアドレスなど）のみです。\n\n"
        "<b>4. 広告</b>\n"
        "広告の配信のため、広告事業者が端末の広告識別子などを利用することがあります。"
        "広告識別子の利用は端末の設定で制限できます。\n\n"
        "<b>5. お問い合わせのメール</b>\n"
        "お問い合わせのメールには、本アプリのバージョンと端末の種類が記載されます。いただいた内容は回答のため"
        "にのみ使用します。\n\n"
        "<b>6. 第三者への提供</b>\n"
        "法令に基づく場合を除き、プレイヤーの情報を第三者に提供することはありません。\n\n"
        "<b>7. 改定</b>\n"
        "本ポリシーは必要に応じて改定し、本アプリ内に掲示します。",
        "\"Moonfold\" (the \"app\") handles information about you as follows.\n\n"
        "<b>1. Stored on your device</b>\n"
        "Your player name, icon, numbers of battles and wins, winning streaks, rating, the records of your "
        "last "
        "ten games, your starting layout and the volume setting. They stay on your device and are deleted "
        "with "
        "the app.\n\n"
        "<b>2. Sent to your opponent</b>\n"
        "In an online match your player name, comment, icon, numbers of battles and wins, winning streaks "
        "and "
        "rating, and the moves of the match, are sent to your opponent's device. They pass through the match "
        "server, which keeps nothing once the match is over.\n\n"
        "<b>3. Version check</b>\n"
        "At start the app asks a server for the newest version. Only what every connection carries (such as "
        "your "
        "IP address) is sent.\n\n"
        "<b>4. Advertising</b>\n"
        "To show advertisements, the advertising service may use your device's advertising identifier. You "
        "can "
        "limit its use in your device's settings.\n\n"
        "<b>5. Contact mail</b>\n"
        "A contact mail carries the app's version and your device's platform. What you write is used only to "
        "answer you.\n\n"
        "<b>6. Third parties</b>\n"
        "We do not give information about you to third parties unless the law requires it.\n\n"
        "<b>7. Changes</b>\n"
        "This policy may be revised; the revision is shown in the app.");
}

std::string LicenseTitle() {
    return LocalizeData::Choose("ライセンス", "Licenses");
}

// The list is the same in either language; only the sentence above it is translated.
std::string Licenses() {
    const char* list =
        "<b>SDL2</b> - zlib License\nCopyright (C) 1997-2023 Sam Lantinga\n\n"
        "<b>SDL2_ttf</b> - zlib License\nCopyright (C) 2001-2023 Sam Lantinga\n\n"
        "<b>SDL2_image</b> - zlib License\nCopyright (C) 1997-2023 Sam Lantinga\n\n"
        "<b>SDL2_mixer</b> - zlib License\nCopyright (C) 1997-2023 Sam Lantinga\n\n"
        "<b>FreeType</b> - FreeType License (FTL)\nPortions of this software are copyright (C) The FreeType "
        "Project (www.freetype.org). All rights reserved.\n\n"
        "<b>HarfBuzz</b> - MIT License (\"Old MIT\")\nCopyright (C) the HarfBuzz authors\n\n"
        "<b>Fontconfig</b> - MIT-style License\nCopyright (C) 2000-2007 Keith Packard and others\n\n"
        "<b>libpng</b> - libpng License\nCopyright (C) 1995-2022 The PNG Reference Library Authors\n\n"
        "<b>zlib</b> - zlib License\nCopyright (C) 1995-2022 Jean-loup Gailly and Mark Adler\n\n"
        "<b>SQLite</b> - Public Domain\n\n"
        "<b>libcurl</b> - curl License (MIT/X derivative)\nCopyright (C) Daniel Stenberg and many "
        "contributors\n\n"
        "<b>OpenSSL</b> - Apache License 2.0\nCopyright (C) The OpenSSL Project Authors\n\n"
        "<b>JSON for Modern C++</b> - MIT License\nCopyright (C) 2013-2022 Niels Lohmann\n\n"
        "<b>{fmt}</b> - MIT License\nCopyright (C) 2012-present Victor Zverovich\n\n"
        "<b>spdlog</b> - MIT License\nCopyright (C) 2016 Gabi Melman\n\n"
        "<b>CLI11</b> - BSD 3-Clause License\nCopyright (C) 2017-2022 University of Cincinnati, developed by "
        "Henry Schreiner under NSF AWARD 1414736\n\n"
        "<b>Boost (Asio, Beast)</b> - Boost Software License 1.0\nCopyright (C) Christopher M. Kohlhoff, "
        "Vinnie Falco and the Boost authors\n\n"
        "<b>Noto Sans CJK JP</b> (font) - SIL Open Font License 1.1\nCopyright (C) 2014-2021 Adobe "
        "(http://www.adobe.com/), with Reserved Font Name 'Source'.";
    // The introduction ends in an empty line, which sets it apart from the first entry. Choose has
    // to return a string object here, since two plain character pointers could not be joined with
    // +.
    return LocalizeData::Choose("本アプリは次のソフトウェアとフォントを利用しています。\n\n",
                                "This app uses the following software and fonts.\n\n") +
           list;
}

}  // namespace DialogTexts
