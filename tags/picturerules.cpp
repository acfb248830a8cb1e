/*
 * Holds the picture rules shared by the tag handlers. MIME types and MP4 formats come from the
 * image path's extension, and images decode through Qt only when their header size stays under a
 * pixel cap. Picture lists are searched for their first FrontCover. makeFlacPicture reads the
 * image once, decodes those same bytes to fill in width, height and depth, and returns a new
 * picture, or null when the bytes don't decode.
 */
#include "tags/picturerules.h"

#include "tags/imageheader.h"
#include "tags/imagereader.h"
#include "tags/tagstring.h"

#include <QBuffer>
#include <QImageReader>

#include <taglib/mp4coverart.h>

namespace kst {

QString PictureRules::extensionOf(const QString &path)
{
    // With no dot, lastIndexOf gives -1 and the whole path is returned. "a/cover.jpg" gives "jpg".
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

QString PictureRules::id3v2MimeType(const QString &imagePath)
{
    const QString ext = extensionOf(imagePath);
    const QString upper = ext.toUpper();
    // JPG and PNG are matched in any case; other extensions keep their own case, so "x.Gif" gives
    // "image/Gif".
    if (upper == QLatin1String("JPG"))
        return QStringLiteral("image/jpeg");
    if (upper == QLatin1String("PNG"))
        return QStringLiteral("image/png");
    return QStringLiteral("image/%1").arg(ext);
}

QString PictureRules::xiphMimeType(const QString &imagePath)
{
    const QString ext = extensionOf(imagePath);
    // Unlike the ID3v2 rule, only JPG is normalised here: "x.PNG" gives "image/PNG".
    if (ext.toUpper() == QLatin1String("JPG"))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("image/%1").arg(ext);
}

int PictureRules::mp4Format(const QString &imagePath)
{
    const QString upper = extensionOf(imagePath).toUpper();
    if (upper == QLatin1String("JPG"))
        return TagLib::MP4::CoverArt::JPEG;
    if (upper == QLatin1String("PNG"))
        return TagLib::MP4::CoverArt::PNG;
    if (upper == QLatin1String("BMP"))
        return TagLib::MP4::CoverArt::BMP;
    if (upper == QLatin1String("GIF"))
        return TagLib::MP4::CoverArt::GIF;
    // Any extension other than the four named ones gives 0.
    return 0;
}

QSize PictureRules::sizeOf(const QByteArray &bytes)
{
    return ImageHeader::sizeOf(bytes);
}

bool PictureRules::decodeInto(const QByteArray &bytes, QImage &image)
{
    // On every failure path the caller's image is left untouched.
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt 5 has no allocation limit of its own: a 40000x40000 header would make it try.
    const QSize size = reader.size();
    // An unreadable header gives an invalid size. The product is taken in 64 bits, because
    // 50000x50000 (2.5e9) would overflow int.
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxCoverPixels)
        return false;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        return false;
    image = decoded;
    return true;
}

QImage PictureRules::decode(const QByteArray &bytes)
{
    QImage image;
    // Failure leaves image null, which callers test instead of a flag.
    decodeInto(bytes, image);
    return image;
}

bool PictureRules::isFrontCover(const TagLib::FLAC::Picture *picture)
{
    // Null entries in a list are skipped rather than dereferenced.
    return picture && picture->type() == TagLib::FLAC::Picture::FrontCover;
}

TagLib::FLAC::Picture *PictureRules::firstFrontCover(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    // Returns the list's own pointer, so OggTagFile can remove it and call again to find the next
    // front cover.
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (isFrontCover(picture))
            return picture;
    }
    return nullptr;
}

QByteArray PictureRules::frontCover(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    for (const TagLib::FLAC::Picture *picture : pictures) {
        if (isFrontCover(picture))
            return toByteArray(picture->data());
    }
    return QByteArray();
}

TagLib::FLAC::Picture *PictureRules::makeFlacPicture(const QString &imagePath)
{
    const TagLib::ByteVector data = readImageFile(imagePath);
    // The picture's facts come from the very bytes that are stored, not from a second read.
    const QImage image = decode(toByteArray(data));
    // An empty or unreadable path yields empty bytes, which decodeInto rejects, so no picture is
    // created.
    if (image.isNull())
        return nullptr;
    // The caller owns the picture; OggTagFile hands it to the comment.
    auto *picture = new TagLib::FLAC::Picture;
    picture->setData(data);
    picture->setWidth(image.width());
    picture->setHeight(image.height());
    picture->setColorDepth(image.depth());
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setDescription(TagLib::String("cover"));
    picture->setMimeType(toTagString(xiphMimeType(imagePath)));
    return picture;
}

TagLib::ByteVector PictureRules::readImageFile(const QString &imagePath)
{
    if (imagePath.isEmpty())
        return TagLib::ByteVector();
    ImageReader reader(toFileName(imagePath).constData());
    if (!reader.isOpen())
        return TagLib::ByteVector();
    return reader.data();
}

QByteArray PictureRules::toByteArray(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace kst
