#include "app/EditView.h"

#include <QFontDatabase>
#include <QTextDocument>

#include "editor/QtText.h"
#include "platform/mfc/CArchive.h"

namespace {

// CRLF when the text has line ends and every one of them is CRLF.
bool UsesCrLf(const QByteArray& bytes) {
  qsizetype lf = bytes.count('\n');
  return lf > 0 && bytes.count("\r\n") == lf;
}

}  // namespace

CEditView::CEditView(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  connect(document(), &QTextDocument::modificationChanged, this, &CEditView::OnTextModified);
}

void CEditView::OnTextModified(bool modified) {
  if (!modified) return;
  m_loaded.clear();
  if (CDocument* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
}

QByteArray CEditView::TextBytes() const {
  if (!document()->isModified() && !m_loaded.isNull()) return m_loaded;
  // Blocks are separated by the paragraph separator in the raw text; the raw
  // text keeps what the plain text would change (no-break spaces).
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
  text.replace(QChar::LineSeparator, m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
  return m_utf8 ? text.toUtf8() : text.toLatin1();
}

void CEditView::SerializeRaw(CArchive& ar) {
  if (ar.IsLoading()) {
    ULONGLONG size = ar.GetBytesRemaining();
    if (size > static_cast<ULONGLONG>(INT32_MAX)) AfxThrowArchiveException(CArchiveException::generic, ar.m_strFileName);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (size) ar.Read(bytes.data(), static_cast<UINT>(size));
    m_crlf = UsesCrLf(bytes);
    m_utf8 = IsValidUtf8(bytes.constData(), bytes.size());
    QString text = m_utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    if (m_crlf) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(text);
    document()->setModified(false);
    m_loaded = bytes;
    if (m_loaded.isNull()) m_loaded = QByteArray("");  // an empty file is still known
  } else {
    QByteArray bytes = TextBytes();
    if (!bytes.isEmpty()) ar.Write(bytes.constData(), static_cast<UINT>(bytes.size()));
    m_loaded = bytes;
    if (m_loaded.isNull()) m_loaded = QByteArray("");
    document()->setModified(false);
  }
}
