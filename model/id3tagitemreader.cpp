#include "model/id3tagitemreader.h"

#include "tags/id3tagfileref.h"

#include <QDir>
#include <QFileInfo>

bool ID3TagItemReader::read(kst::ID3TagFileRef &ref, const QString &path, ID3TagItem &item,
                            const CoverHandler &onCover)
{
    // Taken before parsing: a change while the file is read shows as a mismatch later.
    const FileStamp stamp = FileStamp::of(path);
    ref.open(path);
    item = ID3TagItem();
    item.filePath = path;
    if (!ref.isOpen())
        return false;
    item.stamp = stamp;

    item.fileName = ID3TagItem::fileNameOf(path);
    item.modified = false;
    item.saveState = ID3TagItem::NoState;
    item.folderName = QFileInfo(path).dir().dirName();

    item.title = ref.title();
    item.artist = ref.artist();
    item.album = ref.album();
    item.year = static_cast<qint32>(ref.year());
    item.genre = ref.genre();
    item.comment = ref.comment();
    item.track = ref.track();
    item.coverChanged = false;

    if (onCover) {
        const QByteArray cover = ref.coverData();
        if (!cover.isEmpty())
            onCover(item, cover);
    }

    item.lyrics = ref.lyrics();
    item.albumArtist = ref.albumArtist();
    item.composer = ref.composer();
    item.disc = ref.disc();
    item.copyright = ref.copyright();
    item.publisher = ref.publisher();
    item.grouping = ref.grouping();
    item.releaseDate = ref.releaseDate();
    item.fileSize = ref.fileSize();
    item.time = ref.time();
    return true;
}
