#pragma once

#include <QString>

#include <vector>

namespace kst {

// Every tag field of the editor form, in the order a save writes them: the common fields
// (track last of them), the cover, then the extended fields.
enum class FieldId {
    Title,
    Artist,
    Album,
    Year,
    Genre,
    Comment,
    Track,
    Cover,
    Lyrics,
    AlbumArtist,
    Composer,
    Disc,
    Copyright,
    Publisher,
    Grouping,
    ReleaseDate
};

// The kinds of keyed store the formats keep their fields in.
enum class KeyFormat {
    Id3v2,    // frame IDs; "TXXX:NAME" is the user text frame with that description
    Xiph,     // Xiph comment field names (FLAC, Ogg Vorbis)
    Ape,      // APE item keys
    Asf,      // ASF attribute names; "Copyright" is the content description's copyright
    Mp4,      // MP4 atom names, Latin-1 ("\251wrt"), freeform atoms as "----:mean:name"
    RiffInfo  // RIFF INFO chunk IDs of WAV files
};
constexpr int KeyFormatCount = 6;

// Where one format keeps one field.
struct FieldKeys
{
    // The key the field is written under; null when the format keeps the field elsewhere
    // (the common fields go through TagLib's format-neutral tag) or has no place for it.
    const char *write = nullptr;
    // Other names other software gives the same field: read when the write key is absent,
    // kept in step with it when the file holds them, removed when the field is cleared.
    std::vector<const char *> synonyms;
    // Keys of a related but different meaning, read only when no key above holds a value
    // (PERFORMER for a composer). A save never writes them; clearing the field removes them,
    // or the old value would show again.
    std::vector<const char *> fallbacks;
    // Separate keys holding the total of a numbered field (TRACKNUMBER 3 with TRACKTOTAL 12
    // shows as "3/12"). The first one the file holds is read, and written back.
    std::vector<const char *> totals;

    bool isEmpty() const { return !write && synonyms.empty() && fallbacks.empty(); }
};

// One field: its name in items and on the command line, its words in messages, and where
// each format keeps it.
struct TagFieldInfo
{
    FieldId id;
    const char *key;   // the item member and the sonnary-tags field name: "albumArtist"
    const char *words; // for messages: "album artist"
    bool extended;     // served by the per-format handlers rather than TagLib's common tag
    FieldKeys keys[KeyFormatCount];
};

// The field table: one row per field. The reader, the writer, the checks of what a save
// wrote and sonnary-tags walk it; the handlers look their keys up in it.
class TagFieldTable
{
public:
    static const std::vector<TagFieldInfo> &fields();
    static const TagFieldInfo &field(FieldId id);
    static const FieldKeys &keys(FieldId id, KeyFormat format);
    // The row whose key matches, ignoring case; null when there is none.
    static const TagFieldInfo *find(const QString &key);
};

} // namespace kst
