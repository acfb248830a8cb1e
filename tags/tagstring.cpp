/*
 * Converts between Qt and TagLib strings, and turns paths into the local 8-bit file names TagLib
 * takes.
 */
#include "tags/tagstring.h"

namespace kst {

QString toQString(const TagLib::String &s)
{
    if (s.isLatin1())
        return QString::fromLatin1(s.toCString(false));
    return QString::fromUtf8(s.toCString(true));
}

TagLib::String toTagString(const QString &value)
{
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

QByteArray toFileName(const QString &path)
{
    return path.toLocal8Bit();
}

} // namespace kst
