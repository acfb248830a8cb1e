#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The benchmark's music collection: copies of the test fixtures laid out as
// "<Artist>/<Album>/<NN> - <Title>.<ext>", every file tagged, half of them with a cover.
namespace corpus {

struct Collection
{
    QStringList paths;
    int covered = 0;     // files given a cover picture
    QByteArray cover;    // the picture they were given
    QString formatMix;   // for the report, e.g. "3500 mp3, 500 flac, ..."
};

// A 500 x 500 JPEG that compresses like album art (gradients, shapes, grain).
QByteArray albumArt();

// Makes count files in dir: mostly MP3, some FLAC, M4A and OGG.
Collection make(const QString &dir, int count);

// Copies the supported files found below source into dir (the benchmark writes tags, so it
// never works on the files it was given) and tags nothing.
Collection copyFrom(const QString &source, const QString &dir);

} // namespace corpus
