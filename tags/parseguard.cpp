#include "tags/parseguard.h"

#include "tags/tagstring.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kst {

namespace {

// Walks MP4 atoms the way TagLib's MP4::Atom does (same containers, same skips, a zero size
// meaning "to the end of the file"), counting atoms and depth instead of keeping them.
class Mp4Walk
{
public:
    explicit Mp4Walk(QFile &file) : file(file), fileSize(file.size()) {}

    bool atoms(qint64 begin, qint64 end, int depth)
    {
        if (depth > ParseGuard::MaxMp4Depth)
            return false;
        qint64 o = begin;
        while (o < end) {
            if (++count > ParseGuard::MaxMp4Atoms)
                return false;
            if (!file.seek(o))
                return true;
            const QByteArray header = file.read(8);
            if (header.size() != 8)
                return true;
            const auto *h = reinterpret_cast<const uchar *>(header.constData());
            qint64 length = (qint64(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
            if (length == 0) {
                length = fileSize - o;
            } else if (length == 1) {
                const QByteArray large = file.read(8);
                if (large.size() != 8)
                    return true;
                quint64 v = 0;
                for (char c : large)
                    v = (v << 8) | static_cast<uchar>(c);
                if (v > quint64(std::numeric_limits<qint64>::max()))
                    return true;
                length = static_cast<qint64>(v);
            }
            // TagLib ends the whole walk at an atom it cannot size.
            if (length < 8)
                return true;
            const QByteArray name = header.mid(4, 4);
            if (containers().contains(name)) {
                const qint64 skip = name == "meta" ? 4 : name == "stsd" ? 8 : 0;
                const qint64 headerSize = (h[0] | h[1] | h[2]) == 0 && h[3] == 1 ? 16 : 8;
                // TagLib walks a container's children up to its announced end, even past the
                // parent's; the end is taken as TagLib sees it.
                if (!atoms(o + headerSize + skip, o + length, depth + 1))
                    return false;
            }
            if (length > std::numeric_limits<qint64>::max() - o)
                return true;
            o += length;
        }
        return true;
    }

private:
    static const QSet<QByteArray> &containers()
    {
        static const QSet<QByteArray> names = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                               "minf", "moof", "traf", "trak", "stsd"};
        return names;
    }

    QFile &file;
    qint64 fileSize;
    int count = 0;
};

// Walks the frames of one ID3v2 tag as TagLib 1.13's ID3v2::Tag::parse does, down into the
// frames embedded in chapter (CHAP) and table of contents (CTOC) frames, and notes what would
// hurt TagLib: how many bytes of compressed frame data it would inflate, and how deep the
// embedded frames nest (TagLib parses them recursively without a limit).
class Id3v2Walk
{
public:
    qint64 compressed = 0;
    bool tooDeep = false;

    void tag(const uchar *tag, qint64 available)
    {
        if (available < 10)
            return;
        const int version = tag[3];
        const uchar flags = tag[5];
        // Version 2.2 has neither frame compression nor chapters.
        if (version < 3 || version > 4)
            return;
        qint64 size = 0;
        for (int i = 6; i < 10; ++i) {
            if (tag[i] & 0x80)
                return; // not a tag TagLib accepts
            size = (size << 7) | tag[i];
        }
        const uchar *data = tag + 10;
        qint64 dataSize = std::min(size, available - 10);
        // A 2.3 tag marked unsynchronised is decoded as a whole before its frames are read.
        QByteArray decodedTag;
        if (version == 3 && (flags & 0x80)) {
            if (!decode(data, dataSize, decodedTag))
                return;
            data = reinterpret_cast<const uchar *>(decodedTag.constData());
            dataSize = decodedTag.size();
        }
        qint64 pos = 0;
        qint64 length = dataSize;
        if ((flags & 0x40) && dataSize >= 4) {
            const qint64 extended = syncsafe(data);
            if (extended <= dataSize) {
                pos += extended;
                length -= extended;
            }
        }
        if (version == 4 && (flags & 0x10) && length >= 10)
            length -= 10;
        // TagLib's bound is unsigned: a tag shorter than a frame header wraps it around, and
        // only the end of the data stops the loop.
        frames(data, dataSize, pos, length >= 10 ? length - 10 : dataSize, version, version == 4 && (flags & 0x80), 0);
    }

private:
    static constexpr int maxDepth = 8;
    // Unsynchronised data is decoded into copies; a file of many tags claiming to be huge must
    // not make the guard itself copy without end.
    static constexpr qint64 maxDecodedBytes = 256 * 1024 * 1024;
    qint64 decodedBytes = 0;

    // TagLib's SynchData::decode: every 0x00 after 0xFF goes.
    bool decode(const uchar *data, qint64 size, QByteArray &out)
    {
        decodedBytes += size;
        if (decodedBytes > maxDecodedBytes) {
            tooDeep = true;
            return false;
        }
        out = QByteArray(reinterpret_cast<const char *>(data), int(size));
        out.replace(QByteArray("\xff\x00", 2), QByteArray("\xff", 1));
        return true;
    }

    static bool validId(const uchar *id)
    {
        for (int i = 0; i < 4; ++i) {
            if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9')))
                return false;
        }
        return true;
    }

    static quint32 plain(const uchar *p) { return (quint32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

    // TagLib's SynchData::toUInt: a value with a high bit set is read as a plain integer.
    static quint32 syncsafe(const uchar *p)
    {
        if ((p[0] | p[1] | p[2] | p[3]) & 0x80)
            return plain(p);
        return (quint32(p[0]) << 21) | (p[1] << 14) | (p[2] << 7) | p[3];
    }

    // The frames from pos while pos < end, in data of size bytes.
    void frames(const uchar *data, qint64 size, qint64 pos, qint64 end, int version, bool tagUnsync, int depth)
    {
        while (pos < end && pos + 10 <= size && !tooDeep) {
            const uchar *frame = data + pos;
            if (depth == 0 && frame[0] == 0)
                break;
            quint32 frameSize = version == 3 ? plain(frame + 4) : syncsafe(frame + 4);
            // iTunes writes 2.4 frames with 2.3 sizes; TagLib takes whichever lands on a frame.
            if (version == 4 && frameSize > 127) {
                const qint64 next = pos + 10 + frameSize;
                if (!(next + 4 <= size && validId(data + next))) {
                    const quint32 other = plain(frame + 4);
                    const qint64 alternative = pos + 10 + other;
                    if (alternative + 4 <= size && validId(data + alternative))
                        frameSize = other;
                }
            }
            const bool compression = version == 3 ? (frame[9] & 0x80) : (frame[9] & 0x08);
            const bool encryption = version == 3 ? (frame[9] & 0x40) : (frame[9] & 0x04);
            const bool lengthIndicator = version == 4 && (frame[9] & 0x01);
            const bool frameUnsync = version == 4 && (frame[9] & 0x02);
            if (!validId(frame) || frameSize <= (lengthIndicator ? 4u : 0u) || qint64(frameSize) > size - pos)
                break;
            const bool chapter = std::memcmp(frame, "CHAP", 4) == 0 || std::memcmp(frame, "CTOC", 4) == 0;
            if (compression && !encryption) {
                compressed += frameSize;
                // Chapters compress to almost nothing: their nesting cannot be seen, only
                // their compressed size.
                if (chapter)
                    tooDeep = true;
            } else if (chapter && !encryption) {
                embedded(frame, frameSize, version, tagUnsync || frameUnsync, lengthIndicator, depth);
            }
            pos += qint64(frameSize) + 10;
        }
    }

    void embedded(const uchar *frame, quint32 frameSize, int version, bool unsync, bool lengthIndicator, int depth)
    {
        if (depth + 1 > maxDepth) {
            tooDeep = true;
            return;
        }
        const qint64 skip = lengthIndicator ? 4 : 0;
        const uchar *data = frame + 10 + skip;
        qint64 size = qint64(frameSize) - skip;
        QByteArray decodedFields;
        if (unsync) {
            if (!decode(data, size, decodedFields))
                return;
            data = reinterpret_cast<const uchar *>(decodedFields.constData());
            size = decodedFields.size();
        }
        // The element ID up to its NUL, then the times (CHAP) or the flags, the entry count
        // and the child IDs (CTOC).
        const auto *nul = static_cast<const uchar *>(std::memchr(data, 0, size_t(size)));
        if (!nul)
            return;
        qint64 pos = nul - data + 1;
        if (std::memcmp(frame, "CHAP", 4) == 0) {
            pos += 16;
        } else {
            if (pos + 2 > size)
                return;
            int entries = data[pos + 1];
            pos += 2;
            while (entries-- > 0 && pos < size) {
                const auto *end = static_cast<const uchar *>(std::memchr(data + pos, 0, size_t(size - pos)));
                pos = end ? end - data + 1 : size;
            }
        }
        if (pos + 10 > size)
            return;
        frames(data, size, pos, size - 10 + 1, version, unsync, depth + 1);
    }
};

// The compressed ID3v2 frame data of every tag in the file (the largest value when chapters
// nest too deeply): wherever "ID3" starts a tag in the part that is searched, and in the
// "ID3 "/"id3 " chunks of RIFF and AIFF files.
qint64 compressedId3v2Bytes(QFile &file)
{
    const qint64 size = file.size();
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (!data)
        return 0;
    const qint64 searched = size <= ParseGuard::WholeScanBytes ? size : std::min<qint64>(size, 16 * 1024 * 1024);
    Id3v2Walk walk;
    for (qint64 at = 0; at + 3 <= searched && !walk.tooDeep;) {
        const void *hit = memmem(data + at, size_t(searched - at), "ID3", 3);
        if (!hit)
            break;
        at = static_cast<const uchar *>(hit) - data;
        walk.tag(data + at, size - at);
        at += 3;
    }
    // Past the searched part TagLib finds ID3v2 tags only in RIFF and AIFF chunks.
    const bool riff = size >= 12 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "FORM", 4) == 0);
    const bool bigEndian = size >= 4 && std::memcmp(data, "FORM", 4) == 0;
    for (qint64 o = 12; riff && o + 8 <= size;) {
        const uchar *h = data + o + 4;
        const qint64 length = bigEndian ? ((qint64(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3])
                                        : ((qint64(h[3]) << 24) | (h[2] << 16) | (h[1] << 8) | h[0]);
        const bool id3 = std::memcmp(data + o, "ID3 ", 4) == 0 || std::memcmp(data + o, "id3 ", 4) == 0;
        if (id3 && o + 8 >= searched && o + 11 <= size && std::memcmp(data + o + 8, "ID3", 3) == 0)
            walk.tag(data + o + 8, size - o - 8);
        o += 8 + length + (length & 1);
    }
    file.unmap(const_cast<uchar *>(data));
    return walk.tooDeep ? std::numeric_limits<qint64>::max() : walk.compressed;
}

bool mp4Family(const QString &path, const QByteArray &head)
{
    static const QSet<QString> suffixes = {QStringLiteral("M4A"), QStringLiteral("M4R"), QStringLiteral("M4B"),
                                           QStringLiteral("M4P"), QStringLiteral("MP4"), QStringLiteral("3G2"),
                                           QStringLiteral("M4V")};
    return suffixes.contains(upperSuffix(path)) || head.mid(4, 4) == "ftyp";
}

} // namespace

bool ParseGuard::safeToOpen(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // TagLib fails on its own
    const QByteArray head = file.read(12);
    if (mp4Family(path, head)) {
        Mp4Walk walk(file);
        if (!walk.atoms(0, file.size(), 0))
            return false;
    }
    return compressedId3v2Bytes(file) <= MaxCompressedFrameBytes;
}

} // namespace kst
