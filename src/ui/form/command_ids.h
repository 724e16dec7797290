// The numbers of the main window's commands and of the form's controls, and
// the texts the menus, the status bar and the toolbar show for them.
#pragma once

#include <span>

namespace trelvani {

// Commands of the menus, the toolbar and the accelerators.
enum CommandId : int {
  ID_SCRIPT_START = 32775,
  ID_SCRIPT_STOP = 32776,
  ID_LOG_START = 32777,
  ID_LOG_STOP = 32778,
  ID_SAVE_CODE = 32780,
  ID_LOG_FOLDER = 32782,
  ID_CLEAR_MONITOR = 32785,
  ID_SAVE_MONITOR = 32788,
  ID_CLEAR_CONSOLE = 32790,
  ID_CLEAR_STATUS = 32791,
  ID_SAVE_STATUS = 32793,
  ID_CONSOLE_SEND = 32796,
  ID_CONSOLE_RECEIVE = 32797,
  ID_PORT_SETUP = 32799,
  ID_FILE_RELOAD = 32800,      // reads and compiles the open script again (F5)
  ID_VIEW_TIMESTAMPS = 32801,  // the monitor's lines start with their time, or not
  ID_PORT_DTR = 32802,         // DTR on or off
  ID_SEND_BREAK = 32803,       // a break of 250 ms
  ID_PORT_RTS = 32804,         // RTS on or off
  ID_VIEW_TEXT = 32820,        // the text view beside the monitor, or not
  ID_VIEW_FIND = 32821,        // the search bar (Ctrl+F)
  ID_SEND_BUTTONS = 32822,     // the send buttons' dialog
  ID_SEND_FILE_RAW = 32830,    // a file's bytes as they are
  ID_SEND_FILE_XMODEM = 32831,
  ID_SEND_FILE_XMODEM_1K = 32832,
  ID_SEND_FILE_YMODEM = 32833,
  ID_RECEIVE_FILE_XMODEM = 32834,  // into a file
  ID_RECEIVE_FILE_YMODEM = 32835,  // into a folder, under the sender's names
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_SAVE = 57603,
  ID_FILE_MRU_FILE1 = 57616,  // the recent scripts take 57616 onwards
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
};

// Controls of the form; each widget carries its number's name as its object name.
enum ControlId : int {
  IDC_STATUS = 1001,
  IDC_CODE = 1002,
  IDC_CONSOLE = 1003,
  IDC_RECEIVE = 1004,
  IDC_MONITOR = 1005,
  IDC_SEND = 1006,
  IDC_EXECUTE = 1007,
  IDC_LOGGING = 1008,
  IDC_CLEAR_STATUS = 1010,
  IDC_SAVE_STATUS = 1011,
  IDC_SAVE_CODE = 1012,
  IDC_CLEAR_MONITOR = 1013,
  IDC_SAVE_MONITOR = 1014,
  IDC_CLEAR_CONSOLE = 1015,
  IDC_EX1 = 1022,
  IDC_EX2 = 1023,
  IDC_EX3 = 1024,
  IDC_EX4 = 1025,
};

inline constexpr int kRecentFileCount = 8;

// One entry of a menu: a command with its text, or a separator (id 0).
// Entries that follow one another with the same `submenu` title make up
// that submenu.
struct MenuEntry {
  int id;
  const char* text;
  const char* submenu = nullptr;
};

// The submenus of the Operation menu with the file transfers.
inline constexpr char kSendFileMenuTitle[] = "ファイル送信(&F)";
inline constexpr char kReceiveFileMenuTitle[] = "ファイル受信(&I)";

// A menu of the menu bar with its entries in order.
struct MenuDefinition {
  const char* title;
  std::span<const MenuEntry> entries;
};

// The menu bar, left to right.
std::span<const MenuDefinition> MainMenus();

// The string-table text of a command: the status-bar prompt, then, after a
// line feed, the tooltip. Empty for a command without one.
const char* CommandPrompt(int id);

// A choice of a console option in the Settings menu: its text and the
// option's value (console_text.h).
struct OptionChoice {
  const char* text;
  int value;
};

// The console's options, submenus at the end of the Settings menu.
inline constexpr char kLineEndMenuTitle[] = "送信時に付ける行末(&E)";
inline constexpr char kEncodingMenuTitle[] = "コンソールの文字コード(&K)";
std::span<const OptionChoice> LineEndMenuChoices();
std::span<const OptionChoice> EncodingMenuChoices();
// The text view's scroll-back in lines, a submenu of the Settings menu too.
inline constexpr char kScrollBackMenuTitle[] = "テキスト表示の行数(&N)";
std::span<const OptionChoice> ScrollBackMenuChoices();

// The status bar's text when no prompt is shown.
inline constexpr char kReadyText[] = "レディ";
// The title of a document that has no file.
inline constexpr char kUntitled[] = "Untitled";

}  // namespace trelvani
