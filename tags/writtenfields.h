#pragma once

#include "tags/tagfieldtable.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

namespace kst {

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

    // What the saved file, opened afresh, reads back: a field's value and the cover's bytes.
    struct ReadBack {
        bool opened = false;
        std::function<QString(FieldId)> value;
        std::function<QByteArray()> coverData;
    };

    // The first field that the saved file does not read back as written; empty when every
    // field kept its value. handlerType is the kst::TagFileType serving the path, or -1 when
    // none does (the extended fields are then not written at all).
    QString verify(const ReadBack &saved, int handlerType) const;

private:
    QMap<FieldId, QString> m_text;
    qint64 m_uncheckedBytes = 0;
    bool m_coverSet = false;
    QString m_coverPath;
};

} // namespace kst
