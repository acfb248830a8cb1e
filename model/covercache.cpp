#include "model/covercache.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>

#include <cstdio>

namespace {

// Qt's PNG writer maps quality q to zlib level (100 - q) * 9 / 91, so 80 is level 1. On a
// 150 x 150 photo level 1 is about four times faster than the default and the file only
// about a tenth larger; above 89 Qt stores the pixels uncompressed.
constexpr int kPngQuality = 80;

} // namespace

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
    if (thumbnail.isNull())
        return false;
    // A reader never sees a half-written picture: the read and the save worker may write the
    // same file's cover at once, and a crash mid-write must not leave a broken cache entry.
    // No fsync: a cache picture that is lost is simply made again.
    const QString part = target + QStringLiteral(".part-")
        + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QImageWriter writer(&file, "png");
    writer.setQuality(kPngQuality);
    const bool written = writer.write(thumbnail);
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(part);
        return false;
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}
