#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The cached cover pictures: one small PNG per music file, named by utils::getLocalCoverFileName,
// so that lists and editors never hold full-size artwork for every file.
//
// Reading a file only notes that it has a cover (its item points at the cache picture at
// once); the picture itself is made later, by whoever needs it first: the form showing the
// file, or the background pass after a batch was listed. Making a picture never replaces one
// that is there, so a pass that read the file before a save cannot undo the save's new
// picture; the save worker replaces it.
class CoverCache
{
public:
    // The cached picture's size: 150 x 150 design pixels scaled by the screen's dpi rates.
    static QSize thumbnailSize(qreal xRate, qreal yRate);

    // Whether encoded bytes announce a picture of a sane size, from the header alone.
    static bool isPicture(const QByteArray &data);

    // Decodes encoded picture bytes (JPEG, PNG, ...) straight to size, ignoring the aspect
    // ratio, smoothly scaled. A null image when the bytes are not a picture Qt can read.
    static QImage scaledImage(const QByteArray &data, const QSize &size);

    // Writes thumbnail as a PNG to target, replacing what is there in one step.
    static bool save(const QImage &thumbnail, const QString &target);
    // Writes thumbnail as a PNG to target unless a file is there already (then it is left as
    // it is and the answer is false).
    static bool create(const QImage &thumbnail, const QString &target);

    // Makes the cache picture of the music file at musicPath from its cover, when it is not
    // there yet. Returns the thumbnail made, or the one found there; null when the file has
    // no cover that decodes. The picture is stored only if the file did not change while it
    // was being made.
    static QImage make(const QString &musicPath, const QSize &size);

    // The picture an item's coverPath names, for display. When that is the file's own cache
    // picture and it is missing, it is made now from the music file.
    static QImage load(const QString &musicPath, const QString &coverPath, const QSize &size);
};
