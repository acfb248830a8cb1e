#pragma once

#include <atomic>

namespace kst {

// The two tag-writing choices, copied from the settings "ID3v2Version" and "FlacTag" by the
// tag manager's workers at the start of each run. The layer only reads them.
class Preferences
{
public:
    // Atomic: the read and the save worker copy the settings in at the start of their runs
    // while the other may be reading them.
    std::atomic<int> id3v2Version{4}; // 3: save MP3 tags as ID3v2.3; 4: ID3v2.4
    std::atomic<int> flacTag{0};      // 0: FLAC text fields in the Xiph comment; 1: in an ID3v2 tag

    static Preferences *getSingleton();
};

} // namespace kst
