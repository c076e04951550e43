// The main frame's resources (id 126): the menu, the accelerators, the
// toolbar buttons and the status-bar panes, with the command ids they use.
#pragma once

#include <span>

#include "platform/win/Types.h"

namespace cmd {
// The framework's commands.
constexpr UINT kFileNew = 57600;
constexpr UINT kFileOpen = 57601;
constexpr UINT kFileSave = 57603;
constexpr UINT kFileSaveAs = 57604;
constexpr UINT kFileMru1 = 57616;  // the recent files are 57616 to 57616 + count - 1
constexpr UINT kEditCopy = 57634;
constexpr UINT kEditCut = 57635;
constexpr UINT kEditPaste = 57637;
constexpr UINT kEditUndo = 57643;
constexpr UINT kAppAbout = 57664;
constexpr UINT kAppExit = 57665;
constexpr UINT kNextPane = 57680;
constexpr UINT kPrevPane = 57681;
constexpr UINT kViewToolbar = 59392;
constexpr UINT kViewStatusBar = 59393;

// The program's commands.
constexpr UINT kCreateLibrary = 32771;
constexpr UINT kHelpContents = 32772;
constexpr UINT kCreateIniFile = 32774;
constexpr UINT kAddTexturesFromObj = 32775;
constexpr UINT kOpenFromIni = 32776;
constexpr UINT kCreateCourse = 32777;
constexpr UINT kSortTexturesByAlpha = 32778;
constexpr UINT kSaveTextureProps = 32779;
constexpr UINT kRestoreTextureProps = 32780;
constexpr UINT kCopyTreeRotations = 32781;
constexpr UINT kGenerateLowLodBitmaps = 32782;
constexpr UINT kBatchCreate = 32783;
}  // namespace cmd

// The framework's window ids: the toolbar and the status bar share the ids of
// the View commands that show them; the status-bar panes.
namespace wid {
constexpr UINT kToolbar = 59392;
constexpr UINT kStatusBar = 59393;
constexpr UINT kMdiClient = 59648;
constexpr UINT kIndicatorCaps = 59137;
constexpr UINT kIndicatorNum = 59138;
constexpr UINT kIndicatorScroll = 59139;
}  // namespace wid

// The size of the recent-file list.
constexpr int kRecentFileCount = 4;

// One menu item; a null text is a separator.
struct MenuItem {
  UINT id;
  const char* text;
  bool IsSeparator() const { return text == nullptr; }
};

struct MenuPopup {
  const char* text;
  std::span<const MenuItem> items;
};

// The menu bar, left to right, each popup top to bottom.
std::span<const MenuPopup> MainMenu();

// One accelerator: the keys in the portable text form ("Ctrl+N",
// "Shift+Del", "Alt+Backspace") and the command.
struct Accelerator {
  const char* keys;
  UINT id;
};

std::span<const Accelerator> MainAccelerators();

// The toolbar's buttons, left to right; 0 is a separator.
std::span<const UINT> MainToolbar();

// The status bar's indicator panes after the message pane, left to right.
std::span<const UINT> MainIndicators();
