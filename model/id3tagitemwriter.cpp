#include "model/id3tagitemwriter.h"

#include "tags/id3tagfileref.h"

bool ID3TagItemWriter::write(kst::ID3TagFileRef &ref, const ID3TagItem &item)
{
    ref.setTitle(item.title);
    ref.setArtist(item.artist);
    ref.setAlbum(item.album);
    // A negative year is no year, not 4294967295.
    ref.setYear(item.year > 0 ? static_cast<unsigned int>(item.year) : 0u);
    ref.setGenre(item.genre);
    ref.setComment(item.comment);
    ref.setTrack(item.track);
    if (item.coverChanged)
        ref.setCover(item.coverPath);
    ref.setLyrics(item.lyrics);
    ref.setAlbumArtist(item.albumArtist);
    ref.setComposer(item.composer);
    ref.setDisc(item.disc);
    ref.setCopyright(item.copyright);
    ref.setPublisher(item.publisher);
    ref.setGrouping(item.grouping);
    ref.setReleaseDate(item.releaseDate);
    return ref.save();
}
