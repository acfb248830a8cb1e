#pragma once

#include <QString>

// The parts of a path's text, without asking the disk. Paths use '/' as Qt gives them.
// Only the file name part is looked at for a suffix: a dot in a folder name is not one. A
// name whose only dot is its first character (".mp3") has that suffix, as QFileInfo::suffix
// gives it. Stateless; callable from any thread.
namespace pathtext {

// The text after the last '/', or the whole path when it has none.
QString fileName(const QString &path);

// The folder part: everything before the last '/' ("/" for a file at the root, empty for a
// path without a '/').
QString folder(const QString &path);

// The file name's suffix after its last '.', as written ("Mp3"); empty when there is none.
QString suffix(const QString &path);

// The suffix in upper case ("MP3"), the form the lists of supported formats hold.
QString upperSuffix(const QString &path);

// The file name from its last dot on (".mp3", or "." for a name that ends in a dot), as
// written; empty when the file name has no dot. What a new name for the file keeps.
QString dottedSuffix(const QString &path);

} // namespace pathtext
