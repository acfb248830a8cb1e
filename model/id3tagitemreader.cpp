#include "model/id3tagitemreader.h"

#include "model/id3tagitemfields.h"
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

    item.coverChanged = false;
    // The table's order: the common fields, the cover between them and the extended ones.
    for (const ID3TagItemFields::Field &field : ID3TagItemFields::fields()) {
        if (field.id != kst::FieldId::Cover) {
            ID3TagItemFields::setValue(item, field.id, ref.value(field.id));
            continue;
        }
        if (onCover) {
            const QByteArray cover = ref.coverData();
            if (!cover.isEmpty())
                onCover(item, cover);
        }
    }
    item.fileSize = ref.fileSize();
    item.time = ref.time();
    return true;
}
