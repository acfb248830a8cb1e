/*
 * Holds one row per tag field: the field's id, its key, the words for it, whether it is extended,
 * and for each tag format the key to write plus synonyms, fallbacks and total keys. The table is
 * built once on first use and then only read. Callers look a row up by id, a format's keys by id
 * and format, or a row by its key text.
 */
#include "tags/tagfieldtable.h"

#include <utility>

namespace kst {

namespace {

using Keys = std::initializer_list<std::pair<KeyFormat, FieldKeys>>;

// Only the formats listed in keys get entries; every other format keeps the default-constructed
// FieldKeys that the empty braces give it, as Year does for all formats.
TagFieldInfo row(FieldId id, const char *key, const char *words, bool extended, Keys keys)
{
    TagFieldInfo info{id, key, words, extended, {}};
    // The format's enum value is the index into keys; a format listed twice keeps its last entry.
    for (const auto &entry : keys)
        info.keys[int(entry.first)] = entry.second;
    return info;
}

// Every argument after write defaults to empty, so keyed("INAM") gives a write key with no
// synonyms, fallbacks or totals.
FieldKeys keyed(const char *write, std::vector<const char *> synonyms = {}, std::vector<const char *> fallbacks = {},
                std::vector<const char *> totals = {})
{
    FieldKeys keys;
    keys.write = write;
    keys.synonyms = std::move(synonyms);
    keys.fallbacks = std::move(fallbacks);
    keys.totals = std::move(totals);
    return keys;
}

// The common fields are read and written through TagLib's format-neutral tag; the keys below
// are the exceptions: tracks with a separate total, and the RIFF INFO chunk that WAV files
// tagged elsewhere often carry alone. INFO's date (ICRD) has always held the release date
// here, so the year keeps to the ID3v2 chunk.
std::vector<TagFieldInfo> buildTable()
{
    using F = KeyFormat;
    // Track and disc share these lists for Xiph and Ape, so a Xiph track is written under
    // TRACKNUMBER and its total may be found under TRACKTOTAL or TOTALTRACKS.
    const std::vector<const char *> trackTotals = {"TRACKTOTAL", "TOTALTRACKS"};
    const std::vector<const char *> discTotals = {"DISCTOTAL", "TOTALDISCS"};
    // field() indexes this vector by the id's value, so each row must stay at the position its
    // FieldId converts to; reordering rows or adding one out of place makes field() and keys()
    // return another field's row.
    return {
        row(FieldId::Title, "title", "title", false, {{F::RiffInfo, keyed("INAM")}}),
        row(FieldId::Artist, "artist", "artist", false, {{F::RiffInfo, keyed("IART")}}),
        row(FieldId::Album, "album", "album", false, {{F::RiffInfo, keyed("IPRD")}}),
        row(FieldId::Year, "year", "year", false, {}),
        row(FieldId::Genre, "genre", "genre", false, {{F::RiffInfo, keyed("IGNR")}}),
        row(FieldId::Comment, "comment", "comment", false, {{F::RiffInfo, keyed("ICMT")}}),
        row(FieldId::Track, "track", "track", false,
            {{F::Xiph, keyed("TRACKNUMBER", {}, {}, trackTotals)},
             {F::Ape, keyed("TRACK", {}, {}, trackTotals)},
             {F::RiffInfo, keyed("IPRT", {"ITRK"})}}),
        row(FieldId::Cover, "cover", "cover", true,
            {{F::Id3v2, keyed("APIC")},
             {F::Xiph, keyed("METADATA_BLOCK_PICTURE")},
             {F::Ape, keyed("Cover Art (Front)")},
             {F::Asf, keyed("WM/Picture")},
             {F::Mp4, keyed("covr")}}),
        row(FieldId::Lyrics, "lyrics", "lyrics", true,
            {{F::Id3v2, keyed("USLT")},
             {F::Xiph, keyed("LYRICS", {"UNSYNCEDLYRICS"})},
             {F::Ape, keyed("LYRICS", {"UNSYNCEDLYRICS"})},
             {F::Asf, keyed("WM/Lyrics")},
             {F::Mp4, keyed("\251lyr")},
             {F::RiffInfo, keyed("USLT")}}),
        row(FieldId::AlbumArtist, "albumArtist", "album artist", true,
            {{F::Id3v2, keyed("TPE2")},
             {F::Xiph, keyed("ALBUMARTIST", {"ALBUM ARTIST"})},
             {F::Ape, keyed("ALBUMARTIST", {"ALBUM ARTIST"})},
             {F::Asf, keyed("WM/AlbumArtist")},
             {F::Mp4, keyed("aART")},
             {F::RiffInfo, keyed("TPE2")}}),
        // PERFORMER is the performing artist; files written by earlier versions keep the
        // composer there, so it is still read when COMPOSER is absent.
        row(FieldId::Composer, "composer", "composer", true,
            {{F::Id3v2, keyed("TCOM")},
             {F::Xiph, keyed("COMPOSER", {}, {"PERFORMER"})},
             {F::Ape, keyed("COMPOSER")},
             {F::Asf, keyed("WM/Composer")},
             {F::Mp4, keyed("\251wrt")},
             {F::RiffInfo, keyed("IMUS")}}),
        row(FieldId::Disc, "disc", "disc", true,
            {{F::Id3v2, keyed("TPOS")},
             {F::Xiph, keyed("DISCNUMBER", {}, {}, discTotals)},
             {F::Ape, keyed("DISC", {}, {}, discTotals)},
             {F::Asf, keyed("WM/PartOfSet")},
             {F::Mp4, keyed("disk")},
             {F::RiffInfo, keyed("TPOS")}}),
        row(FieldId::Copyright, "copyright", "copyright", true,
            {{F::Id3v2, keyed("TCOP")},
             {F::Xiph, keyed("COPYRIGHT")},
             {F::Ape, keyed("COPYRIGHT")},
             {F::Asf, keyed("Copyright", {"WM/Copyright"})},
             {F::Mp4, keyed("cprt")},
             {F::RiffInfo, keyed("ICOP")}}),
        row(FieldId::Publisher, "publisher", "publisher", true,
            {{F::Id3v2, keyed("TPUB")},
             {F::Xiph, keyed("PUBLISHER", {"ORGANIZATION", "LABEL"})},
             {F::Ape, keyed("LABEL", {"PUBLISHER", "ORGANIZATION"})},
             {F::Asf, keyed("WM/Publisher")},
             {F::Mp4, keyed("labl", {"----:com.apple.iTunes:LABEL", "----:com.apple.iTunes:PUBLISHER"})},
             {F::RiffInfo, keyed("TPUB")}}),
        row(FieldId::Grouping, "grouping", "grouping", true,
            {{F::Id3v2, keyed("TIT1", {"TXXX:GROUPING", "GRP1"})},
             {F::Xiph, keyed("GROUPING")},
             {F::Ape, keyed("GROUPING")},
             {F::Asf, keyed("WM/ContentGroupDescription")},
             {F::Mp4, keyed("\251grp")},
             {F::RiffInfo, keyed("TIT1")}}),
        // ID3v2.3 has no TDRL: a 2.3 save keeps the date in the user text frame too.
        row(FieldId::ReleaseDate, "releaseDate", "release date", true,
            {{F::Id3v2, keyed("TDRL", {"TXXX:RELEASETIME"})},
             {F::Xiph, keyed("RELEASETIME")},
             {F::Ape, keyed("RELEASETIME")},
             {F::Asf, keyed("WM/OriginalReleaseYear")},
             {F::Mp4, keyed("relt")},
             {F::RiffInfo, keyed("ICRD")}}),
    };
}

} // namespace

const std::vector<TagFieldInfo> &TagFieldTable::fields()
{
    // A function-local static is built once, on the first call, and C++ makes that first
    // construction safe when several threads call at once; the returned reference stays valid for
    // the rest of the program.
    static const std::vector<TagFieldInfo> table = buildTable();
    return table;
}

const TagFieldInfo &TagFieldTable::field(FieldId id)
{
    // No range check: an id whose value is not below the table's size reads past the vector.
    return fields()[size_t(id)];
}

const FieldKeys &TagFieldTable::keys(FieldId id, KeyFormat format)
{
    // For a format the row does not list, this is the default FieldKeys, not an error.
    return field(id).keys[int(format)];
}

const TagFieldInfo *TagFieldTable::find(const QString &key)
{
    // A linear scan over the rows, so the first row whose key matches wins.
    for (const TagFieldInfo &info : fields()) {
        // The comparison ignores case, so "AlbumArtist" and "albumartist" both find the
        // albumArtist row.
        if (key.compare(QLatin1String(info.key), Qt::CaseInsensitive) == 0)
            return &info;
    }
    // No row has this key; the caller gets null rather than a default row.
    return nullptr;
}

} // namespace kst
