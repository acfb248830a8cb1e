#pragma once

#include <QString>

#include <atomic>
#include <memory>

#include <taglib/tiostream.h>

namespace kst {

// The file stream every TagLib file of the layer reads and writes through. It bounds what one
// open or one save may cost: Debian's TagLib 1.13 has parsers that loop without end over some
// damaged files and writers that can grow a file far beyond its tag. Past the budget reads
// return nothing and writes are refused; exceeded() then tells the layer to report the file
// as failed instead of trusting what TagLib made of it.
class BoundedStream : public TagLib::IOStream
{
public:
    // Opens path for reading and writing, or for reading only when it cannot be written. The
    // budget starts at a multiple of the file's length. Once abandon (when given) is set, the
    // budget counts as spent: a read in progress gets nothing more and ends soon.
    explicit BoundedStream(const QString &path, const std::atomic_bool *abandon = nullptr);
    ~BoundedStream() override;

    // Starts a fresh budget (bytes moved and calls made) proportional to the current length.
    void resetBudget();
    // Refuses any write that would make the file longer than maxLength; -1 lifts the limit.
    void setWriteLimit(long maxLength);
    // Whether a read budget ran out, a write was refused or the stream was abandoned since the
    // last resetBudget().
    bool exceeded() const;
    // Goes on reading and writing in the file at path instead, at the same position. The save
    // points TagLib at a byte-for-byte copy of the file this way, so the offsets TagLib holds
    // stay right. False when path cannot be opened for writing.
    bool redirect(const QString &path);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &data) override;
    void insert(const TagLib::ByteVector &data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position p = Beginning) override;
    void clear() override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    class BoundedStreamImpl;
    std::unique_ptr<BoundedStreamImpl> d;
};

} // namespace kst
