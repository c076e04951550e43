/*
 * Holds the main frame's menu, accelerators, toolbar and status-bar panes as constant tables and
 * hands them out as spans. The tables are tied together only by command id: a menu item, a key and
 * a toolbar button with the same id stand for the same command. A shortcut named in a menu text is
 * therefore only a label, and the key itself needs its own row in kAccelerators.
 */
#include "resources/MainMenu.h"

namespace {

constexpr MenuItem kSeparator{0, nullptr};

// In a text, "&" marks the mnemonic letter and a tab divides the label from the shortcut shown
// beside it. Only the first id of the recent-file range has an item here.
constexpr MenuItem kFileMenu[] = {
    {cmd::kFileNew, "&New\tCtrl+N"},
    {cmd::kFileOpen, "&Open...\tCtrl+O"},
    {cmd::kFileSave, "&Save\tCtrl+S"},
    {cmd::kFileSaveAs, "Save &As..."},
    kSeparator,
    {cmd::kSaveTextureProps, "Save texture render props to ini"},
    {cmd::kRestoreTextureProps, "Restore texture render props from ini"},
    kSeparator,
    {cmd::kCreateLibrary, "Create Library..."},
    {cmd::kCreateCourse, "Create Course"},
    {cmd::kCopyTreeRotations, "Copy Tree Rotations"},
    kSeparator,
    {cmd::kOpenFromIni, "Open from Ini"},
    {cmd::kCreateIniFile, "Create .&Ini File...\tCtrl+I"},
    {cmd::kAddTexturesFromObj, "&Add Textures From .obj"},
    {cmd::kSortTexturesByAlpha, "Sort Textures by Alpha"},
    {cmd::kGenerateLowLodBitmaps, "Generate Low LOD Bitmaps"},
    kSeparator,
    {cmd::kBatchCreate, "Batch Create"},
    kSeparator,
    {cmd::kFileMru1, "Recent File"},
    kSeparator,
    {cmd::kAppExit, "E&xit"},
};

constexpr MenuItem kViewMenu[] = {
    {cmd::kViewToolbar, "&Toolbar"},
    {cmd::kViewStatusBar, "&Status Bar"},
};

constexpr MenuItem kHelpMenu[] = {
    {cmd::kHelpContents, "Contents"},
    {cmd::kAppAbout, "&About Tallowmere..."},
};

constexpr MenuPopup kMenu[] = {
    {"&File", kFileMenu},
    {"&View", kViewMenu},
    {"&Help", kHelpMenu},
};

// Ctrl+I is shown in the menu but has no accelerator.
constexpr Accelerator kAccelerators[] = {
    {"Ctrl+N", cmd::kFileNew},        {"Ctrl+O", cmd::kFileOpen},       {"Ctrl+S", cmd::kFileSave},
    {"Ctrl+Z", cmd::kEditUndo},       {"Alt+Backspace", cmd::kEditUndo}, {"Ctrl+X", cmd::kEditCut},
    {"Shift+Del", cmd::kEditCut},     {"Ctrl+C", cmd::kEditCopy},       {"Ctrl+Ins", cmd::kEditCopy},
    {"Ctrl+V", cmd::kEditPaste},      {"Shift+Ins", cmd::kEditPaste},   {"F6", cmd::kNextPane},
    {"Shift+F6", cmd::kPrevPane},
};

// No command id is 0, so the 0 before the About button cannot be mistaken for one.
constexpr UINT kToolbar[] = {cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, 0, cmd::kAppAbout};

// These ids are also string ids: the string table gives "CAP", "NUM" and "SCRL" for them.
constexpr UINT kIndicators[] = {wid::kIndicatorCaps, wid::kIndicatorNum, wid::kIndicatorScroll};

}  // namespace

// The spans point into constant arrays with static storage, so callers may keep them for the whole
// run.
std::span<const MenuPopup> MainMenu() { return kMenu; }
std::span<const Accelerator> MainAccelerators() { return kAccelerators; }
std::span<const UINT> MainToolbar() { return kToolbar; }
std::span<const UINT> MainIndicators() { return kIndicators; }
