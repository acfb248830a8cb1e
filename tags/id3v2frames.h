#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <taglib/tbytevector.h>

namespace TagLib {
namespace ID3v2 {
class Tag;
}
} // namespace TagLib

namespace kst {

// The ID3v2 frame table and frame access shared by the MP3 and AIFF handlers and by the FLAC
// handler in ID3v2 mode.
class Id3v2Frames
{
public:
    // Frames by the keys of the field table: a frame ID, or "TXXX:NAME" for the user text
    // frame described NAME. has() is true for a frame holding empty text too.
    static bool has(const TagLib::ID3v2::Tag *tag, const char *key);
    // The lyrics of the first USLT frame, the joined text of the first text frame, the value
    // of a user text frame. Empty when there is none or it is of an unexpected class.
    static QString read(const TagLib::ID3v2::Tag *tag, const char *key);
    // Replaces every frame of the key by one holding value. An empty value leaves an empty
    // frame when keepEmpty is set and no frame otherwise.
    static void write(TagLib::ID3v2::Tag *tag, const char *key, const QString &value, bool keepEmpty);
    static void remove(TagLib::ID3v2::Tag *tag, const char *key);

    // The picture bytes of the first APIC frame, whatever its picture type.
    static QByteArray picture(const TagLib::ID3v2::Tag *tag);

    // Replaces every APIC frame by one holding the image file's bytes unchanged; when the image
    // cannot be read no frame is added, so the cover is removed.
    static void setPicture(TagLib::ID3v2::Tag *tag, const QString &imagePath);

    // ID3v2.3 has no release date frame and TagLib drops TDRL when it writes version 2.3. Before
    // such a save the release date is copied into the user text frame "RELEASETIME", which
    // text(TDRL) falls back to; before a 2.4 save a stale copy is removed.
    static void prepareReleaseDate(TagLib::ID3v2::Tag *tag, int version);
};

} // namespace kst
