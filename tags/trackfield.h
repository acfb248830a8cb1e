#pragma once

#include <QString>

namespace TagLib {
class File;
}

namespace kst {

// The track number of an open TagLib file, set in the tags that hold it and nowhere else.
// TagLib's property interface would take the whole property map out and put it back, which
// rewrites every other frame, comment, item, atom or attribute that it maps: values merged,
// frames made anew without their language or description, number atoms and attributes turned
// into text, and a tag the file did not have created from another one.
class TrackField
{
public:
    // An empty value removes the track number.
    static void set(TagLib::File *file, const QString &value);
};

} // namespace kst
