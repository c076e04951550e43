// Conversions between the program's byte strings and Qt's strings. Texts of
// the string table, of files and of paths are bytes; they are shown as UTF-8
// when they are valid UTF-8 and as Latin-1 otherwise, so that no byte is lost.
#pragma once

#include <QString>

#include "platform/mfc/CString.h"

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const char* data, qsizetype size);

// The text for Qt: UTF-8 when valid, else each byte as one Latin-1 character.
QString ToQString(const CString& text);
QString ToQString(const char* data, qsizetype size);

// A text typed or chosen in Qt, as UTF-8 bytes.
CString FromQString(const QString& text);

// A path or a text holding paths as a person reads it here: every "\\"
// shown as "/". The program keeps and stores its paths as they are.
QString ToDisplayPath(const CString& path);

// A file-system path for Qt and back, in the file system's encoding.
QString PathToQString(const CString& path);
CString PathFromQString(const QString& path);
