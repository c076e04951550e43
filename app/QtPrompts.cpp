#include "app/QtPrompts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "editor/QtText.h"
#include "platform/win/Path.h"

namespace {

// The least width of a file dialog, in pixels: the names, sizes, kinds and
// dates of its detail view side by side.
constexpr int kFileDialogWidth = 800;

struct ButtonSet {
  UINT type;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton escape;  // NoButton: the box cannot be closed but by a button
};

constexpr ButtonSet kButtonSets[] = {
    {MB_OK, QMessageBox::Ok, QMessageBox::Ok},
    {MB_OKCANCEL, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
    {MB_YESNOCANCEL, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
    // Windows offers no way to close a Yes/No box but its buttons; Qt closes
    // it with No, the only answer that refuses.
    {MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
};

const ButtonSet& ButtonsFor(UINT type) {
  for (const ButtonSet& set : kButtonSets)
    if (set.type == (type & MB_TYPEMASK)) return set;
  return kButtonSets[0];
}

QMessageBox::Icon IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int WindowsId(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}

// The first button is the default one, as on Windows.
QMessageBox::StandardButton FirstButton(QMessageBox::StandardButtons buttons) {
  for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
    if (buttons & b) return b;
  return QMessageBox::Ok;
}

QString StripParenthesisedTail(const QString& description) {
  QString d = description.trimmed();
  if (d.endsWith(')')) {
    qsizetype open = d.lastIndexOf('(');
    if (open >= 0) return d.left(open).trimmed();
  }
  return d;
}

}  // namespace

QStringList ToQtNameFilters(const CString& filter) {
  QStringList result;
  for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
    QStringList patterns;
    for (const QString& p : ToQString(entry.pattern).split(';', Qt::SkipEmptyParts)) {
      QString glob = p.trimmed();
      // Windows matches "*.*" against every name, also those without a dot.
      if (glob == "*.*") glob = "*";
      if (!glob.isEmpty()) patterns << glob;
    }
    if (patterns.isEmpty()) patterns << "*";
    QString name = StripParenthesisedTail(ToQString(entry.description));
    result << (name.isEmpty() ? QString() : name + " ") + "(" + patterns.join(' ') + ")";
  }
  return result;
}

QString ToQtDefaultSuffix(const CString& defaultExt) {
  QString ext = ToQString(defaultExt).trimmed();
  while (ext.startsWith('*') || ext.startsWith('.')) ext.remove(0, 1);
  if (ext.contains('*') || ext.contains('?')) return QString();
  return ext;
}

QWidget* QtPrompts::OwnerFor(void* requested) const {
  if (requested) return static_cast<QWidget*>(requested);
  return m_owner.data();
}

void QtPrompts::SetUpMessageBox(QMessageBox& box, const MessageRequest& request) {
  const ButtonSet& set = ButtonsFor(request.type);
  box.setWindowTitle(ToQString(request.caption));
  // Paths in the program's texts may carry "\\"; a person here reads "/".
  box.setText(ToDisplayPath(request.text));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(IconFor(request.type));
  box.setStandardButtons(set.buttons);
  box.setDefaultButton(FirstButton(set.buttons));
  box.setEscapeButton(box.button(set.escape));
  // A Windows box is as wide as its caption; Qt sizes a box by its text, so
  // the caption of a short message ("Done") would be cut in the title bar.
  // Room is kept for the title bar's icon and buttons too.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int room = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + room;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
}

int QtPrompts::ResultOf(const QMessageBox& box) {
  QAbstractButton* clicked = box.clickedButton();
  if (!clicked) return IDOK;
  return WindowsId(box.standardButton(clicked));
}

int QtPrompts::MessageBox(const MessageRequest& request) {
  QMessageBox box(OwnerFor(request.owner));
  SetUpMessageBox(box, request);
  box.exec();
  int result = ResultOf(box);
  // A box whose escape button was not pressed answers with it all the same.
  if (!box.clickedButton()) result = WindowsId(ButtonsFor(request.type).escape);
  return result;
}

void QtPrompts::SetUpFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  QString title = ToQString(request.title);
  if (title.isEmpty()) title = request.open ? QStringLiteral("Open") : QStringLiteral("Save As");
  dialog.setWindowTitle(title);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (request.open && request.MultiSelect())
    dialog.setFileMode(QFileDialog::ExistingFiles);
  else if (request.open && request.FileMustExist())
    dialog.setFileMode(QFileDialog::ExistingFile);
  else
    dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, request.open || !request.OverwritePrompt());

  // The detail view's columns take the width of what they show once a folder
  // is read (Qt's fixed widths cut sizes and dates: "104...KiB"), in a dialog
  // wide enough for all four.
  dialog.resize(std::max(dialog.sizeHint().width(), kFileDialogWidth), dialog.sizeHint().height());
  if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
    if (auto* model = qobject_cast<QFileSystemModel*>(tree->model()))
      QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, [tree] {
        for (int column = 1; column < tree->header()->count(); ++column) tree->resizeColumnToContents(column);
      });

  QStringList filters = ToQtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(ToQtDefaultSuffix(request.defaultExt));

  if (!request.startFolder.IsEmpty()) {
    QString folder = PathToQString(CString(tpath::Resolve(request.startFolder.view())));
    QFileInfo info(folder);
    // A start "folder" that names a file starts in the file's folder.
    dialog.setDirectory(info.isDir() ? folder : info.absolutePath());
  }
  if (!request.fileName.IsEmpty()) {
    std::string name = request.fileName.str();
    std::string folder = tpath::FolderOf(name);
    // As on Windows, a folder in the initial name wins over the start folder.
    if (!folder.empty()) dialog.setDirectory(PathToQString(CString(tpath::Resolve(folder))));
    dialog.selectFile(PathToQString(CString(tpath::NameOf(name))));
  }
}

std::unique_ptr<QFileDialog> QtPrompts::MakeFileDialog(const FileDialogRequest& request, QWidget* owner) {
  const bool chooser = request.kind == PromptKind::ChooseFolder &&
                       ToQString(CString(tpath::NameOf(request.fileName.str()))) == FolderChooserDialog::Placeholder();
  std::unique_ptr<QFileDialog> dialog =
      chooser ? std::make_unique<FolderChooserDialog>(owner) : std::make_unique<QFileDialog>(owner);
  SetUpFileDialog(*dialog, request);
  return dialog;
}

QStringList QtPrompts::ChosenPaths(QFileDialog& dialog) {
  if (auto* chooser = qobject_cast<FolderChooserDialog*>(&dialog)) return chooser->Chosen();
  return dialog.selectedFiles();
}

FileDialogResult QtPrompts::FileDialog(const FileDialogRequest& request) {
  std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request, OwnerFor(request.owner));
  if (dialog->exec() != QDialog::Accepted) return FileDialogResult::Cancelled();
  std::vector<CString> paths;
  for (const QString& file : ChosenPaths(*dialog)) paths.push_back(PathFromQString(file));
  if (paths.empty()) return FileDialogResult::Cancelled();
  return FileDialogResult::Chosen(std::move(paths));
}

FolderChooserDialog::FolderChooserDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  connect(this, &QFileDialog::directoryEntered, this, [this] {
    if (Name().isEmpty()) RestorePlaceholder();
  });
}

void FolderChooserDialog::showEvent(QShowEvent* event) {
  // Qt's dialog disables Open while the name is empty; here that answers the
  // folder. The button is the one of the dialog as it is set up by now.
  if (auto* buttons = findChild<QDialogButtonBox*>())
    if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) {
      open->installEventFilter(this);
      if (NameAnswersTheFolder()) open->setEnabled(true);
    }
  QFileDialog::showEvent(event);
}

QString FolderChooserDialog::Placeholder() { return QString::fromLatin1(kChooseFolderMarker + 1); }

QString FolderChooserDialog::Name() const {
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  return edit ? edit->text().trimmed() : QString();
}

bool FolderChooserDialog::NameAnswersTheFolder() const {
  const QString name = Name();
  return name.isEmpty() || name.compare(Placeholder(), Qt::CaseInsensitive) == 0;
}

void FolderChooserDialog::RestorePlaceholder() {
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) return;
  edit->setText(Placeholder());
  // The names offered for what was typed belong to the folder left.
  if (QCompleter* completer = edit->completer(); completer && completer->popup()) completer->popup()->hide();
}

QStringList FolderChooserDialog::Chosen() {
  if (!m_folder.isEmpty()) return {m_folder};
  return selectedFiles();
}

void FolderChooserDialog::accept() {
  m_folder.clear();
  if (NameAnswersTheFolder()) {
    m_folder = directory().absolutePath();
    QDialog::accept();
    return;
  }
  const QFileInfo named(directory(), Name());
  if (named.isDir()) {
    // Into the folder named, ready to be chosen there.
    setDirectory(named.absoluteFilePath());
    RestorePlaceholder();
    return;
  }
  QFileDialog::accept();
}

bool FolderChooserDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && !button->isEnabled() && NameAnswersTheFolder()) button->setEnabled(true);
  }
  return QFileDialog::eventFilter(watched, event);
}
