// The one road by which the program asks and tells the user: message boxes,
// questions, file dialogs and the folder chooser. The core builds a request
// and hands it to the current prompt service; the application installs a Qt
// service, headless runs answer automatically, tests script the answers.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

// File-dialog option bits, passed through unchanged.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// What a prompt is, so that scripts and logs can name it. The names
// (PromptKindName) are stable.
enum class PromptKind {
  Message,       // "message": a box with only an OK button
  Question,      // "question": any other message box
  DisplaySize,   // "display-size": go on with a display below 1024 by 768?
  MissingFile,   // "missing-file": search for a source file that is not found?
  OpenFile,      // "open-file": an open dialog
  SaveFile,      // "save-file": a save dialog
  ChooseFolder,  // "choose-folder": the folder (or file) chooser
};

const char* PromptKindName(PromptKind kind);

// A message box: caption, text, and the Windows MB_ type (button set in the
// low four bits, icon in the next four).
struct MessageRequest {
  PromptKind kind = PromptKind::Message;
  CString caption;
  CString text;
  UINT type = MB_OK;
  void* owner = nullptr;  // the window that owns the box as the UI knows it; null: the main window
  bool logged = false;    // the text is in the log already (ReportAndLog)

  UINT Buttons() const { return type & MB_TYPEMASK; }
  UINT Icon() const { return type & MB_ICONMASK; }
};

// An open or save dialog. The filter is in the Windows form, description and
// pattern pairs separated by "|" and ended by "|" or "||"
// ("OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||"); a pattern may list
// several globs separated by ";".
struct FileDialogRequest {
  PromptKind kind = PromptKind::OpenFile;  // OpenFile, SaveFile or ChooseFolder
  bool open = true;
  CString title;        // empty: the platform's "Open" or "Save As"
  CString filter;       // empty: no file-type choice
  CString startFolder;  // empty: the platform's choice
  CString defaultExt;   // as the caller gave it ("ini", "*.QZB"); empty: none
  CString fileName;     // initial file name, which may carry the folder to start in; empty: none
  DWORD flags = 0;      // OFN_ bits
  void* owner = nullptr;

  bool MultiSelect() const { return (flags & OFN_ALLOWMULTISELECT) != 0; }
  bool FileMustExist() const { return (flags & OFN_FILEMUSTEXIST) != 0; }
  bool OverwritePrompt() const { return (flags & OFN_OVERWRITEPROMPT) != 0; }
  bool HideReadOnly() const { return (flags & OFN_HIDEREADONLY) != 0; }
};

// The answer of a file dialog: the chosen full paths (one unless the dialog
// allows a multi-selection), or cancelled.
struct FileDialogResult {
  bool ok = false;
  std::vector<CString> paths;

  static FileDialogResult Cancelled() { return {}; }
  static FileDialogResult Chosen(std::vector<CString> chosen) { return {true, std::move(chosen)}; }
};

// One description and pattern pair of a filter.
struct FileFilterEntry {
  CString description;
  CString pattern;
};

// Splits a Windows filter into its pairs; stops at the first empty
// description (the closing "||"). A description without a pattern gets an
// empty pattern.
std::vector<FileFilterEntry> ParseFileFilter(const CString& filter);

// Shows prompts. Implementations must answer every request: MessageBox returns
// the Windows id of the button pressed (IDOK, IDCANCEL, IDYES, IDNO), one of
// the buttons the type offers; FileDialog returns the chosen paths or
// Cancelled. They may throw only to abandon a test.
class PromptService {
public:
  virtual ~PromptService() = default;
  virtual int MessageBox(const MessageRequest& request) = 0;
  virtual FileDialogResult FileDialog(const FileDialogRequest& request) = 0;
};

// Answers without a display: writes each prompt as one line (caption, text and
// the answer) to stderr and to the log, and answers
//   OK for a message; Yes for the display-size question; Cancel for the
//   missing-file question (so that later searches do not ask); for any other
//   question Cancel when offered, else No; Cancel for every file dialog and
//   the folder chooser.
// A message that is in the log already (logged) is only put on stderr, and
// only when the log did not show it there itself.
class AutomaticPrompts : public PromptService {
public:
  int MessageBox(const MessageRequest& request) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;

  // The answer given to a message box, without showing anything.
  static int AnswerFor(const MessageRequest& request);
};

// Whether prompts must be answered without a display: neither DISPLAY nor
// WAYLAND_DISPLAY is set (non-empty), or TALLOWMERE_NONINTERACTIVE is "1".
bool PromptsAreHeadless();

// The application's own service (Qt dialogs), used when a display exists;
// null removes it. The service must outlive its installation.
void SetInteractivePromptService(PromptService* service);

// The service for this run: the interactive one when a display exists and one
// is installed, else the automatic answers.
PromptService& DefaultPromptService();

// Replaces the current service for every later prompt (null: back to the
// default); returns the replacement in force before.
PromptService* SetPromptService(PromptService* service);

// The service that prompts go to now.
PromptService& CurrentPromptService();

// Puts a service in place for a scope and restores the previous one.
class ScopedPromptService {
public:
  explicit ScopedPromptService(PromptService& service) : m_previous(SetPromptService(&service)) {}
  ~ScopedPromptService() { SetPromptService(m_previous); }
  ScopedPromptService(const ScopedPromptService&) = delete;
  ScopedPromptService& operator=(const ScopedPromptService&) = delete;

private:
  PromptService* m_previous;
};

// Shows the text with the caption of the string id over the main window;
// returns the button pressed. A missing caption id gives an empty caption.
int AppMessageBox(const CString& text, UINT captionId, UINT type);

// A problem the user is told of that also belongs in the log: the text is
// logged once as an entry (Error) and shown with an OK button and the
// caption; automatic answers do not repeat it in the log or on stderr.
void ReportAndLog(const CString& text, UINT captionId);

// As AppMessageBox, with the text taken from the string table too ("" when
// the id is missing).
int AppMessageBoxId(UINT textId, UINT captionId, UINT type);

// Kind 0: the bitmap named by the text has an invalid format; kind 1: the
// text is the whole message. Shown as an error with an OK button; other kinds
// show nothing.
void ReportBitmapError(int kind, const CString& text);

// Smallest display the program is made for.
constexpr int kMinDisplayWidth = 1024;
constexpr int kMinDisplayHeight = 768;

// Asks whether to go on with a display smaller than the minimum (Yes/No, the
// program's title as caption); returns IDYES or IDNO.
int AskDisplaySize();

// True when the display is at least the minimum size, else asks
// AskDisplaySize and answers whether the user chose Yes. A run without a
// screen to measure does not call it.
bool ConfirmDisplaySize(int width, int height);

// Asks whether to search for a source file that cannot be found (Yes, No,
// Cancel, the program's title as caption); the kind's display name and the
// path fill the question. Returns IDYES, IDNO or IDCANCEL.
int AskMissingFile(const CString& kindName, const CString& path);

// The text appended to a path so that the folder chooser offers a file name
// the user leaves in place; what follows it in the chosen path is cut off.
constexpr const char* kChooseFolderMarker = "\\CHOOSE A FOLDER, NOT A FILE";

// A folder or file chooser on the open dialog. With an extension it chooses a
// file of that extension; without one it chooses a folder when the path holds
// no "." (the marker is appended) and any file otherwise. On OK the path
// becomes the choice, cut where the marker begins, and the result is true; on
// Cancel the path keeps its value (the marker included) and the result is
// false.
bool ChooseFolder(CString& path, const char* extension);
