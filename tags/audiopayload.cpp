/*
 * Computes a SHA-1 digest, per kind of file, over the bytes a tag save should not change, and
 * checks that every size and offset on the way stays inside its container. scan() reads the file
 * into memory when it is at most 4 MiB and maps it otherwise, then picks the walk by the dynamic
 * type of the TagLib file. The result carries the digest when the walk is consistent, or the
 * Scanner's problem text when it is not. Each walk feeds byte ranges and numbers into one hash in
 * file order, so the order of add() and addNumber() calls is part of the digest.
 */
#include "tags/audiopayload.h"

#include <QCryptographicHash>
#include <QFile>

#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/aifffile.h>
#include <taglib/oggfile.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cstring>

namespace kst {

namespace {

// Reads the mapped bytes of one file and feeds the payload into a digest. Every walk stops
// at the first size that points outside its container.
class Scanner
{
public:
    Scanner(const uchar *bytes, quint64 length) : data(bytes), size(length), hash(QCryptographicHash::Sha1) {}

    AudioPayload::Status mpeg(long firstFrame);
    AudioPayload::Status flac();
    AudioPayload::Status riff(bool aiff);
    AudioPayload::Status mp4();
    AudioPayload::Status ogg();
    AudioPayload::Status ape();
    AudioPayload::Status asf();

    QByteArray digest() { return hash.result(); }
    QString problem;

private:
    AudioPayload::Status fail(const char *why)
    {
        problem = QString::fromLatin1(why);
        return AudioPayload::Inconsistent;
    }
    // True when [off, off + len) lies inside the data. Comparing len with size - off only after
    // off <= size holds avoids the overflow that off + len could hit.
    bool has(quint64 off, quint64 len) const { return off <= size && len <= size - off; }
    bool matches(quint64 off, const char *text) const
    {
        const size_t n = std::strlen(text);
        return has(off, n) && std::memcmp(data + off, text, n) == 0;
    }
    // Reads the bytes big-endian and unchecked, so callers confirm the range with has() first.
    quint64 be(quint64 off, int bytes) const
    {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | data[off + i];
        return v;
    }
    // Little-endian: the byte at off + bytes - 1 is the most significant, so the bytes 01 00 00 00
    // read as 1.
    quint64 le(quint64 off, int bytes) const
    {
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | data[off + i];
        return v;
    }
    // Feeds the range in pieces of 1 << 26 bytes (64 MiB), so a 100 MiB range goes in as 64 MiB
    // and then 36 MiB.
    void add(quint64 off, quint64 len)
    {
        // QCryptographicHash takes int lengths.
        constexpr quint64 piece = 1 << 26;
        while (len > 0) {
            const quint64 n = std::min(len, piece);
            hash.addData(reinterpret_cast<const char *>(data + off), static_cast<int>(n));
            off += n;
            len -= n;
        }
    }
    // Hashes the eight bytes of v in the machine's byte order, so digests compare only between
    // machines of the same byte order.
    void addNumber(qint64 v) { hash.addData(reinterpret_cast<const char *>(&v), sizeof v); }

    bool id3v2End(quint64 off, quint64 &end);
    bool trailingTagsStart(quint64 begin, quint64 &end);
    bool mp4Atoms(quint64 begin, quint64 end, int depth, qint64 mdatStart);

    const uchar *data;
    quint64 size;
    QCryptographicHash hash;
};

// The end of an ID3v2 tag that starts at off ("ID3", version, flags, syncsafe size).
bool Scanner::id3v2End(quint64 off, quint64 &end)
{
    if (!has(off, 10))
        return false;
    // Each of the four size bytes carries 7 bits, and a set top bit rejects the tag. The bytes 00
    // 00 02 01 give 2 * 128 + 1 = 257 body bytes, so a tag at 0 without a footer ends at 267. Flag
    // bit 0x10 adds a 10-byte footer.
    quint64 body = 0;
    for (int i = 0; i < 4; ++i) {
        const uchar b = data[off + 6 + i];
        if (b & 0x80)
            return false;
        body = (body << 7) | b;
    }
    const bool footer = data[off + 5] & 0x10;
    end = off + 10 + body + (footer ? 10 : 0);
    return end <= size;
}

// Where the trailing APE tag and ID3v1 tag begin, as TagLib finds them: ID3v1 in the last 128
// bytes, an APE footer right before it or at the end.
bool Scanner::trailingTagsStart(quint64 begin, quint64 &end)
{
    // end starts at the file size and moves back over each trailing tag found. begin is the lowest
    // place a tag may start, so a tag that would reach into the audio is not taken.
    end = size;
    if (size >= 128 && size - 128 >= begin && matches(size - 128, "TAG"))
        end = size - 128;
    if (end >= 32 && end - 32 >= begin && matches(end - 32, "APETAGEX")) {
        // The footer's size at offset 12 counts the items and the footer but not the header.
        // Whether there is a header is bit 31 of the flags at offset 20, and if so its 32 bytes
        // are added back.
        const quint64 tagSize = le(end - 32 + 12, 4);
        const bool header = le(end - 32 + 20, 4) & 0x80000000u;
        const quint64 whole = tagSize + (header ? 32 : 0);
        // A size below the footer's own 32 bytes, or a tag reaching before begin, fails the walk.
        if (tagSize < 32 || whole > end - begin)
            return false;
        end -= whole;
    }
    return true;
}

// The leading ID3v2 tag is only checked for fitting the file; the audio start comes from TagLib's
// first frame offset, which is negative when TagLib found no frame. The digest covers everything
// from that frame to the trailing tags.
AudioPayload::Status Scanner::mpeg(long firstFrame)
{
    if (matches(0, "ID3")) {
        quint64 end = 0;
        if (!id3v2End(0, end))
            return fail("ID3v2 tag larger than the file");
    }
    if (firstFrame < 0)
        return fail("no MPEG audio frame");
    quint64 end = 0;
    if (!trailingTagsStart(static_cast<quint64>(firstFrame), end))
        return fail("APE tag larger than the file");
    if (static_cast<quint64>(firstFrame) > end)
        return fail("first MPEG frame after the end of the audio");
    add(firstFrame, end - firstFrame);
    return AudioPayload::Consistent;
}

AudioPayload::Status Scanner::flac()
{
    quint64 start = 0;
    if (matches(0, "ID3") && !id3v2End(0, start))
        return fail("ID3v2 tag larger than the file");
    // TagLib looks for the stream marker anywhere after the ID3v2 tag.
    const uchar *found = nullptr;
    // The scan checks one byte first and calls memcmp only on an 'f'; i + 4 <= size keeps the
    // 4-byte compare inside the data.
    for (quint64 i = start; i + 4 <= size && !found; ++i) {
        if (data[i] == 'f' && std::memcmp(data + i, "fLaC", 4) == 0)
            found = data + i;
    }
    if (!found)
        return fail("no FLAC stream marker");
    quint64 p = static_cast<quint64>(found - data) + 4;
    // Each metadata block has a 4-byte header: a last-block flag in the top bit, a 7-bit type and
    // a 24-bit big-endian length. The first block must be type 0, and type 127 is rejected. The
    // walk ends after the block flagged last, leaving p at the first audio frame.
    for (bool first = true;; first = false) {
        if (!has(p, 4))
            return fail("FLAC metadata block header past the end");
        const bool last = data[p] & 0x80;
        const int type = data[p] & 0x7f;
        const quint64 length = be(p + 1, 3);
        if ((first && type != 0) || type == 127)
            return fail("invalid FLAC metadata block");
        if (!has(p + 4, length))
            return fail("FLAC metadata block larger than the file");
        p += 4 + length;
        if (last)
            break;
    }
    quint64 end = size;
    // Only an ID3v1 tag is cut from the end here, and only when it lies past the metadata.
    if (size >= 128 && size - 128 >= p && matches(size - 128, "TAG"))
        end = size - 128;
    add(p, end - p);
    return AudioPayload::Consistent;
}

// Walks the chunks after the 12-byte header. Each chunk adds its 4-byte name and its body to the
// digest but not its size field. ID3 chunks are left out as tag chunks, and in WAV so is a LIST
// chunk of type INFO. AIFF sizes are big-endian and WAV sizes little-endian.
AudioPayload::Status Scanner::riff(bool aiff)
{
    if (!matches(0, aiff ? "FORM" : "RIFF") || !has(0, 12))
        return fail("no RIFF header");
    quint64 o = 12;
    while (has(o, 8)) {
        for (int i = 0; i < 4; ++i) {
            // A name byte outside printable ASCII (32 to 126) means the walk has lost the chunk
            // boundaries.
            if (data[o + i] < 32 || data[o + i] > 126)
                return fail("invalid chunk name");
        }
        const quint64 length = aiff ? be(o + 4, 4) : le(o + 4, 4);
        if (!has(o + 8, length))
            return fail("chunk larger than the file");
        const bool tagChunk = matches(o, "ID3 ") || matches(o, "id3 ")
            || (!aiff && matches(o, "LIST") && length >= 4 && matches(o + 8, "INFO"));
        if (!tagChunk) {
            add(o, 4);
            add(o + 8, length);
        }
        // For example, a chunk of length 5 at 12 ends at 12 + 8 + 5 = 25, and a zero byte at 25 is
        // skipped, so the next chunk starts at 26.
        o += 8 + length;
        // A pad byte follows an odd chunk, when it is there.
        if ((o & 1) && o < size && data[o] == 0)
            ++o;
    }
    // Fewer than 8 bytes left over are not a chunk; TagLib overwrites them with new chunks.
    return AudioPayload::Consistent;
}

// Walks the atoms in [begin, end) recursively. Container atoms recurse into their bodies, and the
// body of a top-level mdat is hashed whole. Entries of stco and co64 tables, and a tfhd base
// offset, are hashed as differences from mdatStart. Any size that does not fit sets problem and
// returns false, and nesting is limited to 64 levels.
bool Scanner::mp4Atoms(quint64 begin, quint64 end, int depth, qint64 mdatStart)
{
    static const char *const containers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                             "minf", "moof", "traf", "trak", "stsd"};
    if (depth > 64) {
        problem = QStringLiteral("MP4 atoms nested too deeply");
        return false;
    }
    quint64 o = begin;
    while (o < end) {
        // Fewer than 8 bytes at the top level are hashed as trailing bytes; inside a container
        // they are a broken atom.
        if (end - o < 8) {
            if (depth > 0) {
                problem = QStringLiteral("MP4 atom header past its container");
                return false;
            }
            add(o, end - o);
            return true;
        }
        quint64 length = be(o, 4);
        quint64 header = 8;
        if (length == 0) {
            // TagLib reads 0 as "to the end of the file", which inside a container is wrong.
            if (depth > 0) {
                problem = QStringLiteral("MP4 atom without size inside a container");
                return false;
            }
            length = end - o;
        } else if (length == 1) {
            if (end - o < 16) {
                problem = QStringLiteral("MP4 atom header past its container");
                return false;
            }
            length = be(o + 8, 8);
            header = 16;
        }
        if (length < header || length > end - o) {
            problem = QStringLiteral("MP4 atom larger than its container");
            return false;
        }
        const quint64 body = o + header;
        const quint64 bodyEnd = o + length;
        const bool container = std::any_of(std::begin(containers), std::end(containers),
                                           [&](const char *name) { return matches(o + 4, name); });
        if (container) {
            // A meta atom holds 4 bytes of version and flags before its children, and stsd holds 8
            // (version, flags and entry count). These are skipped so the walk starts at the first
            // child.
            quint64 skip = matches(o + 4, "meta") ? 4 : matches(o + 4, "stsd") ? 8 : 0;
            if (skip > bodyEnd - body) {
                problem = QStringLiteral("MP4 container too short");
                return false;
            }
            if (!mp4Atoms(body + skip, bodyEnd, depth + 1, mdatStart))
                return false;
        } else if (depth == 0 && matches(o + 4, "mdat")) {
            add(body, bodyEnd - body);
        } else if (mdatStart >= 0 && (matches(o + 4, "stco") || matches(o + 4, "co64"))) {
            // Chunk offsets point into mdat; after a save they may move with it, never apart.
            const int width = matches(o + 4, "co64") ? 8 : 4;
            // The table body is 4 bytes of version and flags, a count at body + 4, then count
            // entries of width bytes. The count is checked by division so count * width cannot
            // overflow: a 24-byte body with width 4 allows at most (24 - 8) / 4 = 4 entries.
            if (bodyEnd - body < 8 || be(body + 4, 4) > (bodyEnd - body - 8) / width) {
                problem = QStringLiteral("MP4 chunk offset table larger than its atom");
                return false;
            }
            const quint64 count = be(body + 4, 4);
            for (quint64 i = 0; i < count; ++i)
                addNumber(static_cast<qint64>(be(body + 8 + i * width, width)) - mdatStart);
        } else if (mdatStart >= 0 && matches(o + 4, "tfhd") && bodyEnd - body >= 16 && (data[body + 3] & 1)) {
            addNumber(static_cast<qint64>(be(body + 8, 8)) - mdatStart);
        }
        o = bodyEnd;
    }
    return true;
}

// Finds the first top-level mdat with a loose walk that stops at a bad size instead of failing.
// mdatStart stays -1 when there is none, and then no chunk offsets are hashed. The strict walk of
// mp4Atoms then covers the whole file.
AudioPayload::Status Scanner::mp4()
{
    // Where the first mdat's data starts: the reference point of every chunk offset.
    qint64 mdatStart = -1;
    for (quint64 o = 0; has(o, 8);) {
        quint64 length = be(o, 4);
        quint64 header = 8;
        if (length == 1 && has(o, 16)) {
            length = be(o + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = size - o;
        }
        if (length < header || length > size - o)
            break;
        if (matches(o + 4, "mdat")) {
            mdatStart = static_cast<qint64>(o + header);
            break;
        }
        o += length;
    }
    if (!mp4Atoms(0, size, 0, mdatStart))
        return AudioPayload::Inconsistent;
    return AudioPayload::Consistent;
}

// Walks pages back to back from offset 0 while each one begins with "OggS"; a page's lacing values
// add up to its body size. Pages whose serial differs from the first page's serial are hashed as
// raw bodies.
AudioPayload::Status Scanner::ogg()
{
    quint64 o = 0;
    qint64 firstSerial = -1;
    qint64 packet = 0;
    bool packetOpen = false;
    while (matches(o, "OggS")) {
        if (!has(o, 27))
            return fail("truncated Ogg page header");
        const int segments = data[o + 26];
        if (!has(o + 27, segments))
            return fail("truncated Ogg lacing table");
        quint64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += data[o + 27 + i];
        const quint64 bodyStart = o + 27 + segments;
        if (!has(bodyStart, body))
            return fail("truncated Ogg page");
        const qint64 serial = static_cast<qint64>(le(o + 14, 4));
        if (firstSerial < 0)
            firstSerial = serial;
        if (serial != firstSerial) {
            add(bodyStart, body);
        } else {
            // The comment packet (the second) is what TagLib rewrites; every other packet of
            // the stream, headers included, must come out unchanged whatever the paging.
            quint64 p = bodyStart;
            // A lacing value below 255 closes a packet: the values 255, 255 and 10 make one packet
            // of 520 bytes. packet and packetOpen carry over between pages, so a packet may span
            // pages.
            for (int i = 0; i < segments; ++i) {
                const int lacing = data[o + 27 + i];
                if (!packetOpen) {
                    addNumber(packet);
                    packetOpen = true;
                }
                // The comment packet still adds its index, so its position counts, but its bytes
                // do not.
                if (packet != 1)
                    add(p, lacing);
                p += lacing;
                if (lacing < 255) {
                    ++packet;
                    packetOpen = false;
                }
            }
        }
        o = bodyStart + body;
    }
    if (firstSerial < 0)
        return fail("no Ogg page");
    // Anything after the last page is not TagLib's to touch.
    add(o, size - o);
    return AudioPayload::Consistent;
}

AudioPayload::Status Scanner::ape()
{
    // The digest covers the stream from its "MAC " marker to the trailing tags, leaving out the
    // ID3v2 tag before it.
    quint64 start = 0;
    if (matches(0, "ID3") && !id3v2End(0, start))
        return fail("ID3v2 tag larger than the file");
    // TagLib opens nearly anything named .ape; a Monkey's Audio stream starts with "MAC ".
    if (!matches(start, "MAC "))
        return fail("no Monkey's Audio stream");
    quint64 end = 0;
    if (!trailingTagsStart(start, end))
        return fail("APE tag larger than the file");
    add(start, end - start);
    return AudioPayload::Consistent;
}

AudioPayload::Status Scanner::asf()
{
    static const uchar headerGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const uchar dataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    // The header object's 16-byte GUID, 8-byte little-endian size and 4-byte object count fill the
    // first 30 bytes.
    if (!has(0, 30) || std::memcmp(data, headerGuid, 16) != 0)
        return fail("no ASF header object");
    const quint64 headerSize = le(16, 8);
    if (headerSize < 30 || headerSize > size)
        return fail("ASF header object larger than the file");
    const quint64 objects = le(24, 4);
    quint64 o = 30;
    // Each child object's size is at offset 16 of its 24-byte header. The walk only checks that
    // the announced number of children fits inside the header.
    for (quint64 i = 0; i < objects; ++i) {
        if (headerSize - o < 24)
            return fail("ASF header object holds fewer objects than it announces");
        const quint64 length = le(o + 16, 8);
        if (length < 24 || length > headerSize - o)
            return fail("ASF object larger than the header");
        o += length;
    }
    // When anything follows the header, it must start with the data object's GUID. Everything from
    // the header's end to the end of the file is hashed.
    if (headerSize < size && (!has(headerSize, 16) || std::memcmp(data + headerSize, dataGuid, 16) != 0))
        return fail("no ASF data object after the header");
    add(headerSize, size - headerSize);
    return AudioPayload::Consistent;
}

} // namespace

AudioPayload AudioPayload::scan(TagLib::File *file, const QString &path)
{
    AudioPayload result;
    // A null file gives Unknown with no problem text.
    if (!file)
        return result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        result.m_status = Inconsistent;
        result.m_problem = QStringLiteral("cannot read the file");
        return result;
    }
    const qint64 size = f.size();
    // A zero-length file hashes nothing but still needs a non-null pointer, so data points at this
    // local byte.
    const uchar empty = 0;
    // Small files are read: mapping costs more than reading them (page faults, and the
    // unmapping flushes the processor's address cache).
    constexpr qint64 readLimit = 4 * 1024 * 1024;
    QByteArray bytes;
    if (size > 0 && size <= readLimit) {
        bytes = f.read(size);
        // After a short read bytes is cleared; since size is within readLimit, data then stays
        // null and the file counts as unreadable.
        if (bytes.size() != size)
            bytes.clear();
    }
    // The mapping belongs to f and lasts until f is destroyed at return, after the scanner's last
    // read.
    const uchar *data = size == 0 ? &empty
        : !bytes.isEmpty()        ? reinterpret_cast<const uchar *>(bytes.constData())
        : size > readLimit        ? f.map(0, size)
                                  : nullptr;
    if (!data) {
        result.m_status = Inconsistent;
        result.m_problem = QStringLiteral("cannot read the file");
        return result;
    }
    Scanner scanner(data, static_cast<quint64>(size));
    Status status = Unknown;
    // The TagLib file's dynamic type picks the walk, and a kind not listed leaves the status
    // Unknown. Only the MPEG walk asks TagLib for anything: the first frame offset.
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        status = scanner.mpeg(mpeg->firstFrameOffset());
    else if (dynamic_cast<TagLib::FLAC::File *>(file))
        status = scanner.flac();
    else if (dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        status = scanner.riff(false);
    else if (dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        status = scanner.riff(true);
    else if (dynamic_cast<TagLib::MP4::File *>(file))
        status = scanner.mp4();
    else if (dynamic_cast<TagLib::Ogg::File *>(file))
        status = scanner.ogg();
    else if (dynamic_cast<TagLib::APE::File *>(file))
        status = scanner.ape();
    else if (dynamic_cast<TagLib::ASF::File *>(file))
        status = scanner.asf();
    result.m_status = status;
    if (status == Consistent)
        result.m_digest = scanner.digest();
    else if (status == Inconsistent)
        result.m_problem = scanner.problem;
    return result;
}

} // namespace kst
