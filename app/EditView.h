// The framework's plain-text view: a text editor over a document, which reads
// and writes the document's whole file as text.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

#include "platform/mfc/Document.h"

class CArchive;

class CEditView : public QPlainTextEdit, public CView {
  Q_OBJECT
public:
  explicit CEditView(QWidget* parent = nullptr);

  // Loading: replaces the text by the rest of the archive's file. Storing:
  // writes the text. A text that was not edited since it was read is written
  // back byte for byte; an edited one keeps the file's line ends (CRLF or LF)
  // and its encoding (UTF-8, else Latin-1).
  void SerializeRaw(CArchive& ar);

  // The text as the file's bytes, in the form SerializeRaw stores it.
  QByteArray TextBytes() const;

private:
  void OnTextModified(bool modified);

  QByteArray m_loaded;  // the bytes last read, while the text is unedited
  bool m_crlf = false;
  bool m_utf8 = true;
};
