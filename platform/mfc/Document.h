// The framework's document/view shell without a user interface: documents
// with their title, path and modified flag, the views attached to them with
// update hints, opening and saving through an archive, and the document
// templates that create documents of a kind. The Qt views attach to it; the
// questions it asks go through the prompt service.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CArchive;
class CDocument;
class CDocTemplate;
class CException;

using LPARAM = intptr_t;

// A view of a document: told when the document changes.
class CView {
public:
  virtual ~CView();
  CDocument* GetDocument() const { return m_pDocument; }

  // A change of the document; pSender is the view that made it (not told), the
  // hint says what changed. The default does nothing.
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  // Called once the view is attached and the document is ready.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

private:
  friend class CDocument;
  CDocument* m_pDocument = nullptr;
};

class CDocument : public CObject {
  DECLARE_DYNAMIC(CDocument)
public:
  CDocument();
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
  // The full path, "" for a document never saved or opened.
  const CString& GetPathName() const { return m_strPathName; }
  // Sets the path and takes the title from its file name; with bAddToMRU the
  // application's recent-file hook hears of it.
  virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);

  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  void AddView(CView* pView);
  void RemoveView(CView* pView);
  const std::vector<CView*>& GetViews() const { return m_views; }
  CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
  // Tells every view but the sender.
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

  // Empties the document's data; the default does nothing.
  virtual void DeleteContents() {}
  // A new, empty document: DeleteContents and not modified.
  virtual BOOL OnNewDocument();
  // Loads the file through an archive (Serialize). A file that cannot be
  // opened or read is reported to the user and leaves the document empty.
  virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
  // Stores the document through an archive into a temporary file renamed
  // over the target at the end; a failure is reported and keeps the old file.
  virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
  // Saves under the name, or asks for one (a save dialog of the template's
  // filter) when it is null or empty. bReplace: the document takes the name.
  virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
  // Save: in place when the document has a path, else Save As.
  virtual BOOL DoFileSave();
  // Before closing: asks whether to save a modified document (Yes/No/Cancel);
  // FALSE when the user cancelled or the save failed.
  virtual BOOL SaveModified();
  // Tells the framework to close: the views are detached, then the document
  // is destroyed by its owner.
  virtual void OnCloseDocument();

  // Shows why a file could not be opened or saved.
  virtual void ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving);

  // The application's recent-file list hears of every path a document takes.
  using RecentFileHook = void (*)(const CString& path);
  static void SetRecentFileHook(RecentFileHook hook);

protected:
  CString m_strTitle;
  CString m_strPathName;
  BOOL m_bModified = FALSE;

private:
  friend class CDocTemplate;
  CDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_views;
};

// The kind of a document: its class and the "\n"-separated template string
// (window title, document name, new-file name, filter name, extension,
// registry type id, registry type name).
class CDocTemplate {
public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

  CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass);
  virtual ~CDocTemplate();
  CDocTemplate(const CDocTemplate&) = delete;
  CDocTemplate& operator=(const CDocTemplate&) = delete;

  UINT GetResourceID() const { return m_nIDResource; }
  CRuntimeClass* GetDocClass() const { return m_pDocClass; }
  // One field of the template string; FALSE (and "") when it is empty.
  BOOL GetDocString(CString& rString, DocStringIndex index) const;
  // The filter for file dialogs: "<filter name>|*<ext>|" or "" without a name.
  CString GetFilter() const;

  // True when the path ends in the template's extension, ignoring case.
  bool MatchesExtension(const char* path) const;

  // A new document of the class, registered with this template (not opened).
  CDocument* CreateNewDocument();
  void AddDocument(CDocument* pDoc);
  void RemoveDocument(CDocument* pDoc);
  const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
  // The open document with that path, compared ignoring case, or null.
  CDocument* FindOpenDocument(const char* path) const;

private:
  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CString m_strDocStrings;
  std::vector<CDocument*> m_docs;
};
