#pragma once

#include <QString>

#include <taglib/tstring.h>

// The two string conversions every part of the tag layer uses.
namespace kst {

// Latin-1 strings through fromLatin1, everything else through UTF-8; both stop at a NUL.
QString toQString(const TagLib::String &s);

TagLib::String toTagString(const QString &value);

// TagLib takes file names in the local 8-bit encoding.
QByteArray toFileName(const QString &path);

} // namespace kst
