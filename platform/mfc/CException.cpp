/*
 * Turns the framework's exceptions into text for the user and maps system error numbers to file
 * causes. Each kind supplies its sentence through Describe, and both GetErrorMessage and what()
 * fetch it from there, so a new cause needs only a new case. The AfxThrow functions build the
 * matching exception and throw it by value.
 */
#include "platform/mfc/CException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Each class names its direct base, which lets a handler test the kind at run time; what() also
// takes the class name from this record.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CException)

namespace {

// The file named in a message; archives over memory have no name.
CString NameForUser(const CString& name) { return name.IsEmpty() ? CString("an unnamed file") : name; }

// The format must hold exactly one %s. The name is passed as an argument, so a percent sign in a
// path is printed as it stands.
CString WithName(const char* format, const CString& name) {
  CString text;
  text.Format(format, NameForUser(name).c_str());
  return text;
}

}  // namespace

// An empty text means there is no message: GetErrorMessage then returns FALSE and what() falls
// back to the class name. CUserException has no Describe here.
CString CException::Describe() const { return CString(); }

// The result tells whether a message exists, not whether it fitted: a 30-character text in a
// buffer of 10 is cut to 9 characters and a terminator, and still gives TRUE. A null or zero-sized
// buffer is left alone.
BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  CString text = Describe();
  if (lpszError && nMaxError > 0) {
    size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(nMaxError - 1));
    std::memcpy(lpszError, text.c_str(), n);
    lpszError[n] = '\0';
  }
  return text.IsEmpty() ? FALSE : TRUE;
}

// The text is kept in the exception, so the returned pointer holds only until the next call of
// what() or the end of the exception.
const char* CException::what() const noexcept {
  try {
    // Building the text can itself throw, for instance when memory runs out; as the function is
    // noexcept, that would end the program, hence the fixed literal below.
    m_what = Describe().str();
    if (m_what.empty()) m_what = GetRuntimeClass()->m_lpszClassName;
  } catch (...) {
    return "framework exception";
  }
  return m_what.c_str();
}

CString CArchiveException::Describe() const {
  switch (m_cause) {
    case none:
      return WithName("No error occurred while accessing %s.", m_strFileName);
    case readOnly:
      return WithName("Tried to write to %s while it was being read.", m_strFileName);
    case endOfFile:
      return WithName("Unexpected end of file while reading %s.", m_strFileName);
    case writeOnly:
      return WithName("Tried to read from %s while it was being written.", m_strFileName);
    case badIndex:
      return WithName("%s is damaged: it refers to an object that it does not contain.", m_strFileName);
    case badClass:
      return WithName("%s holds a kind of object that this program does not know.", m_strFileName);
    case badSchema:
      return WithName("%s holds an object in a version that this program cannot read.", m_strFileName);
    case sharedObject:
      return WithName("%s is damaged: it stores one object in two of its lists.", m_strFileName);
    // An unlisted cause shares the generic sentence, so the message is never empty.
    case generic:
    default:
      return WithName("%s is not in a format that this program can read or write.", m_strFileName);
  }
}

// Takes errno values and groups them by what the user can be told; ENOENT is a missing file, while
// ENOTDIR, a path that runs through something other than a folder, is a bad path. Numbers not
// listed become generic.
int CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    case ESPIPE:
    case EINVAL:
    case EOVERFLOW:
      return badSeek;
    case EIO:
      return hardIO;
    case EBUSY:
    case ETXTBSY:
      return sharingViolation;
    case EDEADLK:
    case ENOLCK:
      return lockViolation;
    default:
      return generic;
  }
}

// The original number is kept beside the cause, as several numbers fall into one cause: EACCES and
// EROFS both become accessDenied.
void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
  throw CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

CString CFileException::Describe() const {
  switch (m_cause) {
    case none:
      return WithName("No error occurred while accessing %s.", m_strFileName);
    case fileNotFound:
      return WithName("%s was not found.", m_strFileName);
    case badPath:
      return WithName("All or part of the path %s is not valid.", m_strFileName);
    case tooManyOpenFiles:
      return WithName("%s could not be opened: too many files are open.", m_strFileName);
    case accessDenied:
      return WithName("Access to %s was denied.", m_strFileName);
    case invalidFile:
      return WithName("%s was used without being open.", m_strFileName);
    // OsErrorToException yields neither this cause nor directoryFull and endOfFile; they appear
    // only when a thrower names them.
    case removeCurrentDir:
      return WithName("%s is the current folder and cannot be removed.", m_strFileName);
    case directoryFull:
      return WithName("%s could not be created: its folder is full.", m_strFileName);
    case badSeek:
      return WithName("Could not move to the requested position in %s.", m_strFileName);
    case hardIO:
      return WithName("A hardware error occurred while accessing %s.", m_strFileName);
    case sharingViolation:
      return WithName("%s is in use by another program.", m_strFileName);
    case lockViolation:
      return WithName("%s could not be accessed: part of it is locked.", m_strFileName);
    case diskFull:
      return WithName("The disk is full: %s could not be written.", m_strFileName);
    case endOfFile:
      return WithName("Unexpected end of file while reading %s.", m_strFileName);
    case generic:
    default:
      return WithName("An unexpected error occurred while accessing %s.", m_strFileName);
  }
}

// A fixed sentence, since no file is involved.
CString CMemoryException::Describe() const { return CString("There is not enough memory to finish the operation."); }

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) { throw CArchiveException(cause, lpszArchiveName); }

// The cause and the system number are taken as given; use ThrowOsError to derive the cause from
// the number.
void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowUserException() { throw CUserException(); }

void AfxThrowMemoryException() { throw CMemoryException(); }
