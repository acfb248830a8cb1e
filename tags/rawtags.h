#pragma once

#include <QList>
#include <QString>

namespace TagLib {
class File;
}

namespace kst {

// Every key, frame, item or atom of every tag a file holds, as stored: what is in a file
// beyond the fields the form shows. Pictures and other binary values are given as their
// MIME type and size, never as their bytes.
class RawTags
{
public:
    struct Entry
    {
        QString tag;   // "ID3v2.4", "ID3v1", "APE", "Xiph", "FLAC picture", "RIFF INFO", "ASF", "MP4"
        QString key;   // frame ID (with the description of TXXX, COMM, USLT frames), item key, atom name
        QString value; // the text; for pictures "MIME type, N bytes"
    };

    static QList<Entry> list(TagLib::File *file);

    // "image/jpeg" and the like for picture bytes, by their signature; empty when unknown.
    static QString mimeTypeOf(const QByteArray &bytes);
};

} // namespace kst
