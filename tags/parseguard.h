#pragma once

#include <QString>

#include <atomic>

namespace kst {

// Checks, before TagLib parses a file, for the shapes that make Debian's TagLib 1.13 crash or
// exhaust memory while opening it. A file that fails is reported as one that cannot be opened.
// The check reads the file in bounded pieces (no mapping: a file cut short while it is read
// fails the check instead of killing the program) and its work grows linearly with the file.
class ParseGuard
{
public:
    // Deepest MP4 container nesting accepted. TagLib parses atoms recursively without a limit
    // and overflows the stack on a file of nested "moov" atoms; real files stay below 10.
    static constexpr int MaxMp4Depth = 64;
    // Most MP4 atoms accepted: TagLib keeps an object per atom, and a file of empty 8-byte
    // atoms would cost it 150 bytes of memory per 8 bytes of file. Real files have hundreds.
    static constexpr int MaxMp4Atoms = 1000000;
    // Most bytes of compressed ID3v2 frame data accepted in one file. TagLib inflates such
    // frames without a limit: 300 KB of zlib data make it take 1.5 GB of memory. Real taggers
    // hardly ever compress frames; 64 KB inflate to 66 MB at worst.
    static constexpr qint64 MaxCompressedFrameBytes = 64 * 1024;
    // Files up to this size are searched whole for the first "ID3" (TagLib looks for its tag
    // past leading junk in MPEG files); larger ones in their first 16 MB.
    static constexpr qint64 WholeScanBytes = 64 * 1024 * 1024;

    // False when TagLib must not be let at the file at path: a dangerous shape, a read that
    // came short, or abandon set (checked often) while the check ran.
    static bool safeToOpen(const QString &path, const std::atomic_bool *abandon = nullptr);
};

} // namespace kst
