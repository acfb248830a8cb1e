/*
 * Splits path text on its last '/' and last '.', without touching the disk. suffix and
 * dottedSuffix share suffixDot, so both agree on where a suffix starts.
 */
#include "base/pathtext.h"

namespace pathtext {

namespace {

// Index of the dot that starts the suffix, or -1.
int suffixDot(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: for "/a.b/c" the dot is at 2 and the slash
    // at 4, so the result is -1.
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

} // namespace

QString fileName(const QString &path)
{
    // With no '/', lastIndexOf gives -1 and mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folder(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0 means a file at the root, whose folder is "/".
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString suffix(const QString &path)
{
    const int dot = suffixDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString upperSuffix(const QString &path)
{
    return suffix(path).toUpper();
}

QString dottedSuffix(const QString &path)
{
    const int dot = suffixDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

} // namespace pathtext
