/*
 * Exercises document saving, opening, save prompts, view updates and template lookups with a small
 * document class that stores strings. Files go into a temporary folder made by each test that
 * writes, and dialogs are answered by a PromptScript, which has to be queued before the call that
 * shows them. Documents made through a CDocTemplate are deleted by the test itself, while the
 * others live on the stack.
 */
#include "platform/mfc/Document.h"

#include <gtest/gtest.h>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/win/Path.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// A document holding a list of strings, stored as a count and the strings.
class NoteDoc : public CDocument {
  // Supplies the runtime class that RUNTIME_CLASS(NoteDoc) hands to a CDocTemplate, which creates
  // documents from it. It needs the matching IMPLEMENT_DYNCREATE below.
  DECLARE_DYNCREATE(NoteDoc)
public:
  std::vector<CString> notes;
  int deleted = 0;
  // Serialize appends while loading, so emptying the list here is what keeps old or half-read
  // strings out of it.
  void DeleteContents() override {
    notes.clear();
    ++deleted;
  }
  // Both branches must keep the same order, the count first and then that many strings, because
  // the loader has no end marker and stops by the count alone.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD>(notes.size()));
      for (const CString& n : notes) ar << n;
    } else {
      DWORD count = ar.ReadCount();
      for (DWORD i = 0; i < count; ++i) {
        CString n;
        ar >> n;
        notes.push_back(n);
      }
    }
  }
};
IMPLEMENT_DYNCREATE(NoteDoc, CDocument)

class RecordingView : public CView {
public:
  std::vector<LPARAM> hints;
  void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
};

}  // namespace

TEST(Document, SaveAndOpenRoundTrip) {
  TempDir dir;
  NoteDoc doc;
  doc.notes = {"one", "two"};
  doc.SetModifiedFlag();
  // A successful DoSave also takes over the path, derives the title from its file name and clears
  // the modified flag.
  ASSERT_TRUE(doc.DoSave(CString(dir.file("a.note"))));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), CString(dir.file("a.note")));
  EXPECT_EQ(doc.GetTitle(), "a.note");

  NoteDoc again;
  ASSERT_TRUE(again.OnOpenDocument(CString(dir.file("a.note"))));
  EXPECT_EQ(again.notes, doc.notes);
  EXPECT_FALSE(again.IsModified());
}

TEST(Document, TruncatedFileIsReportedAndLeavesTheDocumentEmpty) {
  TempDir dir;
  NoteDoc doc;
  doc.notes = {"alpha", "beta", "gamma"};
  ASSERT_TRUE(doc.OnSaveDocument(CString(dir.file("n.note"))));
  std::vector<uint8_t> bytes = ReadBytes(dir.file("n.note"));
  // The cut falls inside "gamma", the last string written, so the count of 3 and the first two
  // strings can still be read before the data runs out.
  bytes.resize(bytes.size() - 3);
  WriteBytes(dir.file("cut.note"), bytes);

  PromptScript script;
  script->Answer(PromptKind::Message, IDOK, "Unexpected end of file", "Tallowmere");
  NoteDoc loaded;
  EXPECT_FALSE(loaded.OnOpenDocument(CString(dir.file("cut.note"))));
  // "alpha" and "beta" were readable, so an empty list shows that a failed load drops what it had
  // already read.
  EXPECT_TRUE(loaded.notes.empty());
}

TEST(Document, FailedSaveKeepsThePreviousFile) {
  TempDir dir;
  WriteText(dir.file("keep.note"), "previous");
  NoteDoc doc;
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK);
  // The folder "missing" is never created, so the save fails and shows one message, which the
  // script answers.
  EXPECT_FALSE(doc.OnSaveDocument(CString(dir.file("missing/keep.note"))));
  EXPECT_EQ(ReadText(dir.file("keep.note")), "previous");
}

TEST(Document, SaveWithoutNameAsksAndCancelSavesNothing) {
  TempDir dir;
  CDocTemplate tmpl(127, RUNTIME_CLASS(NoteDoc));
  CDocument* doc = tmpl.CreateNewDocument();
  ASSERT_NE(doc, nullptr);
  doc->SetTitle("Library1");
  {
    PromptScript script;
    // The suggested name joins the title "Library1" with the template's extension ".tlb".
    script->Cancel(PromptKind::SaveFile, "Library1.tlb");
    EXPECT_FALSE(doc->DoFileSave());
  }
  {
    PromptScript script;
    script->Choose(PromptKind::SaveFile, {CString(dir.file("chosen.tlb"))});
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(doc->GetPathName(), CString(dir.file("chosen.tlb")));
    ASSERT_EQ(script->History().size(), 1u);
    EXPECT_EQ(script->History()[0].file.filter, "Temporary Library Files (*.tlb)|*.tlb||");
    EXPECT_EQ(script->History()[0].file.defaultExt, "tlb");
  }
  EXPECT_TRUE(tpath::Exists(dir.file("chosen.tlb")));
  delete doc;
  // Deleting a document also takes it off its template's list.
  EXPECT_TRUE(tmpl.GetDocuments().empty());
}

TEST(Document, SaveModifiedFollowsTheAnswer) {
  // The result tells the caller whether it may go on: IDNO goes on without writing the file, and
  // only IDCANCEL stops it.
  struct Case { int answer; BOOL result; bool saved; } cases[] = {
      {IDYES, TRUE, true}, {IDNO, TRUE, false}, {IDCANCEL, FALSE, false}};
  for (const Case& c : cases) {
    TempDir dir;
    NoteDoc doc;
    // With a path already set, IDYES can save without a file dialog, for which no answer is
    // queued.
    doc.SetPathName(CString(dir.file("s.note")), FALSE);
    doc.SetModifiedFlag();
    PromptScript script;
    script->Answer(PromptKind::Question, c.answer, "Save changes to s.note?");
    EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
    EXPECT_EQ(tpath::Exists(dir.file("s.note")), c.saved) << c.answer;
  }
  NoteDoc clean;
  EXPECT_TRUE(clean.SaveModified());  // nothing asked
}

TEST(Document, UpdateAllViewsSkipsTheSender) {
  NoteDoc doc;
  RecordingView a, b;
  doc.AddView(&a);
  doc.AddView(&b);
  // The sender is left out because it made the change; a null sender, as used below, reaches both
  // views. So b ends with two hints and a with one.
  doc.UpdateAllViews(&a, 0xC0C31);
  EXPECT_TRUE(a.hints.empty());
  ASSERT_EQ(b.hints.size(), 1u);
  EXPECT_EQ(b.hints[0], 0xC0C31);
  doc.UpdateAllViews(nullptr, 7);
  EXPECT_EQ(a.hints.size(), 1u);
  EXPECT_EQ(b.hints.size(), 2u);
  // Removal works on both sides: the document forgets the view and the view's document pointer
  // becomes null.
  doc.RemoveView(&a);
  EXPECT_EQ(a.GetDocument(), nullptr);
  EXPECT_EQ(doc.GetViews().size(), 1u);
}

TEST(DocTemplate, FieldsOfTheTemplateString) {
  CDocTemplate library(127, RUNTIME_CLASS(NoteDoc));
  CString s;
  // The return value tells whether the template string has text for the field; this template has
  // none for windowTitle.
  EXPECT_FALSE(library.GetDocString(s, CDocTemplate::windowTitle));
  EXPECT_TRUE(library.GetDocString(s, CDocTemplate::docName));
  EXPECT_EQ(s, "Library");
  EXPECT_TRUE(library.GetDocString(s, CDocTemplate::filterExt));
  EXPECT_EQ(s, ".tlb");
  EXPECT_TRUE(library.GetDocString(s, CDocTemplate::regFileTypeName));
  EXPECT_EQ(s, "Libary Document");
  // Only the extension of the full path counts, and its case is ignored.
  EXPECT_TRUE(library.MatchesExtension("C:\\x\\LIB.TLB"));
  EXPECT_FALSE(library.MatchesExtension("lib.log"));
  CDocTemplate log(199, RUNTIME_CLASS(NoteDoc));
  EXPECT_TRUE(log.MatchesExtension("/tmp/a.log"));
}

TEST(DocTemplate, FindsAnOpenDocumentIgnoringCase) {
  CDocTemplate tmpl(199, RUNTIME_CLASS(NoteDoc));
  CDocument* doc = tmpl.CreateNewDocument();
  // No file is written here, so the lookup has to work from the path held by the open document.
  doc->SetPathName("/tmp/Some/Lib.log", FALSE);
  EXPECT_EQ(tmpl.FindOpenDocument("/tmp/some/lib.LOG"), doc);
  EXPECT_EQ(tmpl.FindOpenDocument("/tmp/other.log"), nullptr);
  delete doc;
}
