#include "model/musicfilerecords.h"

#include "base/jobqueue.h"
#include "base/utils.h"
#include "base/vlog.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

// The smallest stream form of one item: 19 null strings (4 bytes each), two flags, two 32-bit
// and one 64-bit integer. A count the file is too short to hold marks it as damaged before
// anything is allocated for it.
constexpr qint64 kMinItemBytes = 19 * 4 + 2 * 1 + 2 * 4 + 8;

// The stamps follow the items, after a mark and the form's version. Earlier versions read the
// count and the items and stop there, so they still read a file written by this one; this one
// reads their files, which end after the items, as a list whose stamps are unknown.
constexpr quint32 kStampsMark = 0x534e5354; // "SNST"
constexpr quint32 kVersion = 2;

void writeStamps(QDataStream &out, const QList<ID3TagItem> &items)
{
    out << kStampsMark << kVersion;
    for (const ID3TagItem &item : items)
        out << item.stamp;
}

// Stamps that cannot all be read are all dropped: the files then count as unconfirmed.
void readStamps(QDataStream &in, QList<ID3TagItem> &items)
{
    if (in.atEnd())
        return;
    quint32 mark = 0;
    quint32 version = 0;
    in >> mark >> version;
    if (in.status() != QDataStream::Ok || mark != kStampsMark || version < kVersion)
        return;
    QList<FileStamp> stamps;
    stamps.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        FileStamp stamp;
        in >> stamp;
        if (in.status() != QDataStream::Ok)
            return;
        stamps.append(stamp);
    }
    for (int i = 0; i < items.size(); ++i)
        items[i].stamp = stamps.at(i);
}

} // namespace

class MusicFileRecords::MusicFileRecordsImpl
{
public:
    // One write at a time; a list handed over while another waits replaces it, so a burst of
    // changes costs one write of the newest list after the one in progress.
    JobQueue<QList<ID3TagItem>> writer{
        {nullptr, [](const QList<ID3TagItem> &items) { write(utils::getMusicFileRecordsPath(), items); }, nullptr,
         nullptr},
        JobQueue<QList<ID3TagItem>>::Order::NewestOnly};
};

MusicFileRecords::MusicFileRecords() : d(std::make_unique<MusicFileRecordsImpl>()) {}

MusicFileRecords::~MusicFileRecords()
{
    waitForWritten();
}

void MusicFileRecords::schedule(const QList<ID3TagItem> &items)
{
    d->writer.push(items);
}

void MusicFileRecords::waitForWritten()
{
    d->writer.waitForIdle();
}

bool MusicFileRecords::write(const QString &path, const QList<ID3TagItem> &items)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        vlog::info(QStringLiteral("Open file failed! - %1").arg(path));
        return false;
    }
    if (!items.isEmpty()) {
        QDataStream out(&file);
        out << static_cast<qint32>(items.size());
        for (const ID3TagItem &item : items)
            out << item;
        writeStamps(out, items);
        if (out.status() != QDataStream::Ok)
            file.cancelWriting();
    }
    // commit() syncs the temporary file and renames it over the records file; on any write
    // error it removes the temporary file and the previous records stay as they were.
    if (!file.commit()) {
        vlog::info(QStringLiteral("Write file failed! - %1").arg(path));
        return false;
    }
    return true;
}

QList<ID3TagItem> MusicFileRecords::read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        vlog::info(QStringLiteral("Open file failed! - %1").arg(path));
        return {};
    }
    const qint64 size = file.size();
    if (size == 0)
        return {};

    QDataStream in(&file);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > static_cast<quint64>((size - 4) / kMinItemBytes))
        return {};

    QList<ID3TagItem> items;
    items.reserve(static_cast<int>(count));
    for (quint32 i = 0; i < count; ++i) {
        ID3TagItem item;
        in >> item;
        if (in.status() != QDataStream::Ok)
            return {};
        items.append(item);
    }
    readStamps(in, items);
    return items;
}
