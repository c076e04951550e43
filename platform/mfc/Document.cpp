/*
 * Carries a document from creation by its template through loading, saving and closing. Links to
 * views and templates are kept on both sides, a list on one and a back pointer on the other, and
 * the add and remove methods change both together. A save runs from DoFileSave to DoSave, which
 * asks for a name if it has none, then to OnSaveDocument, and the document takes the new path only
 * after the file is written. A CException while loading or saving ends in ReportSaveLoadException
 * and a FALSE result. The lists own nothing: documents and views are deleted elsewhere.
 */
#include "platform/mfc/Document.h"

#include <algorithm>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/ResourceStrings.h"
#include "platform/ui/Prompt.h"
#include "platform/win/Ascii.h"
#include "platform/win/Path.h"

namespace {
CDocument::RecentFileHook g_recentFileHook = nullptr;
}  // namespace

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {}

IMPLEMENT_DYNAMIC(CDocument, CObject)

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Unlinked by hand, since RemoveView would erase from m_views during the walk. A view that
  // outlives the document then finds null in its own destructor and does not call back.
  for (CView* view : m_views) view->m_pDocument = nullptr;
  m_views.clear();
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  m_strPathName = lpszPathName ? lpszPathName : "";
  m_strTitle = CString(tpath::NameOf(m_strPathName.view()));
  if (bAddToMRU && g_recentFileHook && !m_strPathName.IsEmpty()) g_recentFileHook(m_strPathName);
}

void CDocument::SetRecentFileHook(RecentFileHook hook) { g_recentFileHook = hook; }

void CDocument::AddView(CView* pView) {
  // Adding a view again does nothing, so it is never listed twice. A view belongs to one document
  // at a time and leaves the old one first.
  if (!pView || pView->m_pDocument == this) return;
  if (pView->m_pDocument) pView->m_pDocument->RemoveView(pView);
  m_views.push_back(pView);
  pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_views.begin(), m_views.end(), pView);
  if (it == m_views.end()) return;
  m_views.erase(it);
  pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  // A view may detach itself while it is told; walk a copy.
  std::vector<CView*> views = m_views;
  // Membership is checked again just before each call, so a view detached by an earlier OnUpdate
  // is skipped. It must still exist, as the check reads its back pointer.
  for (CView* view : views)
    if (view != pSender && view->m_pDocument == this) view->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// Path and title are not set here; that is left to the caller. Exceptions other than CException
// pass through.
BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  CFile file;
  CFileException fe;
  if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &fe)) {
    ReportSaveLoadException(lpszPathName, &fe, FALSE);
    return FALSE;
  }
  // Comes after the open, so a file that cannot be opened leaves the present contents untouched.
  DeleteContents();
  SetModifiedFlag(TRUE);  // dirty while loading
  try {
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    ar.m_strFileName = lpszPathName;
    Serialize(ar);
    ar.Close();
  } catch (CException& e) {
    file.Abort();
    // Drops whatever was read before the error, so a half-loaded document does not remain.
    DeleteContents();
    ReportSaveLoadException(lpszPathName, &e, FALSE);
    return FALSE;
  }
  file.Close();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
  CFile file;
  CFileException fe;
  if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic | CFile::shareExclusive |
                                   CFile::typeBinary,
                 &fe)) {
    ReportSaveLoadException(lpszPathName, &fe, TRUE);
    return FALSE;
  }
  try {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    ar.m_strFileName = lpszPathName;
    // The inner try aborts the archive on an exception of any type while it is still in scope,
    // before its destructor runs, then passes the exception on to be reported.
    try {
      Serialize(ar);
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
    // Kept inside the outer try, so a failed close counts as a failed save and the modified flag
    // is not cleared.
    file.Close();  // the rename over the target happens here
  } catch (CException& e) {
    file.Abort();
    ReportSaveLoadException(lpszPathName, &e, TRUE);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
  CString newName = lpszPathName ? lpszPathName : "";
  if (newName.IsEmpty()) {
    CString suggested = m_strPathName;
    CString ext;
    if (m_pDocTemplate) m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
    if (bReplace && suggested.IsEmpty()) {
      suggested = m_strTitle;
      // With the title "Untitled" and the extension ".abc" the dialog suggests "Untitled.abc"; a
      // title that already contains a dot is left alone.
      if (!ext.IsEmpty() && suggested.Find('.') < 0) suggested += ext;
    }
    FileDialogRequest request;
    request.kind = PromptKind::SaveFile;
    request.open = false;
    request.filter = m_pDocTemplate ? m_pDocTemplate->GetFilter() : CString();
    // Passed without its leading dot: ".abc" becomes "abc", and a lone "." gives an empty string.
    request.defaultExt = ext.GetLength() > 1 ? ext.Mid(1) : CString();
    request.fileName = suggested;
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    FileDialogResult result = CurrentPromptService().FileDialog(request);
    // A cancelled dialog counts as not saved. SaveModified returns this FALSE too, so its caller
    // knows not to close.
    if (!result.ok || result.paths.empty()) return FALSE;
    newName = result.paths.front();
  }
  if (!OnSaveDocument(newName)) return FALSE;
  // With bReplace false the file is written under the new name but the document keeps its own path
  // and title.
  if (bReplace) SetPathName(newName);
  return TRUE;
}

BOOL CDocument::DoFileSave() {
  if (m_strPathName.IsEmpty()) return DoSave(nullptr);
  return DoSave(m_strPathName);
}

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : CString(tpath::NameOf(m_strPathName.view()));
  CString text;
  text.Format("Save changes to %s?", name.c_str());
  switch (AppMessageBox(text, ids::kAppTitle, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoFileSave();
    // Any other answer, such as No, lets the caller go on without saving.
    default:
      return TRUE;
  }
}

void CDocument::OnCloseDocument() {
  // RemoveView erases from m_views, so the loop needs its own copy.
  std::vector<CView*> views = m_views;
  for (CView* view : views) RemoveView(view);
  DeleteContents();
}

void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving) {
  // The user exception means the user has been told already.
  if (e && e->IsKindOf(RUNTIME_CLASS(CUserException))) return;
  CString text = e ? e->GetErrorMessage() : CString();
  if (text.IsEmpty()) {
    text.Format(bSaving ? "Failed to save document %s." : "Failed to open document %s.",
                lpszPathName ? lpszPathName : "");
  }
  AppMessageBox(text, ids::kAppTitle, MB_OK | MB_ICONEXCLAMATION);
}

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_strDocStrings(LoadStringId(nIDResource)) {}

CDocTemplate::~CDocTemplate() {
  // Documents may outlive their template; with the pointer cleared, their destructors do not call
  // RemoveDocument on it.
  for (CDocument* doc : m_docs) doc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
  rString.Empty();
  int start = 0;
  // Each pass skips one field. For "A\nB\nC" and docName, which is 1, start moves to 2 and the
  // field is "B". With too few fields the result is FALSE and rString stays empty.
  for (int i = 0; i < index; ++i) {
    int next = m_strDocStrings.Find('\n', start);
    if (next < 0) return FALSE;
    start = next + 1;
  }
  int end = m_strDocStrings.Find('\n', start);
  // The last field has no newline after it and runs to the end of the string.
  rString = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
  return !rString.IsEmpty();
}

CString CDocTemplate::GetFilter() const {
  CString name, ext;
  if (!GetDocString(name, filterName) || !GetDocString(ext, filterExt)) return CString();
  // The name "Maps" and the extension ".map" give "Maps|*.map||".
  return name + "|*" + ext + "||";
}

bool CDocTemplate::MatchesExtension(const char* path) const {
  CString ext;
  // GetDocString fails on an empty field, so a template without an extension matches no path;
  // otherwise an empty ending would match them all.
  if (!GetDocString(ext, filterExt) || !path) return false;
  CString p(path);
  return p.GetLength() >= ext.GetLength() && ascii::EqualNoCase(p.Right(ext.GetLength()).view(), ext.view());
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass) return nullptr;
  CObject* object = m_pDocClass->CreateObject();
  // The class may create an object that is not a CDocument. Nothing else holds it yet, so it is
  // deleted here.
  CDocument* doc = dynamic_cast<CDocument*>(object);
  if (!doc) {
    delete object;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

void CDocTemplate::AddDocument(CDocument* pDoc) {
  if (!pDoc || pDoc->m_pDocTemplate == this) return;
  // The old template must let go first, since RemoveDocument clears the back pointer set below.
  if (pDoc->m_pDocTemplate) pDoc->m_pDocTemplate->RemoveDocument(pDoc);
  m_docs.push_back(pDoc);
  pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
  auto it = std::find(m_docs.begin(), m_docs.end(), pDoc);
  if (it == m_docs.end()) return;
  m_docs.erase(it);
  pDoc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::FindOpenDocument(const char* path) const {
  if (!path || !*path) return nullptr;
  std::string wanted = tpath::Resolve(path);
  for (CDocument* doc : m_docs) {
    if (doc->GetPathName().IsEmpty()) continue;
    // The path as given is compared ignoring case; failing that, the resolved forms must be equal,
    // case included.
    if (ascii::EqualNoCase(doc->GetPathName().view(), path) || tpath::Resolve(doc->GetPathName().view()) == wanted) return doc;
  }
  return nullptr;
}
