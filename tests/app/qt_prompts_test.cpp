/*
 * Checks how requests in Windows terms become Qt dialogs, and how what the user does in them
 * becomes Windows answers again. Some tests only set up a box or file dialog and read its
 * properties; others run it modally, with a ModalDriver acting inside the dialog's loop. The
 * driver must be created before the blocking call, and it has to end the dialog or the call does
 * not return. The last group runs the folder chooser from ChooseFolder down to the path it hands
 * back.
 */
#include "app/QtPrompts.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QHeaderView>
#include <functional>

#include "editor/QtText.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteText;
using ui_testing::ModalDriver;

class QtPromptsTest : public ::testing::Test {
protected:
  // Qt needs its application object before any widget is made, so it is brought up ahead of each
  // test body.
  void SetUp() override { ui_testing::App(); }
};

MessageRequest Request(UINT type, const char* text = "Go on?", const char* caption = "Tallowmere") {
  MessageRequest r;
  // The mask drops the icon bits and leaves the button set. MB_OK | MB_ICONERROR is therefore
  // still a Message, while MB_YESNO with or without an icon is a Question.
  r.kind = (type & MB_TYPEMASK) == MB_OK ? PromptKind::Message : PromptKind::Question;
  r.caption = caption;
  r.text = text;
  r.type = type;
  return r;
}

// How the person answers a box.
enum class Act { Ok, Yes, No, Cancel, Close, Escape };

// A box has only the buttons it was set up with, and button() gives null for the others. An act
// must therefore be paired with a type that shows its button.
void Perform(QMessageBox* box, Act act) {
  switch (act) {
    case Act::Ok: box->button(QMessageBox::Ok)->click(); break;
    case Act::Yes: box->button(QMessageBox::Yes)->click(); break;
    case Act::No: box->button(QMessageBox::No)->click(); break;
    case Act::Cancel: box->button(QMessageBox::Cancel)->click(); break;
    case Act::Close: box->close(); break;
    case Act::Escape: {
      // The key is sent straight to the box and handled before sendEvent returns, so the test does
      // not depend on which window has the keyboard focus.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
      break;
    }
  }
}

struct BoxCase {
  UINT type;
  Act act;
  int expected;
  QMessageBox::StandardButtons buttons;
};

TEST_F(QtPromptsTest, MessageBoxAnswersTheWindowsIdOfWhatWasPressed) {
  const QMessageBox::StandardButtons ok = QMessageBox::Ok;
  const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
  const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
  const QMessageBox::StandardButtons yesNoCancel = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  // Closing a box must still give an answer that its type allows: IDOK with a single OK button,
  // IDNO for Yes and No, and IDCANCEL wherever Cancel is shown.
  const BoxCase cases[] = {
      {MB_OK, Act::Ok, IDOK, ok},
      {MB_OK, Act::Close, IDOK, ok},
      {MB_OKCANCEL, Act::Ok, IDOK, okCancel},
      {MB_OKCANCEL, Act::Close, IDCANCEL, okCancel},
      {MB_YESNO, Act::Yes, IDYES, yesNo},
      {MB_YESNO, Act::No, IDNO, yesNo},
      {MB_YESNO, Act::Close, IDNO, yesNo},
      {MB_YESNOCANCEL, Act::Yes, IDYES, yesNoCancel},
      {MB_YESNOCANCEL, Act::No, IDNO, yesNoCancel},
      {MB_YESNOCANCEL, Act::Cancel, IDCANCEL, yesNoCancel},
      {MB_YESNOCANCEL, Act::Close, IDCANCEL, yesNoCancel},
      {MB_YESNOCANCEL, Act::Escape, IDCANCEL, yesNoCancel},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " act " << static_cast<int>(c.act));
    QtPrompts prompts;
    // Filled inside the driver because the box belongs to the blocking call and cannot be read
    // once that returns. It starts with no buttons, so a driver that never ran also fails the
    // comparison.
    QMessageBox::StandardButtons shown;
    ModalDriver driver([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // Inside the lambda a failed ASSERT leaves only the lambda, and the test body goes on.
      ASSERT_NE(box, nullptr);
      shown = box->standardButtons();
      Perform(box, c.act);
      if (box->isVisible()) box->done(0);  // never leave the loop waiting
    });
    EXPECT_EQ(prompts.MessageBox(Request(c.type)), c.expected);
    EXPECT_EQ(shown, c.buttons);
  }
}

struct IconCase {
  UINT type;
  QMessageBox::Icon icon;
};

TEST_F(QtPromptsTest, BoxShowsCaptionTextAndIconOfTheRequest) {
  const IconCase cases[] = {
      {MB_OK, QMessageBox::NoIcon},
      {MB_OK | MB_ICONERROR, QMessageBox::Critical},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, QMessageBox::Warning},
      {MB_OK | MB_ICONINFORMATION, QMessageBox::Information},
  };
  for (const IconCase& c : cases) {
    QMessageBox box;
    // The tags in the text check that it is shown as written. With Qt's automatic format, text
    // that looks like markup could be drawn as bold instead.
    QtPrompts::SetUpMessageBox(box, Request(c.type, "Unable to find a.tga.  <b>x</b>", "Warning"));
    EXPECT_EQ(box.windowTitle(), "Warning");
    EXPECT_EQ(box.text(), "Unable to find a.tga.  <b>x</b>");
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    EXPECT_EQ(box.icon(), c.icon) << c.type;
  }
}

// The program keeps its paths with "\\" where it stores them so; the
// person reads them with "/", the questions about missing files included.
TEST_F(QtPromptsTest, PathsInABoxAreShownWithSlashes) {
  QMessageBox box;
  MessageRequest request = Request(MB_YESNOCANCEL, "Current object = Textures. Unable to find \\home\\me\\grass.tga.");
  // Request would have made this a Question because of its buttons. The kind is replaced so that
  // the slashes are checked for missing-file prompts.
  request.kind = PromptKind::MissingFile;
  QtPrompts::SetUpMessageBox(box, request);
  EXPECT_EQ(box.text(), "Current object = Textures. Unable to find /home/me/grass.tga.");
}

// As on Windows, a box is at least as wide as its caption with the title
// bar's buttons, so a short text ("Done") does not cut the caption.
TEST_F(QtPromptsTest, ABoxIsWideEnoughForItsCaption) {
  // Measures the size hint of a box that is never shown, with the same short text each time, so
  // only the caption can change the result.
  auto width = [](const char* caption) {
    QMessageBox box;
    QtPrompts::SetUpMessageBox(box, Request(MB_OK, "Done", caption));
    return box.sizeHint().width();
  };
  const QString longCaption = "Tallowmere, the course compiler of a golf game";
  EXPECT_GT(width("Tallowmere"), QMessageBox().fontMetrics().horizontalAdvance("Tallowmere"));
  EXPECT_GT(width(longCaption.toLatin1().constData()), QMessageBox().fontMetrics().horizontalAdvance(longCaption));
  // Compares the two boxes with each other, which a fixed minimum width large enough for both
  // captions would not pass.
  EXPECT_GT(width(longCaption.toLatin1().constData()), width("Tallowmere"));
}

TEST_F(QtPromptsTest, FirstButtonIsTheDefault) {
  QMessageBox box;
  QtPrompts::SetUpMessageBox(box, Request(MB_YESNOCANCEL));
  // Yes is the first button of this type, and Enter presses the default one.
  EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
}

TEST_F(QtPromptsTest, BoxIsOwnedByTheMainWindowOrTheRequestedOwner) {
  QMainWindow main;
  QWidget other;
  QtPrompts prompts(&main);
  // Takes the parent while the box is open. The same variable serves three cases in order: the
  // main window when the request names no owner, the owner when it names one, and null when there
  // is neither.
  QWidget* parent = nullptr;
  {
    ModalDriver driver([&](QWidget* w) {
      parent = w->parentWidget();
      qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    prompts.MessageBox(Request(MB_OK));
  }
  EXPECT_EQ(parent, &main);

  MessageRequest owned = Request(MB_OK);
  // The request's own owner must win although these prompts were built with a main window.
  owned.owner = &other;
  {
    ModalDriver driver([&](QWidget* w) {
      parent = w->parentWidget();
      qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    prompts.MessageBox(owned);
  }
  EXPECT_EQ(parent, &other);

  QtPrompts ownerless;
  {
    ModalDriver driver([&](QWidget* w) {
      parent = w->parentWidget();
      qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    ownerless.MessageBox(Request(MB_OK));
  }
  // The variable still held &other from the case before, so null here can only come from the third
  // box.
  EXPECT_EQ(parent, nullptr);
}

TEST_F(QtPromptsTest, InstalledServiceShowsTheProgramsBoxesWhenADisplayExists) {
  ScopedEnv display("DISPLAY", ":0");
  ScopedEnv interactive("TALLOWMERE_NONINTERACTIVE", nullptr);
  QtPrompts prompts;
  // The installed service is a local object, so it has to be taken out again before the function
  // ends. That is done ahead of the last checks.
  SetInteractivePromptService(&prompts);
  QString title, text;
  {
    ModalDriver driver([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      title = box->windowTitle();
      text = box->text();
      box->button(QMessageBox::No)->click();
    });
    // Goes through the general message function instead of calling the prompts directly, which
    // proves that the installed service is the one that answers.
    EXPECT_EQ(AppMessageBox("Save changes?", ids::kWarningCaption, MB_YESNOCANCEL), IDNO);
  }
  SetInteractivePromptService(nullptr);
  EXPECT_EQ(title, "Warning");
  EXPECT_EQ(text, "Save changes?");
}

struct FilterCase {
  const char* filter;
  QStringList expected;
};

TEST_F(QtPromptsTest, WindowsFiltersBecomeQtNameFilters) {
  // A Windows filter is a row of label and pattern pairs split by "|". "Images|*.tga;*.bmp|"
  // becomes "Images (*.tga *.bmp)", with spaces for semicolons, and a pattern already named in the
  // label is not repeated. "*.*" turns into "*", since in Qt it would match only names with a dot.
  // A label without a pattern also gets "*", and empty pairs give no filter.
  const FilterCase cases[] = {
      {"X Files (*.x)|*.x|All Files (*.*)|*.*||", {"X Files (*.x)", "All Files (*)"}},
      {"TGA Files (*.tga)|*.tga|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||",
       {"TGA Files (*.tga)", "BMP Files (*.bmp)", "All Files (*)"}},
      {"Library Files (*.QZB)|*.QZB|All Files (*.*)|*.*||", {"Library Files (*.QZB)", "All Files (*)"}},
      {"Images|*.tga;*.bmp|", {"Images (*.tga *.bmp)"}},
      {"A|*.x; *.y||", {"A (*.x *.y)"}},
      {"Paths Only |*.pth|", {"Paths Only (*.pth)"}},
      {"ini files (*.ini)|*.ini|", {"ini files (*.ini)"}},
      {"Temporary Library Files (*.tlb)|*.tlb|Log Files (*.log)|*.log|All Files (*.*)|*.*||",
       {"Temporary Library Files (*.tlb)", "Log Files (*.log)", "All Files (*)"}},
      {"Anything|", {"Anything (*)"}},
      {"", {}},
      {"||", {}},
  };
  for (const FilterCase& c : cases) EXPECT_EQ(ToQtNameFilters(c.filter), c.expected) << c.filter;
}

TEST_F(QtPromptsTest, DefaultExtensionsBecomeSuffixes) {
  // Leading "*." or "." is dropped and the case is kept, so "*.tga" gives "tga" and "QZB" stays as
  // it is. A wildcard names no single extension and gives an empty suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"ini", "ini"}, {".log", "log"}, {"*.tga", "tga"}, {"QZB", "QZB"}, {"", ""}, {"*.*", ""}, {"*", ""},
  };
  for (const auto& [ext, suffix] : cases) EXPECT_EQ(ToQtDefaultSuffix(ext), QString(suffix)) << ext;
}

TEST_F(QtPromptsTest, FileDialogIsSetUpFromTheRequest) {
  TempDir dir;
  // Both folders must really exist: canonicalPath gives an empty string for a missing one, and two
  // empty strings would compare as equal.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("start"))));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("named"))));

  struct Case {
    bool open;
    DWORD flags;
    const char* title;
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode accept;
    bool confirmOverwrite;
    const char* shownTitle;
  };
  // The mode follows the flags: one existing file, several existing files, or any name if the file
  // need not exist. Overwriting is confirmed only when saving with OFN_OVERWRITEPROMPT; the third
  // case sets that flag on an open dialog and expects no confirmation. An empty title falls back
  // to "Open" or "Save As".
  const Case cases[] = {
      {true, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "", QFileDialog::ExistingFile, QFileDialog::AcceptOpen, false,
       "Open"},
      {true, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "", QFileDialog::ExistingFiles, QFileDialog::AcceptOpen,
       false, "Open"},
      {true, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Pick", QFileDialog::AnyFile, QFileDialog::AcceptOpen, false,
       "Pick"},
      {false, OFN_OVERWRITEPROMPT, "", QFileDialog::AnyFile, QFileDialog::AcceptSave, true, "Save As"},
      {false, OFN_HIDEREADONLY, "", QFileDialog::AnyFile, QFileDialog::AcceptSave, false, "Save As"},
  };
  for (const Case& c : cases) {
    FileDialogRequest request;
    request.open = c.open;
    request.flags = c.flags;
    request.title = c.title;
    request.filter = "OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||";
    request.defaultExt = "*.tga";
    request.startFolder = dir.file("start").c_str();
    QFileDialog dialog;
    QtPrompts::SetUpFileDialog(dialog, request);
    // Qt's own dialog is required because these tests reach its inner widgets by name, and a
    // native dialog has none of them.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.fileMode(), c.mode);
    EXPECT_EQ(dialog.acceptMode(), c.accept);
    // Qt's option is the negative one, so it is inverted before the comparison.
    EXPECT_EQ(!dialog.testOption(QFileDialog::DontConfirmOverwrite), c.confirmOverwrite);
    EXPECT_EQ(dialog.windowTitle(), c.shownTitle);
    EXPECT_EQ(dialog.nameFilters(), QStringList({"OBJ Files (*.obj)", "All Files (*)"}));
    EXPECT_EQ(dialog.defaultSuffix(), "tga");
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link and so be spelled in two ways.
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(QString::fromStdString(dir.file("start"))).canonicalPath());
  }

  // A folder in the initial file name wins over the start folder.
  FileDialogRequest named;
  named.startFolder = dir.file("start").c_str();
  // The name holds a folder and a file: the folder part must replace "start", and only "grass.tga"
  // may be left in the name field.
  named.fileName = (dir.file("named") + "/grass.tga").c_str();
  QFileDialog dialog;
  QtPrompts::SetUpFileDialog(dialog, named);
  EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(QString::fromStdString(dir.file("named"))).canonicalPath());
  EXPECT_EQ(dialog.findChild<QLineEdit*>("fileNameEdit")->text(), "grass.tga");
}

// Once a folder is read, the detail view's size, kind and date columns are
// as wide as what they show, in a dialog wide enough for them.
TEST_F(QtPromptsTest, TheDetailViewShowsWholeSizesAndDates) {
  TempDir dir;
  WriteText(dir.file("Tallowmere Example Course.QZK"), std::string(106877, 'x'));  // 104.37 KiB
  FileDialogRequest request;
  request.open = true;
  request.filter = "Course files (*.qzk)|*.qzk|";
  request.startFolder = dir.path().c_str();
  QFileDialog dialog;
  // A font larger than the one Qt measured its fixed column widths with.
  QFont large = dialog.font();
  large.setPointSizeF(large.pointSizeF() * 1.5);
  dialog.setFont(large);
  QtPrompts::SetUpFileDialog(dialog, request);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  // The name is the one Qt gives the detail view inside its own file dialog.
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(tree, nullptr);
  QElapsedTimer waited;
  waited.start();
  // Qt reads the folder on another thread, so the row arrives some time after show. The loop keeps
  // events moving for up to five seconds, and the ASSERT after it reports a folder that never
  // filled.
  while (tree->model()->rowCount(tree->rootIndex()) == 0 && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(tree->model()->rowCount(tree->rootIndex()), 1);
  // One more pass delivers whatever the arrival of the row has queued, before the widths are
  // measured.
  QCoreApplication::processEvents();
  QStyleOptionViewItem option;
  // Takes the font from the view itself, so that the size hints are worked out with the enlarged
  // font and not the default one.
  option.initFrom(tree->viewport());
  // Column 0 holds the file name and is left out; columns 1 to 3 are the size, kind and date. Each
  // must be at least as wide as its own cell asks for.
  for (int column = 1; column < 4; ++column) {
    const QModelIndex cell = tree->model()->index(0, column, tree->rootIndex());
    EXPECT_GE(tree->header()->sectionSize(column), tree->itemDelegateForIndex(cell)->sizeHint(option, cell).width())
        << cell.data().toString().toStdString();
  }
  EXPECT_GE(dialog.width(), 800);
}

TEST_F(QtPromptsTest, FileDialogAnswersTheChosenPathsOrCancelled) {
  TempDir dir;
  WriteText(dir.file("a.tga"), "a");
  WriteText(dir.file("b.tga"), "b");
  QtPrompts prompts;
  FileDialogRequest request;
  request.startFolder = dir.path().c_str();
  request.filter = "TGA Files (*.tga)|*.tga||";
  request.flags = OFN_FILEMUSTEXIST;

  FileDialogResult chosen;
  {
    ModalDriver driver([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      dialog->selectFile(QString::fromStdString(dir.file("b.tga")));
      // QFileDialog keeps accept protected, so it is called by name as a slot, which ends the
      // dialog as the Open button would.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    chosen = prompts.FileDialog(request);
  }
  ASSERT_TRUE(chosen.ok);
  ASSERT_EQ(chosen.paths.size(), 1u);
  EXPECT_EQ(QFileInfo(PathToQString(chosen.paths[0])).canonicalFilePath(),
            QFileInfo(QString::fromStdString(dir.file("b.tga"))).canonicalFilePath());

  // Added to the flags already set, so the files still have to exist while several may be chosen.
  request.flags |= OFN_ALLOWMULTISELECT;
  {
    ModalDriver driver([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      // Quoted names divided by a space are the form in which Qt's dialog reads several files from
      // one line. The paths must come back in the order typed.
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.tga\" \"b.tga\"");
      QMetaObject::invokeMethod(dialog, "accept");
    });
    chosen = prompts.FileDialog(request);
  }
  ASSERT_TRUE(chosen.ok);
  ASSERT_EQ(chosen.paths.size(), 2u);
  EXPECT_EQ(QFileInfo(PathToQString(chosen.paths[0])).fileName(), "a.tga");
  EXPECT_EQ(QFileInfo(PathToQString(chosen.paths[1])).fileName(), "b.tga");

  {
    // The same result variable held two paths before, so the empty list also shows that a
    // cancelled dialog hands over nothing from the last run.
    ModalDriver driver([&](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
    chosen = prompts.FileDialog(request);
  }
  EXPECT_FALSE(chosen.ok);
  EXPECT_TRUE(chosen.paths.empty());
}

}  // namespace

namespace {

// The folder chooser as the user meets it: the open dialog with the
// placeholder name, driven as a person would drive it.
class FolderChooserTest : public QtPromptsTest {
protected:
  // Making the inner folder also makes "galleries" above it. The space in "course one" checks that
  // a typed folder name is taken whole.
  FolderChooserTest() {
    QDir().mkpath(QString::fromStdString(dir.file("galleries/course one")));
  }
  // ChooseFolder from the path, the dialog acted on by the steps.
  bool Choose(CString& path, const std::function<void(FolderChooserDialog&)>& steps) {
    QtPrompts prompts;
    // Puts these prompts in charge for the length of this function, so that ChooseFolder comes to
    // them.
    ScopedPromptService scope(prompts);
    bool opened = false;
    ModalDriver driver([&](QWidget* w) {
      auto* chooser = qobject_cast<FolderChooserDialog*>(w);
      opened = chooser != nullptr;
      if (chooser) steps(*chooser);
      // If the steps leave the dialog open, it is rejected here so that the loop ends. Steps that
      // never press a finishing button therefore make Choose return false. The cast to QDialog
      // also ends a dialog of the wrong kind, which the opened check then reports.
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    });
    const bool chosen = ChooseFolder(path, nullptr);
    EXPECT_TRUE(opened);
    return chosen;
  }
  static QLineEdit* NameOf(QFileDialog& d) { return d.findChild<QLineEdit*>("fileNameEdit"); }
  static QPushButton* OpenOf(QFileDialog& d) {
    return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  }
  // Both this and Folder resolve links and give an empty string for a missing path, so a chosen
  // path can be compared with an expected one however it was spelled.
  static QString Canonical(const CString& path) { return QFileInfo(PathToQString(path)).canonicalFilePath(); }
  QString Folder(const std::string& name) { return QFileInfo(QString::fromStdString(dir.file(name))).canonicalFilePath(); }

  TempDir dir;
};

TEST_F(FolderChooserTest, OpenWithThePlaceholderAnswersTheFolderShown) {
  CString path(dir.file("galleries").c_str());
  EXPECT_TRUE(Choose(path, [](FolderChooserDialog& d) {
    EXPECT_EQ(NameOf(d)->text(), "CHOOSE A FOLDER, NOT A FILE");
    EXPECT_TRUE(OpenOf(d)->isEnabled());
    // The placeholder is no real file. Pressing Open with it still in the field has to mean the
    // folder on show.
    OpenOf(d)->click();
  }));
  EXPECT_EQ(Canonical(path), Folder("galleries"));
}

TEST_F(FolderChooserTest, AFolderNamedMovesIntoItAndThePlaceholderComesBack) {
  CString path(dir.file("galleries").c_str());
  EXPECT_TRUE(Choose(path, [](FolderChooserDialog& d) {
    NameOf(d)->setText("course one");
    // The first press only enters "course one" and the second one chooses it. If the first press
    // ended the dialog, the user could not look inside before deciding.
    OpenOf(d)->click();
    EXPECT_TRUE(d.isVisible());  // moved, not chosen yet
    EXPECT_EQ(NameOf(d)->text(), "CHOOSE A FOLDER, NOT A FILE");
    OpenOf(d)->click();
  }));
  // Without a trailing separator, and not the folder's name twice.
  EXPECT_EQ(Canonical(path), Folder("galleries/course one"));
  // Callers get the bare folder path, so what they append must bring its own separator.
  EXPECT_FALSE(path.str().ends_with("/"));
}

TEST_F(FolderChooserTest, AnEmptyNameStillOpensTheFolderShown) {
  CString path(dir.file("galleries").c_str());
  EXPECT_TRUE(Choose(path, [&](FolderChooserDialog& d) {
    d.setDirectory(QString::fromStdString(dir.file("galleries/course one")));
    NameOf(d)->clear();
    // Gives the dialog the chance to react to the cleared name before the button is checked, as it
    // would between two actions of a user.
    QApplication::processEvents();
    EXPECT_TRUE(OpenOf(d)->isEnabled());
    OpenOf(d)->click();
  }));
  EXPECT_EQ(Canonical(path), Folder("galleries/course one"));
}

TEST_F(FolderChooserTest, EnteringAFolderPutsThePlaceholderIntoAnEmptyName) {
  CString path(dir.file("galleries").c_str());
  EXPECT_FALSE(Choose(path, [&](FolderChooserDialog& d) {
    NameOf(d)->clear();
    // The signal is sent by hand, so only the reaction to entering a folder is tested and no real
    // move is needed. The steps finish with the dialog open, and Choose cancels it.
    emit d.directoryEntered(QString::fromStdString(dir.file("galleries")));
    EXPECT_EQ(NameOf(d)->text(), "CHOOSE A FOLDER, NOT A FILE");
  }));
  // Cancel keeps the path with the placeholder, as the chooser always did.
  EXPECT_EQ(path, CString(dir.file("galleries").c_str()) + kChooseFolderMarker);
}

TEST_F(FolderChooserTest, AnyOtherNameIsAFileInTheFolderShown) {
  CString path(dir.file("galleries").c_str());
  EXPECT_TRUE(Choose(path, [](FolderChooserDialog& d) {
    // No such file exists in the folder, and the name is accepted all the same; the answer is then
    // the folder shown joined with that name.
    NameOf(d)->setText("links.pth");
    OpenOf(d)->click();
  }));
  EXPECT_EQ(QFileInfo(PathToQString(path)).fileName(), "links.pth");
  EXPECT_EQ(QFileInfo(PathToQString(path)).dir().canonicalPath(), Folder("galleries"));
}

TEST_F(FolderChooserTest, OnlyTheFolderRequestGetsTheChooser) {
  FileDialogRequest request;
  request.kind = PromptKind::ChooseFolder;
  request.fileName = "C:\\gallery.pth";  // a path with a "." chooses a file
  // The dialog belongs to the temporary returned by MakeFileDialog and is gone when the statement
  // ends, so the pointer may only be compared with null here.
  EXPECT_EQ(qobject_cast<FolderChooserDialog*>(QtPrompts::MakeFileDialog(request, nullptr).get()), nullptr);
  request.fileName = CString("C:\\courses") + kChooseFolderMarker;
  EXPECT_NE(qobject_cast<FolderChooserDialog*>(QtPrompts::MakeFileDialog(request, nullptr).get()), nullptr);
  // The file name still carries the placeholder, so this shows that the marker alone is not
  // enough: the kind of request must be ChooseFolder as well.
  request.kind = PromptKind::OpenFile;
  EXPECT_EQ(qobject_cast<FolderChooserDialog*>(QtPrompts::MakeFileDialog(request, nullptr).get()), nullptr);
}

}  // namespace
