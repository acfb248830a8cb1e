#include "model/id3tagitemsaver.h"

#include "base/utils.h"
#include "base/vlog.h"
#include "model/filestamp.h"
#include "model/id3tagitemchanges.h"
#include "model/id3tagitemwriter.h"
#include "tags/id3tagfileref.h"

#include <QFile>

bool ID3TagItemSaver::reread(kst::ID3TagFileRef &ref, const QString &path, ID3TagItem &item,
                             const ID3TagItemReader::CoverHandler &onCover)
{
    if (!ID3TagItemReader::read(ref, path, item, onCover))
        return false;
    if (item.coverPath.isEmpty() && onCover) {
        // The cache would bring the old picture back at the next start.
        const QString cachePath = utils::getLocalCoverFileName(path);
        if (QFile::exists(cachePath) && !QFile::remove(cachePath))
            vlog::info(QStringLiteral("Error: remove file failed! - %1").arg(cachePath));
    }
    return true;
}

ID3TagItemSaver::Result ID3TagItemSaver::save(kst::ID3TagFileRef &ref, const ID3TagItem &edited,
                                              const ID3TagItem *original,
                                              const ID3TagItemReader::CoverHandler &onCover)
{
    Result result;
    result.item = edited;
    const QString &path = edited.filePath;

    // The stamp is taken before the file is parsed: a change after it shows as a mismatch at
    // the next save, never as a file confirmed that was not. And since only changed fields
    // are set on what TagLib parsed, a change between the stamp and the parse is kept too.
    ID3TagItem merged = edited;
    ID3TagItem fresh;
    const ID3TagItem *base = original;
    if (original && !(FileStamp::of(path) == original->stamp)) {
        if (!reread(ref, path, fresh, onCover))
            return result;
        result.reread = true;
        merged = ID3TagItemChanges::merge(fresh, *original, edited, &result.conflicts);
        base = &fresh;
        if (!result.conflicts.isEmpty())
            vlog::info(QStringLiteral("Changed on disk and in the editor, the editor's value is kept: %1 - %2")
                           .arg(result.conflicts.join(QStringLiteral(", ")), path));
    } else {
        ref.open(path);
        if (!ref.isOpen())
            return result;
    }
    result.opened = true;

    result.saved = ID3TagItemWriter::write(ref, merged, base);
    if (!result.saved)
        return result;
    merged.stamp = FileStamp::of(path);
    result.item = merged;
    return result;
}
