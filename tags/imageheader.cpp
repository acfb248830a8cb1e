#include "tags/imageheader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <climits>

namespace kst {

namespace {

quint32 bigEndian16(const uchar *p)
{
    return (quint32(p[0]) << 8) | p[1];
}

quint32 bigEndian32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

quint32 littleEndian16(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8);
}

quint32 littleEndian32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QSize sized(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return QSize();
    return QSize(int(width), int(height));
}

bool startsWith(const QByteArray &bytes, const char *signature, int length)
{
    return bytes.size() >= length && std::equal(signature, signature + length, bytes.constData());
}

bool isPng(const QByteArray &bytes)
{
    return startsWith(bytes, "\x89PNG\r\n\x1a\n", 8);
}

bool isJpeg(const QByteArray &bytes)
{
    return startsWith(bytes, "\xff\xd8\xff", 3);
}

bool isGif(const QByteArray &bytes)
{
    return startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6);
}

bool isBmp(const QByteArray &bytes)
{
    return startsWith(bytes, "BM", 2);
}

// The first chunk of a PNG is IHDR: width and height as 32-bit big-endian numbers.
QSize pngSize(const QByteArray &bytes)
{
    if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
        return QSize();
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    return sized(bigEndian32(p + 16), bigEndian32(p + 20));
}

// Walks the markers up to the first start-of-frame segment, which holds the height and the
// width; every segment but the standalone markers carries its own length.
QSize jpegSize(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const int size = bytes.size();
    int at = 2;
    while (at < size) {
        if (p[at] != 0xff)
            return QSize(); // not at a marker: damaged
        // Any number of 0xff may pad before a marker's code.
        while (at < size && p[at] == 0xff)
            ++at;
        if (at >= size)
            return QSize();
        const uchar code = p[at++];
        if (code == 0xd8 || code == 0x01 || (code >= 0xd0 && code <= 0xd7))
            continue; // standalone markers
        if (code == 0xd9 || code == 0xda)
            return QSize(); // end of image or start of scan before any frame header
        if (at + 2 > size)
            return QSize();
        const int length = int(bigEndian16(p + at));
        if (length < 2)
            return QSize();
        const bool startOfFrame = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
        if (startOfFrame) {
            // length, precision, height, width
            if (at + 7 > size)
                return QSize();
            return sized(bigEndian16(p + at + 5), bigEndian16(p + at + 3));
        }
        at += length;
    }
    return QSize();
}

QSize gifSize(const QByteArray &bytes)
{
    if (bytes.size() < 10)
        return QSize();
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    return sized(littleEndian16(p + 6), littleEndian16(p + 8));
}

// After the 14-byte file header comes the information header, whose own size tells its kind:
// 12 bytes (OS/2) holds 16-bit sizes, the later ones 32-bit sizes, the height negative for a
// picture stored top-down.
QSize bmpSize(const QByteArray &bytes)
{
    if (bytes.size() < 26)
        return QSize();
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 infoSize = littleEndian32(p + 14);
    if (infoSize == 12)
        return sized(littleEndian16(p + 18), littleEndian16(p + 20));
    if (infoSize < 40)
        return QSize();
    const qint32 height = qint32(littleEndian32(p + 22));
    return sized(qint32(littleEndian32(p + 18)), height < 0 ? -qint64(height) : qint64(height));
}

} // namespace

bool ImageHeader::isKnownKind(const QByteArray &bytes)
{
    return isPng(bytes) || isJpeg(bytes) || isGif(bytes) || isBmp(bytes);
}

QSize ImageHeader::sizeOf(const QByteArray &bytes)
{
    if (isPng(bytes))
        return pngSize(bytes);
    if (isJpeg(bytes))
        return jpegSize(bytes);
    if (isGif(bytes))
        return gifSize(bytes);
    if (isBmp(bytes))
        return bmpSize(bytes);
    if (bytes.isEmpty())
        return QSize();
    // Other kinds (TIFF, WebP, ...) through Qt's readers, which also read only the header.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

} // namespace kst
