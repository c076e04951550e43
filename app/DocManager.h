// The documents of the interactive editor: the templates, File New, File
// Open, opening a path (activating a document already open), and closing
// everything at the end.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc/Document.h"

class CMDIChildWnd;
class QListWidget;
class QMdiArea;

// A template of the MDI shell: the document class and how the frame around a
// document's view is made.
class CMultiDocTemplate : public CDocTemplate {
public:
  // Builds the frame for a document with the document's view inside; the
  // frame owns the document.
  using FrameFactory = std::function<CMDIChildWnd*(CDocument* document)>;

  CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, FrameFactory frameFactory);

  CMDIChildWnd* CreateNewFrame(CDocument* document) const;
  // Gives a new document the template's document name and the next number
  // ("Library1", "Untitled2").
  void SetDefaultTitle(CDocument* document);
  // The name File New offers for the template; "" when it offers none.
  CString GetFileNewName() const;

private:
  FrameFactory m_frameFactory;
  int m_untitledCount = 0;
};

// The framework's "New" chooser: a list of the kinds File New can create.
class CNewTypeDlg : public QDialog {
  Q_OBJECT
public:
  CNewTypeDlg(const std::vector<CMultiDocTemplate*>& templates, QWidget* parent = nullptr);

  // The kind chosen after OK; null before.
  CMultiDocTemplate* Chosen() const { return m_chosen; }
  QListWidget* List() const { return m_list; }

  void accept() override;

private:
  std::vector<CMultiDocTemplate*> m_templates;
  QListWidget* m_list;
  CMultiDocTemplate* m_chosen = nullptr;
};

class CDocManager {
public:
  CDocManager() = default;
  CDocManager(const CDocManager&) = delete;
  CDocManager& operator=(const CDocManager&) = delete;

  // The MDI area that frames go into; the document manager opens nothing
  // before it has one.
  void SetMDIClient(QMdiArea* mdiArea) { m_mdiArea = mdiArea; }
  QMdiArea* MDIClient() const { return m_mdiArea; }
  // The window that owns the New chooser.
  void SetDialogOwner(QWidget* owner) { m_owner = owner; }

  // Registers a template; the first one is the default for unknown extensions.
  CMultiDocTemplate* AddDocTemplate(std::unique_ptr<CMultiDocTemplate> docTemplate);
  std::vector<CMultiDocTemplate*> Templates() const;

  // The template for a path: the first whose extension the path ends in,
  // else the first template; null without templates.
  CMultiDocTemplate* TemplateForPath(const char* path) const;
  // The open document of that path, of any template; null when none.
  CDocument* FindOpenDocument(const char* path) const;
  // Every open document, in template order.
  std::vector<CDocument*> Documents() const;
  // The frame that shows the document; null when none.
  CMDIChildWnd* FrameOf(const CDocument* document) const;

  // Opens the file as a document of the template that its extension names
  // and shows it; a document already open with that path is activated
  // instead and not read again. Null when the file cannot be opened (the
  // document reported why).
  CDocument* OpenDocumentFile(const char* path);
  // A new untitled document of the template, shown; null when it fails.
  CDocument* OpenNewDocument(CMultiDocTemplate* docTemplate);
  // File New: asks which kind when more than one template offers a name.
  CDocument* OnFileNew();
  // File Open: the open dialog with the templates' filters, then
  // OpenDocumentFile. Null when cancelled or the file cannot be opened.
  CDocument* OnFileOpen();

  // Asks to save every modified document; false as soon as one is cancelled
  // or cannot be saved.
  bool SaveAllModified();
  // Closes every document and its frame without asking.
  void CloseAllDocuments();

  // The filter of the open dialog: each template's, then all files.
  CString OpenFilter() const;

private:
  CMDIChildWnd* CreateFrame(CMultiDocTemplate* docTemplate, CDocument* document);
  void InitialUpdateFrame(CMDIChildWnd* frame);
  void ActivateFrame(CMDIChildWnd* frame);

  std::vector<std::unique_ptr<CMultiDocTemplate>> m_templates;
  QMdiArea* m_mdiArea = nullptr;
  QWidget* m_owner = nullptr;
};
