#include "model/covercache.h"

#include "base/utils.h"
#include "tags/id3tagfileref.h"
#include "tags/imageheader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt's PNG writer maps quality q to zlib level (100 - q) * 9 / 91, so 80 is level 1. On a
// 150 x 150 photo level 1 is about four times faster than the default and the file only
// about a tenth larger; above 89 Qt stores the pixels uncompressed.
constexpr int kPngQuality = 80;

// Largest picture decoded for the cache; a header announcing more is no cover.
constexpr qint64 kMaxPixels = 8192LL * 8192LL;

// What tells that a music file changed: a save replaces the file (new inode) or rewrites it
// (new time or size).
struct FileStamp
{
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileStamp of(const QString &path)
    {
        FileStamp stamp;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            stamp.valid = true;
            stamp.device = st.st_dev;
            stamp.inode = st.st_ino;
            stamp.size = st.st_size;
            stamp.modified = st.st_mtim;
        }
        return stamp;
    }

    bool operator==(const FileStamp &other) const
    {
        return valid && other.valid && device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

QString partName(const QString &target)
{
    return target + QStringLiteral(".part-") + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

// The PNG in a file of its own beside target, fully written; empty when that failed.
QString writePart(const QImage &thumbnail, const QString &target)
{
    if (thumbnail.isNull())
        return QString();
    // No fsync: a cache picture that is lost is simply made again.
    const QString part = partName(target);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QImageWriter writer(&file, "png");
    writer.setQuality(kPngQuality);
    const bool written = writer.write(thumbnail);
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(part);
        return QString();
    }
    return part;
}

} // namespace

bool CoverCache::isPicture(const QByteArray &data)
{
    const QSize size = kst::ImageHeader::sizeOf(data);
    return size.isValid() && qint64(size.width()) * size.height() <= kMaxPixels;
}

QSize CoverCache::thumbnailSize(qreal xRate, qreal yRate)
{
    return QSize(qRound(150 * xRate), qRound(150 * yRate));
}

QImage CoverCache::scaledImage(const QByteArray &data, const QSize &size)
{
    if (data.isEmpty() || size.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The JPEG reader decodes at a fraction of the full size (libjpeg's DCT scaling) and
    // smooths the rest of the way; readers without that option get QImageReader's smooth scale.
    // Either way the full-size picture is never held, which is most of the import's cost.
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool CoverCache::save(const QImage &thumbnail, const QString &target)
{
    // A reader never sees a half-written picture: the read and the save worker may write the
    // same file's cover at once, and a crash mid-write must not leave a broken cache entry.
    const QString part = writePart(thumbnail, target);
    if (part.isEmpty())
        return false;
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

bool CoverCache::create(const QImage &thumbnail, const QString &target)
{
    const QString part = writePart(thumbnail, target);
    if (part.isEmpty())
        return false;
    // A hard link is made only where no file is: the check and the creation are one step.
    const bool linked = ::link(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0;
    QFile::remove(part);
    return linked;
}

QImage CoverCache::make(const QString &musicPath, const QSize &size)
{
    const QString target = utils::getLocalCoverFileName(musicPath);
    QImage made;
    if (made.load(target, "png"))
        return made;
    const FileStamp before = FileStamp::of(musicPath);
    QByteArray data;
    {
        kst::ID3TagFileRef ref(musicPath);
        if (!ref.isOpen())
            return QImage();
        data = ref.coverData();
    }
    if (!isPicture(data))
        return QImage();
    made = scaledImage(data, size);
    if (made.isNull())
        return QImage();
    // A save in the meantime may have changed or removed the cover (and replaced the cache
    // picture): what was read is then shown once but not kept.
    if (FileStamp::of(musicPath) == before)
        create(made, target);
    return made;
}

QImage CoverCache::load(const QString &musicPath, const QString &coverPath, const QSize &size)
{
    QImage image;
    if (coverPath.isEmpty() || image.load(coverPath))
        return image;
    if (coverPath == utils::getLocalCoverFileName(musicPath))
        return make(musicPath, size);
    return QImage();
}
