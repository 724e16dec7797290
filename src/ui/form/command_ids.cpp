/*
 * Holds the fixed tables behind the menus, their option lists and the help texts of commands, and
 * hands them out through small lookup functions. The tables are constant data with static storage,
 * so the returned spans and text pointers stay valid for the whole run and callers must not free
 * them. Menus and prompts are separate tables tied together only by command id. A new command
 * therefore needs an entry in both to have a menu line and a prompt.
 */
#include "ui/form/command_ids.h"

#include <array>

#include "ui/console/console_text.h"

namespace trelvani {
namespace {

// Shared by the menus below as the line between groups. Its text is null, so code walking a menu
// has to recognise it before using the text.
constexpr MenuEntry kSeparator{0, nullptr};

// In these texts a tab comes before the shortcut, and the mnemonic in brackets comes after it, as
// in "\tCtrl+N(&N)". Code that takes a text apart has to expect that order.
constexpr std::array kFileMenu{
    MenuEntry{ID_FILE_NEW, "スクリプトをクリア\tCtrl+N(&N)"},
    MenuEntry{ID_FILE_OPEN, "スクリプトを開く...\tCtrl+O(&O)"},
    MenuEntry{ID_FILE_RELOAD, "スクリプトを再読み込み\tF5(&R)"},
    kSeparator,
    MenuEntry{ID_SAVE_MONITOR, "ログ表示をファイルに保存(&L)..."},
    MenuEntry{ID_SAVE_CODE, "コードをファイルに保存(&C)..."},
    MenuEntry{ID_SAVE_STATUS, "ステータス表示をファイルに保存(&S)..."},
    kSeparator,
    MenuEntry{ID_FILE_MRU_FILE1, "最近使ったファイル"},
    kSeparator,
    MenuEntry{ID_APP_EXIT, "アプリケーションの終了(&X)"},
};
constexpr std::array kViewMenu{
    MenuEntry{ID_CLEAR_MONITOR, "ログ表示をクリア(&L)"},
    MenuEntry{ID_CLEAR_CONSOLE, "コンソール入力をクリア(&C)"},
    MenuEntry{ID_CLEAR_STATUS, "ステータス表示をクリア(&S)"},
    kSeparator,
    MenuEntry{ID_VIEW_TIMESTAMPS, "タイムスタンプ(&M)"},
    MenuEntry{ID_VIEW_TEXT, "テキスト表示(&X)"},
    MenuEntry{ID_VIEW_FIND, "検索...\tCtrl+F(&F)"},
    kSeparator,
    MenuEntry{ID_VIEW_TOOLBAR, "ツール バー(&T)"},
    MenuEntry{ID_VIEW_STATUS_BAR, "ステータス バー(&U)"},
};
// The file transfer entries carry a third value, a title shared by neighbours: four entries for
// sending and two for receiving. The same label, such as XMODEM, appears under both titles, so the
// id and not the text tells them apart.
constexpr std::array kOperationMenu{
    MenuEntry{ID_CONSOLE_SEND, "コンソールから送信(&S)"},
    MenuEntry{ID_CONSOLE_RECEIVE, "コンソールから受信(&R)"},
    kSeparator,
    MenuEntry{ID_PORT_DTR, "DTRをオン(&D)"},
    MenuEntry{ID_PORT_RTS, "RTSをオン(&T)"},
    MenuEntry{ID_SEND_BREAK, "ブレーク送信(&B)"},
    kSeparator,
    MenuEntry{ID_SEND_FILE_RAW, "そのまま(&R)...", kSendFileMenuTitle},
    MenuEntry{ID_SEND_FILE_XMODEM, "XMODEM(&X)...", kSendFileMenuTitle},
    MenuEntry{ID_SEND_FILE_XMODEM_1K, "XMODEM-1K(&K)...", kSendFileMenuTitle},
    MenuEntry{ID_SEND_FILE_YMODEM, "YMODEM(&Y)...", kSendFileMenuTitle},
    MenuEntry{ID_RECEIVE_FILE_XMODEM, "XMODEM(&X)...", kReceiveFileMenuTitle},
    MenuEntry{ID_RECEIVE_FILE_YMODEM, "YMODEM(&Y)...", kReceiveFileMenuTitle},
};
constexpr std::array kRunMenu{
    MenuEntry{ID_SCRIPT_START, "ｽｸﾘﾌﾟﾄの実行を開始(&X)"},
    MenuEntry{ID_SCRIPT_STOP, "ｽｸﾘﾌﾟﾄの実行を停止(&X)"},
    kSeparator,
    MenuEntry{ID_LOG_START, "ﾛｸﾞﾌｧｲﾙへのｾｰﾌﾞを開始(&L)"},
    MenuEntry{ID_LOG_STOP, "ﾛｸﾞﾌｧｲﾙへのｾｰﾌﾞを停止(&L)"},
};
constexpr std::array kSettingsMenu{
    MenuEntry{ID_LOG_FOLDER, "ログファイルを保存するフォルダ(&L)..."},
    MenuEntry{ID_PORT_SETUP, "通信ポート(&P)..."},
    MenuEntry{ID_SEND_BUTTONS, "送信ボタン(&B)..."},
};
constexpr std::array kHelpMenu{
    MenuEntry{ID_APP_ABOUT, "バージョン情報 Trelvani(&A)..."},
};

// The menus in the order MainMenus() returns them. Each definition refers to an array above, so a
// new menu's array has to be defined before this one.
constexpr std::array kMenus{
    MenuDefinition{"ファイル(&F)", kFileMenu},  MenuDefinition{"表示(&V)", kViewMenu},
    MenuDefinition{"操作(&O)", kOperationMenu}, MenuDefinition{"実行(&E)", kRunMenu},
    MenuDefinition{"設定(&S)", kSettingsMenu},  MenuDefinition{"ヘルプ(&H)", kHelpMenu},
};

// Ties a command id to its help text.
struct Prompt {
  int id;
  const char* text;
};

// The usual form is a full sentence, a newline, then a short name for the command. CommandPrompt
// returns the text whole, so splitting it is left to the caller. The lookup goes by id and the
// first match wins, so the order here is free but a second entry for an id would never be found.
constexpr std::array kPrompts{
    Prompt{ID_SCRIPT_START, "ｽｸﾘﾌﾟﾄの実行を開始します\nｽｸﾘﾌﾟﾄの実行を開始"},
    Prompt{ID_SCRIPT_STOP, "ｽｸﾘﾌﾟﾄの実行を停止します\nｽｸﾘﾌﾟﾄの実行を停止"},
    Prompt{ID_LOG_START, "ﾛｸﾞファイルへのｾｰﾌﾞを開始します\nﾛｸﾞファイルへのｾｰﾌﾞを開始"},
    Prompt{ID_LOG_STOP, "ﾛｸﾞファイルへのｾｰﾌﾞを停止します\nﾛｸﾞファイルへのｾｰﾌﾞを停止"},
    Prompt{ID_LOG_FOLDER, "ログファイルを保存するフォルダを変更します\nログファイルを保存するフォルダを変更"},
    Prompt{ID_CLEAR_MONITOR, "ログ表示をクリアします\nログ表示をクリア"},
    Prompt{ID_SAVE_MONITOR, "ログ表示をファイルに保存します\nログ表示をファイルに保存"},
    Prompt{ID_CLEAR_CONSOLE, "コンソール入力をクリアする\nコンソール入力をクリア"},
    Prompt{ID_CLEAR_STATUS, "ステータス表示をクリアする\nステータス表示をクリア"},
    Prompt{ID_SAVE_STATUS, "ステータス表示をファイルに保存する\nステータス表示をファイルに保存"},
    Prompt{ID_CONSOLE_SEND, "コンソールの内容を送信します\nコンソールの内容を送信"},
    Prompt{ID_CONSOLE_RECEIVE, "コンソールの内容を受信したことにします\nコンソールの内容を受信"},
    Prompt{ID_PORT_SETUP, "通信ポートの設定を行ないます\n通信ポートの設定"},
    Prompt{ID_PORT_DTR, "DTR信号をオン/オフします\nDTRの切り替え"},
    Prompt{ID_PORT_RTS, "RTS信号をオン/オフします\nRTSの切り替え"},
    Prompt{ID_SEND_BREAK, "ブレーク信号を250ミリ秒送信します\nブレーク送信"},
    Prompt{ID_SEND_FILE_RAW, "ファイルの内容をそのまま送信します\nファイル送信"},
    Prompt{ID_SEND_FILE_XMODEM, "ファイルを XMODEM で送信します\nXMODEM 送信"},
    Prompt{ID_SEND_FILE_XMODEM_1K, "ファイルを XMODEM-1K で送信します\nXMODEM-1K 送信"},
    Prompt{ID_SEND_FILE_YMODEM, "ファイルを YMODEM で送信します\nYMODEM 送信"},
    Prompt{ID_RECEIVE_FILE_XMODEM, "XMODEM で受信してファイルに保存します\nXMODEM 受信"},
    Prompt{ID_RECEIVE_FILE_YMODEM, "YMODEM で受信してフォルダに保存します\nYMODEM 受信"},
    Prompt{ID_FILE_NEW, "スクリプトをクリアします\nスクリプトをクリア"},
    Prompt{ID_FILE_OPEN, "スクリプトを開きます\nスクリプトを開く"},
    Prompt{ID_FILE_RELOAD, "開いているスクリプトを読み直してコンパイルします\nスクリプトを再読み込み"},
    Prompt{ID_APP_ABOUT, "プログラム情報、バージョン、著作権を表示します。\nバージョン情報"},
    Prompt{ID_APP_EXIT, "アプリケーションを終了し、ファイルの保存を指示\\終了"},
    Prompt{ID_VIEW_TIMESTAMPS, "ログ表示の各行に受信・送信した時刻を付けます\nタイムスタンプの表示切り替え"},
    Prompt{ID_VIEW_TEXT, "ログ表示の横に、送受信したデータを文字で表示します\nテキスト表示の切り替え"},
    Prompt{ID_VIEW_FIND, "ログ表示かテキスト表示の中を、文字列か 16 進数のバイト列で検索します\n検索"},
    Prompt{ID_SEND_BUTTONS, "送信ボタンの名前と送信する内容を設定します\n送信ボタンの設定"},
    Prompt{ID_VIEW_TOOLBAR, "ツール バーの 表示/非表示\nツール バーの表示切り替え"},
    Prompt{ID_VIEW_STATUS_BAR, "ステータス バーの 表示/非表示\nステータス バーの表示切り替え"},
};

constexpr char kRecentFilePrompt[] = "指定のファイルを開く";

// The values are the enumerators themselves cast to int, so a choice can be cast back to LineEnd
// and the order shown here does not have to follow the enum.
constexpr std::array kLineEndChoices{
    OptionChoice{"なし(&N)", static_cast<int>(LineEnd::kNone)},
    OptionChoice{"CR(&C)", static_cast<int>(LineEnd::kCr)},
    OptionChoice{"LF(&L)", static_cast<int>(LineEnd::kLf)},
    OptionChoice{"CR LF(&B)", static_cast<int>(LineEnd::kCrLf)},
};
constexpr std::array kEncodingChoices{
    OptionChoice{"Shift-JIS(&S)", static_cast<int>(ConsoleEncoding::kShiftJis)},
    OptionChoice{"UTF-8(&U)", static_cast<int>(ConsoleEncoding::kUtf8)},
};

// Here the value is the number of lines itself, so label and number have to be changed together.
constexpr std::array kScrollBackChoices{
    OptionChoice{"10,000 行(&1)", 10000},
    OptionChoice{"100,000 行(&2)", 100000},
    OptionChoice{"1,000,000 行(&3)", 1000000},
};

}  // namespace

// Like the three functions after it that return spans, this gives a view of a constant table and
// copies nothing.
std::span<const OptionChoice> ScrollBackMenuChoices() {
  return kScrollBackChoices;
}

std::span<const MenuDefinition> MainMenus() {
  return kMenus;
}

std::span<const OptionChoice> LineEndMenuChoices() {
  return kLineEndChoices;
}

std::span<const OptionChoice> EncodingMenuChoices() {
  return kEncodingChoices;
}

// Finds the help text for a command. The 16 ids from ID_FILE_MRU_FILE1 share one text and are
// tested first: ID_FILE_MRU_FILE1 + 15 still gets it, while + 16 goes on to the table. An id found
// in neither place gives an empty string, so the result is never null.
const char* CommandPrompt(int id) {
  if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16) return kRecentFilePrompt;
  for (const Prompt& prompt : kPrompts) {
    if (prompt.id == id) return prompt.text;
  }
  return "";
}

}  // namespace trelvani
