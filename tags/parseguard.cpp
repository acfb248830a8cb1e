#include "tags/parseguard.h"

#include "base/pathtext.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace kst {

namespace {

// How many steps the long loops take between two looks at the abandon flag.
constexpr int abandonCheckSteps = 4096;

bool isSet(const std::atomic_bool *flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

// Reads a file through one buffer that follows a walk moving forward, so the file is read
// about once whatever the walk does. A read that comes short of the size the file had when
// the check began (the file shrank meanwhile) or a set abandon flag breaks the window: every
// later read fails, and so does the check.
class FileWindow
{
public:
    FileWindow(QFile &source, qint64 sizeAtStart, const std::atomic_bool *abandonFlag)
        : file(source), fileSize(sizeAtStart), abandon(abandonFlag)
    {
    }

    qint64 size() const { return fileSize; }
    bool broken() const { return failed; }

    bool abandoned()
    {
        if (isSet(abandon))
            failed = true;
        return failed;
    }

    // The len bytes at pos, valid until the next call; null when they lie past the end or the
    // window is broken.
    const uchar *at(qint64 pos, qint64 len)
    {
        if (failed || pos < 0 || len < 0 || pos > fileSize - len)
            return nullptr;
        if (pos >= start && pos - start <= buffer.size() - len)
            return bytes() + (pos - start);
        if (abandoned())
            return nullptr;
        const qint64 want = std::max(len, std::min(windowBytes, fileSize - pos));
        if (want > std::numeric_limits<int>::max()) {
            failed = true;
            return nullptr;
        }
        buffer.resize(int(want));
        start = pos;
        if (!readAt(pos, buffer.data(), want)) {
            buffer.clear();
            failed = true;
            return nullptr;
        }
        return bytes();
    }

    // Copies the len bytes at pos without moving the window: for looking ahead.
    bool peek(qint64 pos, qint64 len, uchar *out)
    {
        if (failed || pos < 0 || len < 0 || pos > fileSize - len)
            return false;
        if (pos >= start && pos - start <= buffer.size() - len) {
            std::memcpy(out, bytes() + (pos - start), size_t(len));
            return true;
        }
        if (!readAt(pos, reinterpret_cast<char *>(out), len)) {
            failed = true;
            return false;
        }
        return true;
    }

private:
    static constexpr qint64 windowBytes = 1024 * 1024;

    const uchar *bytes() const { return reinterpret_cast<const uchar *>(buffer.constData()); }

    bool readAt(qint64 pos, char *out, qint64 len)
    {
        if (!file.seek(pos))
            return false;
        for (qint64 done = 0; done < len;) {
            const qint64 n = file.read(out + done, len - done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    QFile &file;
    const qint64 fileSize;
    const std::atomic_bool *abandon;
    QByteArray buffer;
    qint64 start = 0;
    bool failed = false;
};

// The bytes of one tag or frame: a stretch of the file, or a decoded copy in memory.
class Bytes
{
public:
    Bytes(FileWindow &source, qint64 offset, qint64 size) : window(&source), begin(offset), length(std::max<qint64>(0, size)) {}
    Bytes(const uchar *copy, qint64 size) : memory(copy), length(std::max<qint64>(0, size)) {}

    qint64 size() const { return length; }

    const uchar *at(qint64 pos, qint64 len)
    {
        if (pos < 0 || len < 0 || pos > length - len)
            return nullptr;
        return memory ? memory + pos : window->at(begin + pos, len);
    }

    bool peek(qint64 pos, qint64 len, uchar *out)
    {
        if (pos < 0 || len < 0 || pos > length - len)
            return false;
        if (memory) {
            std::memcpy(out, memory + pos, size_t(len));
            return true;
        }
        return window->peek(begin + pos, len, out);
    }

private:
    FileWindow *window = nullptr;
    const uchar *memory = nullptr;
    qint64 begin = 0;
    qint64 length = 0;
};

// Walks MP4 atoms the way TagLib's MP4::Atom does (same containers, same skips, a zero size
// meaning "to the end of the file"), counting atoms and depth instead of keeping them.
class Mp4Walk
{
public:
    Mp4Walk(QFile &source, qint64 sizeAtStart, const std::atomic_bool *abandonFlag)
        : file(source), fileSize(sizeAtStart), abandon(abandonFlag)
    {
    }

    // A header that cannot be read whole inside the size the file had at the start: the file
    // shrank while it was walked, or the walk was abandoned.
    bool failed = false;

    bool atoms(qint64 begin, qint64 end, int depth)
    {
        if (depth > ParseGuard::MaxMp4Depth)
            return false;
        qint64 o = begin;
        while (o < end) {
            if (++count > ParseGuard::MaxMp4Atoms)
                return false;
            if (count % abandonCheckSteps == 0 && isSet(abandon))
                return fail();
            if (o + 8 > fileSize)
                return true;
            if (!file.seek(o))
                return fail();
            const QByteArray header = file.read(8);
            if (header.size() != 8)
                return fail();
            const auto *h = reinterpret_cast<const uchar *>(header.constData());
            qint64 length = (qint64(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
            if (length == 0) {
                length = fileSize - o;
            } else if (length == 1) {
                if (o + 16 > fileSize)
                    return true;
                const QByteArray large = file.read(8);
                if (large.size() != 8)
                    return fail();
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
    bool fail()
    {
        failed = true;
        return false;
    }

    static const QSet<QByteArray> &containers()
    {
        static const QSet<QByteArray> names = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                               "minf", "moof", "traf", "trak", "stsd"};
        return names;
    }

    QFile &file;
    const qint64 fileSize;
    const std::atomic_bool *abandon;
    int count = 0;
};

// Walks the frames of one ID3v2 tag as TagLib 1.13's ID3v2::Tag::parse does, down into the
// frames embedded in chapter (CHAP) and table of contents (CTOC) frames, and notes what would
// hurt TagLib: how many bytes of compressed frame data it would inflate, and how deep the
// embedded frames nest (TagLib parses them recursively without a limit). Frames follow each
// other, so the walk reads the tag once, front to back.
class Id3v2Walk
{
public:
    explicit Id3v2Walk(FileWindow &source) : window(source) {}

    qint64 compressed = 0;
    bool tooDeep = false;

    // The tag whose header starts at offset at of the file.
    void tag(qint64 at)
    {
        const uchar *h = window.at(at, 10);
        if (!h)
            return;
        uchar header[10];
        std::memcpy(header, h, sizeof header);
        const int version = header[3];
        const uchar flags = header[5];
        // Version 2.2 has neither frame compression nor chapters.
        if (version < 3 || version > 4)
            return;
        qint64 size = 0;
        for (int i = 6; i < 10; ++i) {
            if (header[i] & 0x80)
                return; // not a tag TagLib accepts
            size = (size << 7) | header[i];
        }
        Bytes data(window, at + 10, std::min(size, window.size() - at - 10));
        // A 2.3 tag marked unsynchronised is decoded as a whole before its frames are read.
        QByteArray decodedTag;
        if (version == 3 && (flags & 0x80)) {
            const uchar *raw = data.at(0, data.size());
            if (!raw || !decode(raw, data.size(), decodedTag))
                return;
            data = Bytes(reinterpret_cast<const uchar *>(decodedTag.constData()), decodedTag.size());
        }
        qint64 pos = 0;
        qint64 length = data.size();
        uchar extendedSize[4];
        if ((flags & 0x40) && data.peek(0, 4, extendedSize)) {
            const qint64 extended = syncsafe(extendedSize);
            if (extended <= data.size()) {
                pos += extended;
                length -= extended;
            }
        }
        if (version == 4 && (flags & 0x10) && length >= 10)
            length -= 10;
        // TagLib's bound is unsigned: a tag shorter than a frame header wraps it around, and
        // only the end of the data stops the loop.
        frames(data, pos, length >= 10 ? length - 10 : data.size(), version, version == 4 && (flags & 0x80), 0);
    }

private:
    static constexpr int maxDepth = 8;
    // Unsynchronised data is decoded into copies; a file of many tags claiming to be huge must
    // not make the guard itself copy without end.
    static constexpr qint64 maxDecodedBytes = 256 * 1024 * 1024;

    FileWindow &window;
    qint64 decodedBytes = 0;
    qint64 steps = 0;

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

    static bool validIdAt(Bytes &data, qint64 pos)
    {
        uchar id[4];
        return data.peek(pos, 4, id) && validId(id);
    }

    static quint32 plain(const uchar *p) { return (quint32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

    // TagLib's SynchData::toUInt: a value with a high bit set is read as a plain integer.
    static quint32 syncsafe(const uchar *p)
    {
        if ((p[0] | p[1] | p[2] | p[3]) & 0x80)
            return plain(p);
        return (quint32(p[0]) << 21) | (p[1] << 14) | (p[2] << 7) | p[3];
    }

    // The frames from pos while pos < end.
    void frames(Bytes &data, qint64 pos, qint64 end, int version, bool tagUnsync, int depth)
    {
        const qint64 size = data.size();
        while (pos < end && pos + 10 <= size && !tooDeep) {
            if (++steps % abandonCheckSteps == 0 && window.abandoned())
                return;
            const uchar *header = data.at(pos, 10);
            if (!header)
                return;
            uchar frame[10];
            std::memcpy(frame, header, sizeof frame);
            if (depth == 0 && frame[0] == 0)
                break;
            quint32 frameSize = version == 3 ? plain(frame + 4) : syncsafe(frame + 4);
            // iTunes writes 2.4 frames with 2.3 sizes; TagLib takes whichever lands on a frame.
            if (version == 4 && frameSize > 127 && !validIdAt(data, pos + 10 + frameSize)) {
                const quint32 other = plain(frame + 4);
                if (validIdAt(data, pos + 10 + other))
                    frameSize = other;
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
                // TagLib cuts a frame that runs past the tag at the tag's end.
                const qint64 contentSize = std::min<qint64>(frameSize, size - pos - 10);
                const uchar *content = data.at(pos + 10, contentSize);
                if (!content)
                    return;
                embedded(frame, content, contentSize, version, tagUnsync || frameUnsync, lengthIndicator, depth);
            }
            pos += qint64(frameSize) + 10;
        }
    }

    void embedded(const uchar *frame, const uchar *content, qint64 contentSize, int version, bool unsync,
                  bool lengthIndicator, int depth)
    {
        if (depth + 1 > maxDepth) {
            tooDeep = true;
            return;
        }
        const qint64 skip = lengthIndicator ? 4 : 0;
        if (contentSize < skip)
            return;
        const uchar *data = content + skip;
        qint64 size = contentSize - skip;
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
        Bytes inner(data, size);
        frames(inner, pos, size - 10 + 1, version, unsync, depth + 1);
    }
};

// Where TagLib's MPEG reader looks for its tag: the first "ID3" of the searched part (it stops
// there, or earlier at an audio frame). -1 when there is none.
qint64 firstId3(FileWindow &window, qint64 searched)
{
    constexpr qint64 block = 1024 * 1024;
    for (qint64 at = 0; at + 3 <= searched; at += block - 2) {
        const qint64 length = std::min(block, searched - at);
        const uchar *bytes = window.at(at, length);
        if (!bytes || window.abandoned())
            return -1;
        if (const void *hit = memmem(bytes, size_t(length), "ID3", 3))
            return at + (static_cast<const uchar *>(hit) - bytes);
    }
    return -1;
}

// Where TagLib's WAV (little-endian) or AIFF (big-endian) reader finds its tag: the data of
// the first "ID3 " or "id3 " chunk, walking the chunks as its RIFF reader does (which does not
// look at the file's magic). -1 when there is none.
qint64 firstId3Chunk(FileWindow &window, bool bigEndian)
{
    const qint64 size = window.size();
    qint64 steps = 0;
    for (qint64 o = 12; o + 8 <= size;) {
        if (++steps % abandonCheckSteps == 0 && window.abandoned())
            return -1;
        const uchar *chunk = window.at(o, 8);
        if (!chunk)
            return -1;
        for (int i = 0; i < 4; ++i) {
            if (chunk[i] < 32 || chunk[i] > 127)
                return -1;
        }
        const uchar *h = chunk + 4;
        const qint64 length = bigEndian ? ((qint64(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3])
                                        : ((qint64(h[3]) << 24) | (h[2] << 16) | (h[1] << 8) | h[0]);
        if (o + 8 + length > size)
            return -1;
        if (std::memcmp(chunk, "ID3 ", 4) == 0 || std::memcmp(chunk, "id3 ", 4) == 0)
            return o + 8;
        o += 8 + length;
        // A pad byte follows an odd-sized chunk when it is zero.
        if (o & 1) {
            const uchar *pad = window.at(o, 1);
            if (pad && *pad == 0)
                ++o;
        }
    }
    return -1;
}

// The compressed ID3v2 frame data of the tags TagLib reads (the largest value when chapters
// nest too deeply), or -1 when the file could not be read whole: the tag at the first "ID3"
// of the searched part, and the tags of the first ID3 chunk of a RIFF or an AIFF reading.
// Each walk reads the file front to back through its own window.
qint64 compressedId3v2Bytes(QFile &file, qint64 size, const std::atomic_bool *abandon)
{
    const qint64 searched = size <= ParseGuard::WholeScanBytes ? size : std::min<qint64>(size, 16 * 1024 * 1024);
    qint64 compressed = 0;
    QSet<qint64> walked;
    auto walk = [&](const std::function<qint64(FileWindow &)> &find) {
        FileWindow window(file, size, abandon);
        const qint64 at = find(window);
        if (at >= 0 && !walked.contains(at)) {
            walked.insert(at);
            Id3v2Walk tag(window);
            tag.tag(at);
            compressed = tag.tooDeep ? std::numeric_limits<qint64>::max() : std::max(compressed, tag.compressed);
        }
        return !window.broken();
    };
    if (!walk([searched](FileWindow &w) { return firstId3(w, searched); })
        || !walk([](FileWindow &w) { return firstId3Chunk(w, false); })
        || !walk([](FileWindow &w) { return firstId3Chunk(w, true); }))
        return -1;
    return compressed;
}

bool mp4Family(const QString &path, const QByteArray &head)
{
    static const QSet<QString> suffixes = {QStringLiteral("M4A"), QStringLiteral("M4R"), QStringLiteral("M4B"),
                                           QStringLiteral("M4P"), QStringLiteral("MP4"), QStringLiteral("3G2"),
                                           QStringLiteral("M4V")};
    return suffixes.contains(pathtext::upperSuffix(path)) || head.mid(4, 4) == "ftyp";
}

} // namespace

bool ParseGuard::safeToOpen(const QString &path, const std::atomic_bool *abandon)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // TagLib fails on its own
    const qint64 size = file.size();
    const QByteArray head = file.read(12);
    if (mp4Family(path, head)) {
        Mp4Walk walk(file, size, abandon);
        if (!walk.atoms(0, size, 0))
            return false;
    }
    const qint64 compressed = compressedId3v2Bytes(file, size, abandon);
    return compressed >= 0 && compressed <= MaxCompressedFrameBytes && !isSet(abandon);
}

} // namespace kst
