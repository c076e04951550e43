/*
 * Turns File New, File Open and a given path into a document inside an MDI frame. Each route picks
 * a template, which makes the document and then its frame; the document is loaded or initialised,
 * and only then is the frame shown and activated. From the moment the frame exists it owns the
 * document, so a failure after that closes the frame instead of deleting the document. Templates
 * are owned here and must outlive their documents, and SetMDIClient has to come before anything is
 * opened.
 */
#include "app/DocManager.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ChildFrame.h"
#include "editor/QtText.h"
#include "platform/ui/Prompt.h"
#include "platform/win/Path.h"

namespace {

// The framework works with full paths; a relative one is taken from the
// current folder.
CString FullPath(const char* path) {
  // Made absolute so that one file reached by two spellings, relative or full, gives one path to
  // compare with the open documents. The empty test comes first because p[0] needs a character.
  CString p(path);
  if (p.IsEmpty() || tpath::IsSeparator(p[0]) || tpath::HasDrive(p.view())) return p;
  return PathFromQString(QDir::current().absoluteFilePath(PathToQString(p)));
}

}  // namespace

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, FrameFactory frameFactory)
    : CDocTemplate(nIDResource, pDocClass), m_frameFactory(std::move(frameFactory)) {}

CMDIChildWnd* CMultiDocTemplate::CreateNewFrame(CDocument* document) const {
  return m_frameFactory ? m_frameFactory(document) : nullptr;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* document) {
  CString name;
  if (!GetDocString(name, docName)) name = "Untitled";
  CString title;
  // The number rises before it is used and never falls, so titles start at 1 and a closed or
  // failed new document leaves a gap: after "Library1" fails in OnNewDocument the next one is
  // "Library2".
  title.Format("%s%d", name.c_str(), ++m_untitledCount);
  document->SetTitle(title);
}

CString CMultiDocTemplate::GetFileNewName() const {
  CString name;
  GetDocString(name, fileNewName);
  return name;
}

CNewTypeDlg::CNewTypeDlg(const std::vector<CMultiDocTemplate*>& templates, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)) {
  setWindowTitle("New");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("&New", this);
  label->setBuddy(m_list);
  layout->addWidget(label);
  m_list->setObjectName("100");
  for (CMultiDocTemplate* t : templates) {
    CString name = t->GetFileNewName();
    // Skipped in both lists, so that row n of the list stays entry n of m_templates, which accept
    // relies on.
    if (name.IsEmpty()) continue;
    m_templates.push_back(t);
    m_list->addItem(ToQString(name));
  }
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  layout->addWidget(m_list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CNewTypeDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CNewTypeDlg::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &CNewTypeDlg::accept);
}

// OK and a double-click both end here. Without a current row the dialog stays open, so an accepted
// dialog has a choice.
void CNewTypeDlg::accept() {
  int row = m_list->currentRow();
  if (row < 0 || row >= static_cast<int>(m_templates.size())) return;
  m_chosen = m_templates[static_cast<size_t>(row)];
  QDialog::accept();
}

// The returned pointer stays valid when more templates are added, since the vector moves only the
// owning pointers.
CMultiDocTemplate* CDocManager::AddDocTemplate(std::unique_ptr<CMultiDocTemplate> docTemplate) {
  m_templates.push_back(std::move(docTemplate));
  return m_templates.back().get();
}

std::vector<CMultiDocTemplate*> CDocManager::Templates() const {
  std::vector<CMultiDocTemplate*> result;
  for (const auto& t : m_templates) result.push_back(t.get());
  return result;
}

CMultiDocTemplate* CDocManager::TemplateForPath(const char* path) const {
  if (m_templates.empty()) return nullptr;
  for (const auto& t : m_templates)
    if (t->MatchesExtension(path)) return t.get();
  return m_templates.front().get();
}

CDocument* CDocManager::FindOpenDocument(const char* path) const {
  for (const auto& t : m_templates)
    if (CDocument* doc = t->FindOpenDocument(path)) return doc;
  return nullptr;
}

std::vector<CDocument*> CDocManager::Documents() const {
  std::vector<CDocument*> result;
  for (const auto& t : m_templates) result.insert(result.end(), t->GetDocuments().begin(), t->GetDocuments().end());
  return result;
}

CMDIChildWnd* CDocManager::FrameOf(const CDocument* document) const {
  if (!m_mdiArea || !document) return nullptr;
  for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
    auto* frame = qobject_cast<CMDIChildWnd*>(window);
    if (frame && frame->GetActiveDocument() == document) return frame;
  }
  return nullptr;
}

// Takes over the document: it passes to the frame, or is deleted when no frame could be made, so
// callers must not touch it after null.
CMDIChildWnd* CDocManager::CreateFrame(CMultiDocTemplate* docTemplate, CDocument* document) {
  CMDIChildWnd* frame = docTemplate->CreateNewFrame(document);
  if (!frame) {
    delete document;
    return nullptr;
  }
  m_mdiArea->addSubWindow(frame);
  return frame;
}

void CDocManager::InitialUpdateFrame(CMDIChildWnd* frame) {
  if (CView* view = frame->GetActiveView()) view->OnInitialUpdate();
  // The caption set in SetView predates the path or default title, so it is refreshed here.
  frame->OnUpdateFrameTitle();
  frame->show();
  ActivateFrame(frame);
}

void CDocManager::ActivateFrame(CMDIChildWnd* frame) {
  if (!frame) return;
  if (frame->isMinimized()) frame->showNormal();
  m_mdiArea->setActiveSubWindow(frame);
  frame->raise();
}

CDocument* CDocManager::OpenDocumentFile(const char* path) {
  if (!m_mdiArea || !path || !*path) return nullptr;
  CString fullPath = FullPath(path);
  if (CDocument* open = FindOpenDocument(fullPath)) {
    ActivateFrame(FrameOf(open));
    return open;
  }
  CMultiDocTemplate* docTemplate = TemplateForPath(fullPath);
  if (!docTemplate) return nullptr;
  CDocument* document = docTemplate->CreateNewDocument();
  if (!document) return nullptr;
  CMDIChildWnd* frame = CreateFrame(docTemplate, document);
  if (!frame) return nullptr;
  // The view is attached before loading, so a document can load into it. On failure closing the
  // frame destroys the document too.
  if (!document->OnOpenDocument(fullPath)) {
    frame->CloseWithoutAsking();
    return nullptr;
  }
  document->SetPathName(fullPath);
  InitialUpdateFrame(frame);
  return document;
}

CDocument* CDocManager::OpenNewDocument(CMultiDocTemplate* docTemplate) {
  if (!m_mdiArea || !docTemplate) return nullptr;
  CDocument* document = docTemplate->CreateNewDocument();
  if (!document) return nullptr;
  CMDIChildWnd* frame = CreateFrame(docTemplate, document);
  if (!frame) return nullptr;
  docTemplate->SetDefaultTitle(document);
  if (!document->OnNewDocument()) {
    frame->CloseWithoutAsking();
    return nullptr;
  }
  InitialUpdateFrame(frame);
  return document;
}

CDocument* CDocManager::OnFileNew() {
  std::vector<CMultiDocTemplate*> offered;
  for (CMultiDocTemplate* t : Templates())
    if (!t->GetFileNewName().IsEmpty()) offered.push_back(t);
  if (offered.empty()) return nullptr;
  CMultiDocTemplate* chosen = offered.front();
  if (offered.size() > 1) {
    CNewTypeDlg dialog(offered, m_owner);
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen()) return nullptr;
    chosen = dialog.Chosen();
  }
  return OpenNewDocument(chosen);
}

CString CDocManager::OpenFilter() const {
  CString filter;
  for (const auto& t : m_templates) {
    // The trailing bars go and one comes back, so filters join as pairs: "Text|*.txt||" adds
    // "Text|*.txt|", and the closing "||" stands only after All Files.
    CString one = t->GetFilter();  // "name|*ext||"
    while (one.GetLength() > 0 && one[one.GetLength() - 1] == '|') one = one.Left(one.GetLength() - 1);
    if (!one.IsEmpty()) filter += one + "|";
  }
  filter += "All Files (*.*)|*.*||";
  return filter;
}

CDocument* CDocManager::OnFileOpen() {
  FileDialogRequest request;
  request.kind = PromptKind::OpenFile;
  request.open = true;
  request.filter = OpenFilter();
  request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  request.owner = m_owner;
  FileDialogResult result = CurrentPromptService().FileDialog(request);
  if (!result.ok || result.paths.empty()) return nullptr;
  return OpenDocumentFile(result.paths.front());
}

bool CDocManager::SaveAllModified() {
  // Documents saved before a refusal stay saved; nothing is closed here.
  for (CDocument* document : Documents())
    if (!document->SaveModified()) return false;
  return true;
}

void CDocManager::CloseAllDocuments() {
  if (!m_mdiArea) return;
  // The list is a copy, so closing frames cannot disturb the loop. Each document is destroyed
  // during its frame's close, while the frame itself is deleted later by the event loop.
  for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
    if (auto* frame = qobject_cast<CMDIChildWnd*>(window))
      frame->CloseWithoutAsking();
    else
      window->close();
  }
}
