#pragma once

#include "model/id3tagitem.h"

#include <QByteArray>

#include <functional>

namespace kst {
class ID3TagFileRef;
}

// Reads one music file into a fresh item, in the order the read worker uses. Shared by the
// tag manager's read worker and the command-line companion, so both see a file the same way.
class ID3TagItemReader
{
public:
    // Called with the item being filled and the raw bytes of the file's front cover, when it
    // has one, between the common and the extended fields. The handler decides what the item's
    // coverPath becomes (the worker writes the cover cache there).
    using CoverHandler = std::function<void(ID3TagItem &item, const QByteArray &coverData)>;

    // Opens path with ref and fills item. Returns false when the file cannot be opened; item
    // then carries only filePath. ref is left open: the caller closes it.
    static bool read(kst::ID3TagFileRef &ref, const QString &path, ID3TagItem &item,
                     const CoverHandler &onCover = CoverHandler());
};
