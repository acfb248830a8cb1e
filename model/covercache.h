#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The cached cover pictures: one small PNG per music file, named by utils::getLocalCoverFileName,
// so that lists and editors never hold full-size artwork for every file.
class CoverCache
{
public:
    // The cached picture's size: 150 x 150 design pixels scaled by the screen's dpi rates.
    static QSize thumbnailSize(qreal xRate, qreal yRate);

    // Decodes encoded picture bytes (JPEG, PNG, ...) straight to size, ignoring the aspect
    // ratio, smoothly scaled. A null image when the bytes are not a picture Qt can read.
    static QImage scaledImage(const QByteArray &data, const QSize &size);

    // Writes thumbnail as a PNG to target, replacing what is there in one step.
    static bool save(const QImage &thumbnail, const QString &target);
};
