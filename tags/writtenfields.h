#pragma once

#include "tags/tagfieldtable.h"

#include <QMap>
#include <QString>

namespace kst {

class ID3TagFileRef;

// What the setters of one open file were given. It bounds how much a save may add to the
// file, and after the save it is compared with what the saved file reads back: TagLib 1.13
// drops fields without a word on some damaged tags (a text frame it cannot parse swallows the
// new title when the track number is written), and such a save must not count as done.
class WrittenFields
{
public:
    void clear();
    // A text field of the table as given to its setter (the year as its number, empty for none).
    void note(FieldId field, const QString &value);
    void noteCover(const QString &imagePath);
    // A value that counts towards bytes() but is not compared: the comment (RIFF INFO has no
    // place TagLib keeps it in) and the track (MP4 and WAV keep no total).
    void noteUnchecked(const QString &value);

    // Bytes of tag data the values stand for in the worst encoding, with room for headers.
    qint64 bytes() const;

    // The first field that the file at path, opened afresh, does not read back as written;
    // empty when every field kept its value. handlerType is the kst::TagFileType serving the
    // path, or -1 when none does (the extended fields are then not written at all).
    QString verify(const QString &path, int handlerType) const;
    // The same on a reference already open on the saved file.
    QString verify(ID3TagFileRef &ref, int handlerType) const;

private:
    QMap<FieldId, QString> m_text;
    qint64 m_uncheckedBytes = 0;
    bool m_coverSet = false;
    QString m_coverPath;
};

} // namespace kst
