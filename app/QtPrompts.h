// The prompt service of the interactive editor: message boxes and file
// dialogs as Qt dialogs over the main window.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "platform/ui/Prompt.h"

class QMessageBox;

class QtPrompts : public PromptService {
public:
  // owner: the window that owns the boxes (the main frame); null for
  // ownerless boxes until SetOwner names one.
  explicit QtPrompts(QWidget* owner = nullptr) : m_owner(owner) {}

  void SetOwner(QWidget* owner) { m_owner = owner; }
  QWidget* Owner() const { return m_owner; }

  // A modal box with the request's caption, text, buttons and icon; the
  // Windows id of the button pressed. Closing a box with a Cancel button
  // answers IDCANCEL; a Yes/No box closes only with No; an OK box with OK.
  int MessageBox(const MessageRequest& request) override;
  // A modal non-native file dialog set up from the request; the chosen paths,
  // or Cancelled.
  FileDialogResult FileDialog(const FileDialogRequest& request) override;

  // The box and the dialog a request makes, set up but not shown; the two
  // operations above show them. Exposed so that their set-up can be checked.
  static void SetUpMessageBox(QMessageBox& box, const MessageRequest& request);
  static void SetUpFileDialog(QFileDialog& dialog, const FileDialogRequest& request);
  // The dialog of a file request, set up but not shown: the folder chooser
  // (FolderChooserDialog) for a request of ChooseFolder whose initial name is
  // the chooser's placeholder, a plain file dialog for any other.
  static std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, QWidget* owner);
  // The paths that a dialog of MakeFileDialog was accepted with.
  static QStringList ChosenPaths(QFileDialog& dialog);
  // The Windows id of a button of a box set up by SetUpMessageBox; IDOK for
  // anything else.
  static int ResultOf(const QMessageBox& box);

private:
  QWidget* OwnerFor(void* requested) const;

  QPointer<QWidget> m_owner;
};

// The folder chooser: the open dialog with the placeholder name "CHOOSE A
// FOLDER, NOT A FILE". Open with that name, or with no name at all, answers
// the folder being shown; a folder's name moves into that folder and brings
// the placeholder back; any other name is a file in the folder shown, as in
// any open dialog.
class FolderChooserDialog : public QFileDialog {
  Q_OBJECT
public:
  explicit FolderChooserDialog(QWidget* parent = nullptr);

  // The name shown in the file-name field to say what to do.
  static QString Placeholder();
  // The folder chosen, or the file dialog's own choice.
  QStringList Chosen();

  void accept() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  QString Name() const;
  bool NameAnswersTheFolder() const;
  void RestorePlaceholder();

  QString m_folder;
};

// Qt name filters for a Windows filter: "A|*.x;*.y|All|*.*||" gives
// "A (*.x *.y)" and "All (*)". A description that already ends with its
// patterns in parentheses keeps them once; "*.*" matches every file.
QStringList ToQtNameFilters(const CString& filter);

// The default suffix of a default extension as callers give it ("ini",
// ".ini", "*.tga"): "ini", "tga"; "" for none or a wildcard.
QString ToQtDefaultSuffix(const CString& defaultExt);
