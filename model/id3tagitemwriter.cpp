#include "model/id3tagitemwriter.h"

#include "tags/id3tagfileref.h"

bool ID3TagItemWriter::write(kst::ID3TagFileRef &ref, const ID3TagItem &item, const ID3TagItem *original)
{
    // A field whose value equals what the file held is not set at all: setting it would
    // rewrite its frame or item from the one value the form shows, and lose what the form does
    // not show (further values, a frame's language or description, the original encoding).
    bool anyChanged = false;
    const auto changed = [&item, original, &anyChanged](auto ID3TagItem::*member) {
        const bool differs = !original || !(item.*member == original->*member);
        anyChanged = anyChanged || differs;
        return differs;
    };
    if (changed(&ID3TagItem::title))
        ref.setTitle(item.title);
    if (changed(&ID3TagItem::artist))
        ref.setArtist(item.artist);
    if (changed(&ID3TagItem::album))
        ref.setAlbum(item.album);
    // A negative year is no year, not 4294967295.
    if (changed(&ID3TagItem::year))
        ref.setYear(item.year > 0 ? static_cast<unsigned int>(item.year) : 0u);
    if (changed(&ID3TagItem::genre))
        ref.setGenre(item.genre);
    if (changed(&ID3TagItem::comment))
        ref.setComment(item.comment);
    if (changed(&ID3TagItem::track))
        ref.setTrack(item.track);
    // The cover is compared by the user's choice, not by path: the path names the cache.
    if (item.coverChanged) {
        anyChanged = true;
        ref.setCover(item.coverPath);
    }
    if (changed(&ID3TagItem::lyrics))
        ref.setLyrics(item.lyrics);
    if (changed(&ID3TagItem::albumArtist))
        ref.setAlbumArtist(item.albumArtist);
    if (changed(&ID3TagItem::composer))
        ref.setComposer(item.composer);
    if (changed(&ID3TagItem::disc))
        ref.setDisc(item.disc);
    if (changed(&ID3TagItem::copyright))
        ref.setCopyright(item.copyright);
    if (changed(&ID3TagItem::publisher))
        ref.setPublisher(item.publisher);
    if (changed(&ID3TagItem::grouping))
        ref.setGrouping(item.grouping);
    if (changed(&ID3TagItem::releaseDate))
        ref.setReleaseDate(item.releaseDate);
    // Values copied over equal ones (Apply All does that) change nothing: the file is not
    // written at all.
    if (!anyChanged)
        return true;
    return ref.save();
}
