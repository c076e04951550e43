/*
 * Checks that a log file opened in the editor, shown in its edit view and saved again keeps its
 * bytes, line ends and encoding. Each test writes a file into the fixture's folder, opens it
 * through the editor object, edits through the view's Qt document, and then compares the file on
 * disk. Tests that expect a message or question hold a PromptScript, which must be alive before
 * the call that asks.
 */
#include "app/LogDoc.h"

#include <gtest/gtest.h>

#include <QTextCursor>

#include "app/EditView.h"
#include "platform/ui/ScriptedPrompts.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/PromptScript.h"

namespace {

using testing_support::Hex;
using testing_support::PromptScript;
using testing_support::ReadBytes;
using testing_support::ReadText;

class LogDocTest : public ShellTest {
protected:
  // Gives null when the first view is no CEditView. The tests use the result unchecked, so pass
  // only log documents.
  CEditView* ViewOf(CDocument* document) { return dynamic_cast<CEditView*>(document->GetFirstView()); }
  std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
};

struct BytesCase {
  const char* name;
  std::string bytes;
};

// Names become file names, so they must be unique: a path that is already open returns the open
// document instead of reading the new bytes. The nul case passes its length, 5, because the string
// would otherwise end at the nul. The literal is split before "box" since the hex escape would
// take the "b" as another digit.
const BytesCase kRoundTrips[] = {
    {"crlf", "Unable to find the texture a.tga in the library.\r\nTexture 0 will be used.\r\n"},
    {"lf", "line one\nline two\n"},
    {"no final line end", "first\r\nlast"},
    {"empty", ""},
    {"mixed line ends", "a\r\nb\nc\rd\r\n"},
    {"latin-1 bytes", std::string("caf\xe9 \xa0 na\xefve\r\n")},
    {"utf-8 with a no-break space", "tee\xc2\xa0" "box \xe2\x80\xa9 \xe2\x82\xac\n"},
    {"tabs and blank lines", "\tx\r\n\r\n\r\n\ty\r\n"},
    {"a nul byte", std::string("a\0b\r\n", 5)},
};

TEST_F(LogDocTest, BytesAreUnchangedThroughOpenAndSave) {
  for (const BytesCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    std::string path = File(std::string(c.name) + ".log", c.bytes);
    CDocument* doc = m_editor->OpenDocumentFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->IsKindOf(RUNTIME_CLASS(CLogDoc)));
    EXPECT_FALSE(doc->IsModified());
    // Saving with FALSE must leave the document tied to its first path, so the DoFileSave that
    // follows writes to path and not to the copy.
    std::string copy = dir.file(std::string(c.name) + " copy.log");
    ASSERT_TRUE(doc->DoSave(copy.c_str(), FALSE));
    EXPECT_EQ(Hex(ReadBytes(copy)), Hex(Bytes(c.bytes)));
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(Bytes(c.bytes)));
  }
}

TEST_F(LogDocTest, TextShowsTheFileWithoutCarriageReturns) {
  CDocument* doc = m_editor->OpenDocumentFile(File("a.log", "one\r\ntwo\r\n").c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ViewOf(doc)->toPlainText(), "one\ntwo\n");
  // A lone 0xE9 is not valid UTF-8, so the byte has to be read as Latin-1 and appear as the
  // character that UTF-8 writes as C3 A9.
  doc = m_editor->OpenDocumentFile(File("b.log", std::string("caf\xe9\n")).c_str());
  EXPECT_EQ(ViewOf(doc)->toPlainText(), QString::fromUtf8("caf\xc3\xa9\n"));
}

struct EditCase {
  const char* name;
  std::string before;
  std::string after;  // with "X" typed at the start of the text
};

TEST_F(LogDocTest, EditedTextKeepsTheFilesLineEndsAndEncoding) {
  const EditCase cases[] = {
      {"crlf", "one\r\ntwo\r\n", "Xone\r\ntwo\r\n"},
      {"lf", "one\ntwo", "Xone\ntwo"},
      {"latin-1", std::string("caf\xe9\r\n"), std::string("Xcaf\xe9\r\n")},
      {"utf-8", "\xe2\x82\xac\n", "X\xe2\x82\xac\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = File(std::string(c.name) + ".log", c.before);
    CDocument* doc = m_editor->OpenDocumentFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    // A new cursor on a document stands at position 0, which puts the "X" before the first
    // character.
    QTextCursor cursor(ViewOf(doc)->document());
    cursor.insertText("X");
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(Bytes(c.after)));
  }
}

TEST_F(LogDocTest, TypedLinesGetTheFilesLineEnds) {
  std::string path = File("typed.log", "a\r\n");
  CDocument* doc = m_editor->OpenDocumentFile(path.c_str());
  ASSERT_NE(doc, nullptr);
  QTextCursor cursor(ViewOf(doc)->document());
  cursor.movePosition(QTextCursor::End);
  // The newline splits the text into two lines. Since the file came with "\r\n", the typed break
  // is saved as "\r\n" too, while the last line, "c", gets no line end.
  cursor.insertText("b\nc");
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(ReadText(path), "a\r\nb\r\nc");
}

TEST_F(LogDocTest, FileOpenedTwiceIsShownOnceAndNotReadAgain) {
  std::string path = File("twice.log", "first\r\n");
  CDocument* first = m_editor->OpenDocumentFile(path.c_str());
  ASSERT_NE(first, nullptr);
  // Changing the file behind the editor's back makes a second read visible: the view would then
  // show the new text instead of "first".
  testing_support::WriteText(path, "changed on disk\r\n");
  CDocument* second = m_editor->OpenDocumentFile(path.c_str());
  EXPECT_EQ(second, first);
  EXPECT_EQ(WindowCount(), 1);
  EXPECT_EQ(ViewOf(first)->toPlainText(), "first\n");
  EXPECT_EQ(frame->GetActiveDocument(), first);
}

TEST_F(LogDocTest, OpenLogIsBroughtToTheFront) {
  CDocument* a = m_editor->OpenDocumentFile(File("a.log", "a").c_str());
  CDocument* b = m_editor->OpenDocumentFile(File("b.log", "b").c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(frame->GetActiveDocument(), b);
  EXPECT_EQ(m_editor->OpenDocumentFile(dir.file("a.log").c_str()), a);
  EXPECT_EQ(frame->GetActiveDocument(), a);
  EXPECT_EQ(WindowCount(), 2);
}

TEST_F(LogDocTest, MissingFileIsReportedAndOpensNothing) {
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK, "missing.log");
  EXPECT_EQ(m_editor->OpenDocumentFile(dir.file("missing.log").c_str()), nullptr);
  ui_testing::FlushDeferredDeletes();
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_TRUE(docs->Documents().empty());
}

TEST_F(LogDocTest, LogWithoutAViewIsNeverSavedAsNothing) {
  std::string path = File("kept.log", "kept\r\n");
  // Built directly and not through the editor, this document has no view to take text from. Saving
  // must fail and leave the file as it was, not cut it to zero bytes.
  CLogDoc doc;
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK);
  EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
  EXPECT_EQ(ReadText(path), "kept\r\n");
}

TEST_F(LogDocTest, ClosingAnEditedLogAsksToSaveIt) {
  struct Case {
    int answer;
    bool closed;
    std::string onDisk;
  };
  const Case cases[] = {
      {IDYES, true, "Xlog\r\n"},
      {IDNO, true, "log\r\n"},
      {IDCANCEL, false, "log\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string path = File("edited.log", "log\r\n");
    CDocument* doc = m_editor->OpenDocumentFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    QTextCursor(ViewOf(doc)->document()).insertText("X");
    {
      // The script covers just the close, so the question has to come from closing the window and
      // not from opening or editing.
      PromptScript script;
      script->Answer(PromptKind::Question, c.answer, "Save changes to edited.log?", "Tallowmere");
      docs->FrameOf(doc)->close();
    }
    ui_testing::FlushDeferredDeletes();
    EXPECT_EQ(WindowCount(), c.closed ? 0 : 1);
    EXPECT_EQ(docs->Documents().size(), c.closed ? 0u : 1u);
    EXPECT_EQ(ReadText(path), c.onDisk);
    // After Cancel the document is still open under the same path, so it is closed here. A later
    // case using edited.log would otherwise get this edited document back.
    if (!c.closed) docs->CloseAllDocuments();
    ui_testing::FlushDeferredDeletes();
  }
}

}  // namespace
