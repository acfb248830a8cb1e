#pragma once

#include "tags/imagereader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <taglib/flacpicture.h>
#include <taglib/tbytevector.h>
#include <taglib/tlist.h>

namespace kst {

// How the tag layer names, checks and decodes cover pictures. The three MIME rules differ on
// purpose: each is what the format's handler has always written, and other software reads
// the files back with them.
class PictureRules
{
public:
    // Largest image file the layer writes as a cover (see ImageReader::MaxBytes).
    static constexpr qint64 MaxCoverBytes = ImageReader::MaxBytes;
    // Largest picture the layer decodes: a stored cover announcing more pixels is treated as
    // no cover rather than allocating gigabytes for it.
    static constexpr qint64 MaxCoverPixels = 8192LL * 8192LL;

    // The text after the last "." of path; the whole path when it has none. Not
    // pathtext::suffix: the MIME types below are built from it and keep a subtype, however
    // odd, where an empty suffix would leave a bare "image/".
    static QString extensionOf(const QString &path);

    // MP3 and AIFF: JPG and PNG by name, anything else "image/" + extension as written.
    static QString id3v2MimeType(const QString &imagePath);
    // FLAC, Ogg and ASF: only JPG by name, anything else "image/" + extension as written.
    static QString xiphMimeType(const QString &imagePath);
    // MP4: the TagLib::MP4::CoverArt format value for the extension (0 when unknown).
    static int mp4Format(const QString &imagePath);

    // Decodes bytes into image when they hold a picture of a sane size; otherwise returns
    // false and leaves image as it was.
    static bool decodeInto(const QByteArray &bytes, QImage &image);
    static QImage decode(const QByteArray &bytes);
    // Width and height as the picture's header states them; invalid when unknown.
    static QSize sizeOf(const QByteArray &bytes);

    // The bytes of the first front cover in a list of FLAC pictures; empty when there is none.
    static QByteArray frontCover(const TagLib::List<TagLib::FLAC::Picture *> &pictures);
    // The pictures that frontCover() would choose from: a new cover replaces these alone, and
    // the other pictures of a file (back cover, artist, ...) stay.
    static bool isFrontCover(const TagLib::FLAC::Picture *picture);
    static TagLib::FLAC::Picture *firstFrontCover(const TagLib::List<TagLib::FLAC::Picture *> &pictures);

    // A front cover picture block for the image file at path: its bytes unchanged, the size and
    // colour depth of the decoded picture and the xiph MIME type. Null when the file does not
    // hold a picture or cannot be read whole; the caller owns the result.
    static TagLib::FLAC::Picture *makeFlacPicture(const QString &imagePath);

    // The whole image file at path through an ImageReader; empty when it cannot be opened,
    // is not a regular file or is larger than MaxCoverBytes.
    static TagLib::ByteVector readImageFile(const QString &imagePath);

    static QByteArray toByteArray(const TagLib::ByteVector &bytes);
};

} // namespace kst
