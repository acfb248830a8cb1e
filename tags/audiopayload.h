#pragma once

#include <QByteArray>
#include <QString>

namespace TagLib {
class File;
}

namespace kst {

// The part of a music file that a tag save must leave alone, found by walking the file's own
// structure: MPEG frames between the leading ID3v2 tag and the trailing tags, FLAC frames
// after the metadata blocks, every RIFF/AIFF chunk but the tag chunks, MP4 "mdat" contents
// with the chunk offsets that point into them, Ogg packets but the comment packet, the APE
// stream before its tags and everything after the ASF header object. The save guard compares
// the digest of this part before and after a save, and refuses to save a file whose
// structure does not add up, since TagLib then rewrites it from wrong offsets.
class AudioPayload
{
public:
    enum Status {
        Unknown,      // a kind of file this class does not walk; nothing is checked
        Consistent,   // the structure adds up; digest() covers the payload
        Inconsistent, // a size or offset points outside its container, or there is no audio
                      // stream where the kind of file needs one: do not save
    };

    // Walks the file at path as the kind of file TagLib opened it as (file must be the TagLib
    // file opened on path; it is only asked for facts it already knows).
    static AudioPayload scan(TagLib::File *file, const QString &path);

    Status status() const { return m_status; }
    QByteArray digest() const { return m_digest; }
    // Why the file is inconsistent, for the log.
    QString problem() const { return m_problem; }

private:
    Status m_status = Unknown;
    QByteArray m_digest;
    QString m_problem;
};

} // namespace kst
