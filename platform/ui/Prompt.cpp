/*
 * Turns the program's questions into message or file-dialog requests and sends them to the prompt
 * service in force at that moment. The override comes first, then the interactive service unless
 * the run is headless, then the automatic answers. Both service pointers are globals that are not
 * owned here, so an installed service must live until it is replaced. The automatic service
 * decides its answer from the request alone and reports it as one line of text.
 */
#include "platform/ui/Prompt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/assettools/Log.h"
#include "platform/mfc/ResourceStrings.h"

namespace {
PromptService* g_override = nullptr;
PromptService* g_interactive = nullptr;

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
  }
}

// One prompt is one line of the log and of stderr, whatever line breaks its
// text holds.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// The log shows entries on stderr itself unless that was switched off; the
// prompt goes to stderr in either case, and once.
void Report(const std::string& line) {
  if (GetLogFile().IsEmpty()) {
    Error(line.c_str());  // no log file: the entry goes to stderr
    return;
  }
  Error(line.c_str());
  if (!ErrorsShown()) std::fprintf(stderr, "%s\n", line.c_str());
}

std::string Quoted(const CString& s) { return "\"" + s.str() + "\""; }
}  // namespace

const char* PromptKindName(PromptKind kind) {
  switch (kind) {
    case PromptKind::Message: return "message";
    case PromptKind::Question: return "question";
    case PromptKind::DisplaySize: return "display-size";
    case PromptKind::MissingFile: return "missing-file";
    case PromptKind::OpenFile: return "open-file";
    case PromptKind::SaveFile: return "save-file";
    case PromptKind::ChooseFolder: return "choose-folder";
  }
  return "unknown";
}

std::vector<FileFilterEntry> ParseFileFilter(const CString& filter) {
  std::vector<FileFilterEntry> entries;
  const std::string& s = filter.str();
  size_t pos = 0;
  auto next = [&](std::string& field) {
    // A position equal to the size still yields one last empty field; only a position beyond it
    // means the text is used up. For "A|*.a||" the fields are "A", "*.a" and then an empty
    // description, which ends the loop with one pair.
    if (pos > s.size()) return false;
    size_t bar = s.find('|', pos);
    if (bar == std::string::npos) bar = s.size();
    field = s.substr(pos, bar - pos);
    pos = bar + 1;
    return true;
  };
  std::string description, pattern;
  while (next(description) && !description.empty()) {
    // Cleared because the variable still holds the previous pair's pattern: in "A|*.a|B", B must
    // not inherit "*.a".
    if (!next(pattern)) pattern.clear();
    entries.push_back({CString(description), CString(pattern)});
  }
  return entries;
}

int AutomaticPrompts::AnswerFor(const MessageRequest& request) {
  // Tested before the buttons, because this question is a Yes/No box and would otherwise be
  // answered No, which makes ConfirmDisplaySize return false.
  if (request.kind == PromptKind::DisplaySize) return IDYES;
  switch (request.Buttons()) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;  // OK/Cancel, Yes/No/Cancel and the rest offer Cancel
  }
}

int AutomaticPrompts::MessageBox(const MessageRequest& request) {
  int answer = AnswerFor(request);
  if (request.logged) {
    // Error put the text on stderr unless the log holds it silently.
    if (!GetLogFile().IsEmpty() && !ErrorsShown()) std::fprintf(stderr, "%s\n", OneLine(request.text.str()).c_str());
    return answer;
  }
  // A Yes/No question with caption "App" and text "Retry?" is reported as "App: Retry? [question,
  // answered No]".
  Report(OneLine(request.caption.str() + ": " + request.text.str() + " [" + PromptKindName(request.kind) +
                 ", answered " + AnswerName(answer) + "]"));
  return answer;
}

FileDialogResult AutomaticPrompts::FileDialog(const FileDialogRequest& request) {
  CString title = request.title;
  // The substitute title serves the report only; the request itself is not changed.
  if (title.IsEmpty()) title = request.open ? "Open" : "Save As";
  Report(OneLine(title.str() + ": file name " + Quoted(request.fileName) + ", folder " +
                 Quoted(request.startFolder) + ", filter " + Quoted(request.filter) + " [" +
                 PromptKindName(request.kind) + ", answered Cancel]"));
  return FileDialogResult::Cancelled();
}

bool PromptsAreHeadless() {
  const char* flag = std::getenv("TALLOWMERE_NONINTERACTIVE");
  // Only the exact text "1" forces headless mode; with another value the display variables decide.
  if (flag && std::strcmp(flag, "1") == 0) return true;
  return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

void SetInteractivePromptService(PromptService* service) { g_interactive = service; }

PromptService& DefaultPromptService() {
  // Built on first use and kept until the program ends, so the returned reference stays valid
  // after the call.
  static AutomaticPrompts automatic;
  // Evaluated at each call, so installing or removing the interactive service takes effect with
  // the next prompt.
  if (g_interactive && !PromptsAreHeadless()) return *g_interactive;
  return automatic;
}

PromptService* SetPromptService(PromptService* service) {
  // The caller gets the old pointer back, null if there was none, so nested scopes can restore it
  // in reverse order.
  PromptService* previous = g_override;
  g_override = service;
  return previous;
}

PromptService& CurrentPromptService() { return g_override ? *g_override : DefaultPromptService(); }

int AppMessageBox(const CString& text, UINT captionId, UINT type) {
  MessageRequest request;
  // Only the button bits decide the kind, so an OK box with an icon is still a message.
  request.kind = (type & MB_TYPEMASK) == MB_OK ? PromptKind::Message : PromptKind::Question;
  request.caption = LoadStringId(captionId);
  request.text = text;
  request.type = type;
  return CurrentPromptService().MessageBox(request);
}

void ReportAndLog(const CString& text, UINT captionId) {
  // Logged before the prompt is shown; the logged flag below then keeps the automatic service from
  // writing a second entry. Kind and type stay at their defaults, an OK message, so the answer
  // carries no information and is dropped.
  Error(text);
  MessageRequest request;
  request.caption = LoadStringId(captionId);
  request.text = text;
  request.logged = true;
  CurrentPromptService().MessageBox(request);
}

int AppMessageBoxId(UINT textId, UINT captionId, UINT type) {
  return AppMessageBox(LoadStringId(textId), captionId, type);
}

void ReportBitmapError(int kind, const CString& text) {
  CString message;
  // The table's text is itself the format and receives one string argument, so that entry must not
  // ask for more than a single %s.
  if (kind == 0)
    message.Format(LoadStringId(ids::kInvalidBitmap), text.c_str());
  else if (kind == 1)
    message = text;
  else
    return;
  AppMessageBox(message, ids::kErrorCaption, MB_OK);
}

int AskDisplaySize() {
  MessageRequest request;
  request.kind = PromptKind::DisplaySize;
  request.caption = LoadStringId(ids::kAppTitle);
  request.text = "The display resolution should be at least 1024X768 to run the Tallowmere.  Would you like to continue?";
  request.type = MB_YESNO;
  return CurrentPromptService().MessageBox(request);
}

bool ConfirmDisplaySize(int width, int height) {
  // Both sides must reach the minimum: 1024 by 768 passes without a question, while 1280 by 720
  // asks because of its height.
  if (width >= kMinDisplayWidth && height >= kMinDisplayHeight) return true;
  return AskDisplaySize() == IDYES;
}

int AskMissingFile(const CString& kindName, const CString& path) {
  MessageRequest request;
  request.kind = PromptKind::MissingFile;
  request.caption = LoadStringId(ids::kAppTitle);
  request.text.Format(
      "Current object = %s. Unable to find %s.  Would you like to search for it?  Press 'cancel' to stop all "
      "searches",
      kindName.c_str(), path.c_str());
  request.type = MB_YESNOCANCEL;
  return CurrentPromptService().MessageBox(request);
}

namespace {
// Where the marker starts in a chosen path, after either separator: the
// dialog may hand the path back with "/" where the marker had "\\".
int MarkerPosition(const CString& path) {
  // Skips the marker's leading backslash, so that the search finds the text after either
  // separator.
  const char* bare = kChooseFolderMarker + 1;
  for (int from = 0;;) {
    int at = path.Find(bare, from);
    if (at < 0) return -1;
    // Returns the separator's position, so the cut removes it too: in "C:/data/CHOOSE A FOLDER,
    // NOT A FILE" the text is found at 8, the result is 7 and "C:/data" remains. A match without a
    // separator before it is part of some other name, and the search goes on one character later.
    if (at > 0 && (path[at - 1] == '\\' || path[at - 1] == '/')) return at - 1;
    from = at + 1;
  }
}
}  // namespace

bool ChooseFolder(CString& path, const char* extension) {
  FileDialogRequest request;
  request.kind = PromptKind::ChooseFolder;
  request.open = true;
  if (extension && *extension) {
    // The extension comes without a dot: "obj" gives "obj files (*.obj)|*.obj|".
    request.filter.Format("%s files (*.%s)|*.%s|", extension, extension, extension);
    request.defaultExt = extension;
  } else if (path.Find('.') < 0) {
    // Changes the caller's string before the dialog is shown, and the marked path then becomes the
    // initial file name.
    path += kChooseFolderMarker;
    request.filter = "Paths Only |*.pth|";
  }
  request.fileName = path;
  request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

  FileDialogResult result = CurrentPromptService().FileDialog(request);
  if (!result.ok || result.paths.empty()) return false;
  // The flags do not ask for multi-selection, so the first path is the choice.
  CString chosen = result.paths.front();
  int marker = MarkerPosition(chosen);
  // Without a marker the position is -1 and the chosen path is kept whole.
  if (marker >= 0) chosen = chosen.Left(marker);
  path = chosen;
  return true;
}
