#pragma once

#include "model/id3tagitem.h"

namespace kst {
class ID3TagFileRef;
}

// Writes one item's fields into an open reference and saves, in the save worker's order.
// Shared by the worker and the benchmark, so both do exactly the same per-file work.
class ID3TagItemWriter
{
public:
    // ref must be open on item.filePath. The common fields first (track last of them), the
    // cover when coverChanged, then the extended fields; then save(). Returns its result.
    // With original (what the file held when read or last saved), only the fields whose value
    // differs from the original's are set; every other frame, atom and item stays as it is.
    // Without it every field is set. When no field differs and the cover is unchanged, the
    // file is not written and the result is true.
    static bool write(kst::ID3TagFileRef &ref, const ID3TagItem &item, const ID3TagItem *original = nullptr);
};
