/*
 * Pins the wording and the stored fields of the archive, file, user and memory exceptions. The
 * message tests build an exception from a cause and a name and compare its text in the string
 * form, the caller's-buffer form and what(). The errno test checks the table of causes and then
 * one throw that must agree with it. The last test throws through the AfxThrow helpers and catches
 * by reference, at the exact type or at a base. The disk is not touched, so the paths are only
 * text.
 */
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

TEST(CException, ArchiveMessagesNameTheFile) {
  struct Case {
    int cause;
    const char* text;
  } cases[] = {
      {CArchiveException::none, "No error occurred while accessing C:\\lib\\a.tlb."},
      {CArchiveException::generic, "C:\\lib\\a.tlb is not in a format that this program can read or write."},
      {CArchiveException::readOnly, "Tried to write to C:\\lib\\a.tlb while it was being read."},
      {CArchiveException::endOfFile, "Unexpected end of file while reading C:\\lib\\a.tlb."},
      {CArchiveException::writeOnly, "Tried to read from C:\\lib\\a.tlb while it was being written."},
      {CArchiveException::badIndex, "C:\\lib\\a.tlb is damaged: it refers to an object that it does not contain."},
      {CArchiveException::badClass, "C:\\lib\\a.tlb holds a kind of object that this program does not know."},
      {CArchiveException::badSchema, "C:\\lib\\a.tlb holds an object in a version that this program cannot read."},
      {CArchiveException::sharedObject, "C:\\lib\\a.tlb is damaged: it stores one object in two of its lists."},
  };
  for (const Case& c : cases) {
    CArchiveException e(c.cause, "C:\\lib\\a.tlb");
    EXPECT_EQ(e.GetErrorMessage(), c.text) << c.cause;
    // what() must carry the same sentence, so a handler that knows only std::exception still shows
    // the file name.
    EXPECT_STREQ(e.what(), c.text);
  }
  // With no name given, "an unnamed file" takes its place, so the sentence still reads whole.
  EXPECT_EQ(CArchiveException(CArchiveException::endOfFile).GetErrorMessage(),
            "Unexpected end of file while reading an unnamed file.");
  // A name holding a format directive is text, not a format.
  EXPECT_EQ(CArchiveException(CArchiveException::endOfFile, "100%s.tlb").GetErrorMessage(),
            "Unexpected end of file while reading 100%s.tlb.");
}

TEST(CException, FileMessagesAreDistinctAndNameTheFile) {
  std::set<std::string> seen;
  // The loop relies on the causes being consecutive integers from none to endOfFile. A cause
  // numbered after endOfFile would not be covered.
  for (int cause = CFileException::none; cause <= CFileException::endOfFile; ++cause) {
    CFileException e(cause, -1, "/data/grass.tga");
    std::string text = e.GetErrorMessage().str();
    EXPECT_NE(text.find("/data/grass.tga"), std::string::npos) << cause;
    // insert gives false for a text already in the set, so two causes that share a sentence fail
    // here.
    EXPECT_TRUE(seen.insert(text).second) << "cause " << cause << " repeats: " << text;
  }
  EXPECT_EQ(CFileException(CFileException::fileNotFound, ENOENT, "/data/grass.tga").GetErrorMessage(),
            "/data/grass.tga was not found.");
  EXPECT_EQ(CFileException(CFileException::endOfFile, -1, "x.tlb").GetErrorMessage(),
            "Unexpected end of file while reading x.tlb.");
}

TEST(CException, ErrnoMapsToCauses) {
  struct Case {
    int error;
    int cause;
  } cases[] = {
      {0, CFileException::none},
      {ENOENT, CFileException::fileNotFound},
      {ENOTDIR, CFileException::badPath},
      {ENAMETOOLONG, CFileException::badPath},
      {EMFILE, CFileException::tooManyOpenFiles},
      {EACCES, CFileException::accessDenied},
      {EROFS, CFileException::accessDenied},
      {EISDIR, CFileException::accessDenied},
      {EBADF, CFileException::invalidFile},
      {ENOSPC, CFileException::diskFull},
      {EIO, CFileException::hardIO},
      {ESPIPE, CFileException::badSeek},
      {EBUSY, CFileException::sharingViolation},
      {ENOLCK, CFileException::lockViolation},
      {EXDEV, CFileException::generic},
  };
  // Several errors may share a cause: EACCES, EROFS and EISDIR all give accessDenied. EXDEV shows
  // the fallback, generic.
  for (const Case& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.error), c.cause) << c.error;
  try {
    CFileException::ThrowOsError(EACCES, "/ro/file");
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    // The raw errno travels with the cause, because the mapping loses detail: accessDenied alone
    // could also have been EROFS.
    EXPECT_EQ(e.m_lOsError, EACCES);
    EXPECT_EQ(e.m_strFileName, "/ro/file");
  }
}

TEST(CException, BufferFormCutsAndTerminates) {
  CArchiveException e(CArchiveException::endOfFile, "a.tlb");
  char buffer[16];
  // The filler makes a write past the given limit visible at buffer[11].
  std::memset(buffer, 'x', sizeof buffer);
  UINT help = 99;
  // The limit of 11 counts the terminator: the 10 letters of "Unexpected" fill places 0 to 9 and
  // the null goes to place 10.
  EXPECT_TRUE(e.GetErrorMessage(buffer, 11, &help));
  EXPECT_STREQ(buffer, "Unexpected");
  EXPECT_EQ(buffer[11], 'x');
  // The help id is overwritten with 0, so the 99 set above must not survive.
  EXPECT_EQ(help, 0u);

  char whole[128];
  EXPECT_TRUE(e.GetErrorMessage(whole, sizeof whole));
  EXPECT_STREQ(whole, "Unexpected end of file while reading a.tlb.");

  // The user has been told already: no text.
  CUserException user;
  char none[8] = "old";
  // Even when the result is false the buffer is emptied, so a caller that ignores the result
  // cannot show the old text.
  EXPECT_FALSE(user.GetErrorMessage(none, sizeof none));
  EXPECT_STREQ(none, "");
  EXPECT_TRUE(user.GetErrorMessage().IsEmpty());
}

TEST(CException, ThrowHelpersThrowByValue) {
  try {
    AfxThrowArchiveException(CArchiveException::badSchema, "doc.tlb");
  } catch (const CException& e) {
    // The handler sees only the base type. The assertion leaves the test when the class is wrong,
    // so the static_cast below is not reached with another type.
    ASSERT_TRUE(e.IsKindOf(RUNTIME_CLASS(CArchiveException)));
    const auto& a = static_cast<const CArchiveException&>(e);
    EXPECT_EQ(a.m_cause, CArchiveException::badSchema);
    EXPECT_EQ(a.m_strFileName, "doc.tlb");
  }
  try {
    AfxThrowFileException(CFileException::diskFull, ENOSPC, "out.QZB");
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, ENOSPC);
    EXPECT_EQ(e.m_strFileName, "out.QZB");
  }
  EXPECT_THROW(AfxThrowUserException(), CUserException);
  EXPECT_THROW(AfxThrowMemoryException(), CMemoryException);
  try {
    AfxThrowMemoryException();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "There is not enough memory to finish the operation.");
  }
  try {
    AfxThrowUserException();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "CUserException");  // no text for the user; the class names it
  }
}
