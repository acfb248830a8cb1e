/*
 * Wraps TagLib's FileStream and charges reads, writes, inserts, removals, seeks and truncations
 * against two budgets, calls made and bytes moved, both set from the file's length by
 * resetBudget(). Once a budget is passed or the abandon flag is set, spent stays true until the
 * next resetBudget(). From then on charged reads and writes are skipped, while seeks still move. A
 * write that would grow the file past the write limit also sets spent. redirect() rebuilds the
 * stream in place on another file.
 */
#include "tags/boundedstream.h"

#include "tags/tagstring.h"

#include <taglib/tfilestream.h>

#include <algorithm>
#include <new>

namespace kst {

namespace {

// A sound parser reads a file a few times at most; the constants leave room for small files
// whose tags are read piecewise, and for the buffer-sized scans of MPEG frame searches.
constexpr unsigned long long bytesPerFileByte = 64;
constexpr unsigned long long extraBytes = 256ULL * 1024 * 1024;
constexpr unsigned long long baseCalls = 4ULL * 1000 * 1000;
constexpr unsigned long long fileBytesPerCall = 16;

} // namespace

class BoundedStream::BoundedStreamImpl
{
public:
    // fileName is declared before stream, so its bytes exist when the stream is built from them.
    BoundedStreamImpl(const QString &path, const std::atomic_bool *abandonFlag)
        : fileName(toFileName(path)), stream(fileName.constData()), abandon(abandonFlag)
    {
    }

    // Charges one call and some bytes; false once either budget is spent.
    bool charge(unsigned long long bytes)
    {
        // The check runs after adding, so the call that passes a budget is the first one refused.
        // The abandon flag is read relaxed, and spent is never cleared here.
        ++calls;
        moved += bytes;
        if (calls > callBudget || moved > byteBudget || (abandon && abandon->load(std::memory_order_relaxed)))
            spent = true;
        return !spent;
    }

    QByteArray fileName;
    TagLib::FileStream stream;
    const std::atomic_bool *abandon;
    unsigned long long byteBudget = 0;
    unsigned long long callBudget = 0;
    unsigned long long moved = 0;
    unsigned long long calls = 0;
    // -1 means no limit.
    long writeLimit = -1;
    bool spent = false;
};

BoundedStream::BoundedStream(const QString &path, const std::atomic_bool *abandon)
    : d(std::make_unique<BoundedStreamImpl>(path, abandon))
{
    resetBudget();
}

BoundedStream::~BoundedStream() = default;

void BoundedStream::resetBudget()
{
    // A closed stream counts as length 0, which leaves only the fixed part of each budget.
    const long size = d->stream.isOpen() ? d->stream.length() : 0;
    const unsigned long long len = size > 0 ? static_cast<unsigned long long>(size) : 0;
    // For a 10,000,000-byte file: 10,000,000 * 64 + 268,435,456 = 908,435,456 bytes, and 4,000,000
    // + 10,000,000 / 16 = 4,625,000 calls.
    d->byteBudget = len * bytesPerFileByte + extraBytes;
    d->callBudget = baseCalls + len / fileBytesPerCall;
    d->moved = 0;
    d->calls = 0;
    d->spent = false;
}

void BoundedStream::setWriteLimit(long maxLength)
{
    d->writeLimit = maxLength;
}

bool BoundedStream::exceeded() const
{
    return d->spent;
}

bool BoundedStream::redirect(const QString &path)
{
    // The position is taken before the old stream is destroyed and restored in the new file. When
    // the rebuilt stream cannot write, false comes back with the stream on path.
    const long position = d->stream.isOpen() ? d->stream.tell() : 0;
    // TagLib::FileStream can be neither assigned nor reopened: it is built afresh in place.
    d->stream.~FileStream();
    d->fileName = toFileName(path);
    new (&d->stream) TagLib::FileStream(d->fileName.constData());
    if (!d->stream.isOpen() || d->stream.readOnly())
        return false;
    d->stream.seek(position);
    return true;
}

TagLib::FileName BoundedStream::name() const
{
    return d->stream.name();
}

TagLib::ByteVector BoundedStream::readBlock(unsigned long length)
{
    if (!d->charge(length))
        return TagLib::ByteVector();
    return d->stream.readBlock(length);
}

void BoundedStream::writeBlock(const TagLib::ByteVector &data)
{
    if (!d->charge(data.size()))
        return;
    // A write counts only when its end passes both the limit and the current length. With limit
    // 100 and length 150, a write ending at 140 goes through.
    const long end = d->stream.tell() + static_cast<long>(data.size());
    if (d->writeLimit >= 0 && end > d->writeLimit && end > d->stream.length()) {
        d->spent = true;
        return;
    }
    d->stream.writeBlock(data);
}

void BoundedStream::insert(const TagLib::ByteVector &data, unsigned long start, unsigned long replace)
{
    const long size = d->stream.length();
    // Inserting rewrites everything after start.
    const unsigned long long rest = start < static_cast<unsigned long>(size) ? size - start : 0;
    if (!d->charge(data.size() + rest))
        return;
    // At most the bytes after start count as replaced: replacing 50 bytes with 10 in that file
    // gives 1000 + 10 - 50 = 960.
    const long grown = size + static_cast<long>(data.size()) - static_cast<long>(std::min<unsigned long long>(replace, rest));
    if (d->writeLimit >= 0 && grown > d->writeLimit && grown > size) {
        d->spent = true;
        return;
    }
    d->stream.insert(data, start, replace);
}

void BoundedStream::removeBlock(unsigned long start, unsigned long length)
{
    const long size = d->stream.length();
    // Removal rewrites the bytes after start, so these are charged. There is no write-limit check,
    // because removal shrinks the file.
    const unsigned long long rest = start < static_cast<unsigned long>(size) ? size - start : 0;
    if (!d->charge(rest))
        return;
    d->stream.removeBlock(start, length);
}

bool BoundedStream::readOnly() const
{
    return d->stream.readOnly();
}

bool BoundedStream::isOpen() const
{
    return d->stream.isOpen();
}

void BoundedStream::seek(long offset, Position p)
{
    // A seek costs one call and no bytes. It moves even when the budget is spent.
    d->charge(0);
    d->stream.seek(offset, p);
}

void BoundedStream::clear()
{
    d->stream.clear();
}

long BoundedStream::tell() const
{
    return d->stream.tell();
}

long BoundedStream::length()
{
    return d->stream.length();
}

void BoundedStream::truncate(long length)
{
    if (!d->charge(0))
        return;
    // Truncation follows the same rule as writes: growing past both the limit and the current
    // length is refused.
    if (d->writeLimit >= 0 && length > d->writeLimit && length > d->stream.length()) {
        d->spent = true;
        return;
    }
    d->stream.truncate(length);
}

} // namespace kst
