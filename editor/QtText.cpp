/*
 * Converts between byte strings and QString by two routes: text is tested for UTF-8 and falls back
 * to Latin-1, while paths use QFile's name encoding.
 */
#include "editor/QtText.h"

#include <QFile>
#include <QStringDecoder>

#include "platform/win/Path.h"

bool IsValidUtf8(const char* data, qsizetype size) {
  // Stateless makes a sequence cut off at the end an error.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() is lazy: assigning to a QString runs it, and only then can hasError() answer.
  QString decoded = decoder.decode(QByteArrayView(data, size));
  return !decoder.hasError();
}

QString ToQString(const char* data, qsizetype size) {
  if (IsValidUtf8(data, size)) return QString::fromUtf8(data, size);
  return QString::fromLatin1(data, size);
}

QString ToQString(const CString& text) { return ToQString(text.c_str(), text.GetLength()); }

CString FromQString(const QString& text) {
  QByteArray bytes = text.toUtf8();
  return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

QString ToDisplayPath(const CString& path) { return ToQString(CString(tpath::ToSlashes(path.view()))); }

QString PathToQString(const CString& path) { return QFile::decodeName(QByteArray(path.c_str(), path.GetLength())); }

CString PathFromQString(const QString& path) {
  QByteArray bytes = QFile::encodeName(path);
  return CString(bytes.constData(), static_cast<int>(bytes.size()));
}
