#pragma once

namespace kst {

// Which handler serves a file; the values are fixed and used as table keys.
enum TagFileType { Mpeg = 0, Mp4 = 1, Flac = 2, Ape = 3, Ogg = 4, Aiff = 5, Asf = 6, Wav = 7 };

// What a handler's get/set moves: a string, or the cover picture (get fills coverImage,
// set takes the path of an image file).
enum ItemType { Text = 0, Picture = 1 };

// The extended fields, in table order.
enum TagPropertiesKey {
    Cover = 0,
    Lyrics = 1,
    AlbumArtist = 2,
    Disc = 3,
    Copyright = 4,
    Composer = 5,
    Publisher = 6,
    Grouping = 7,
    ReleaseDate = 8
};

} // namespace kst
