// Writes the seed corpus of one suffix: the plain fixture and tagged copies of it (every
// field, a cover, both ID3v2 versions and both FLAC modes), so that the fuzzers start from
// files with real tags. Usage: fuzz_seeds FIXTURES_DIR SUFFIX OUT_DIR
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Copies the fixture to a fresh output file, writes every field into it under the given ID3v2
// version and FLAC mode, and returns whether the save succeeded. A failed copy returns false
// before any tagging.
bool tagged(const QString &from, const QString &to, const QString &cover, int version, int flacTag)
{
    // QFile::copy does not overwrite, so a seed left from an earlier run is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    // The copy keeps the fixture's permissions, which may be read-only; owner read-write lets the
    // save write to it.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    // Both preferences are set before the reference is made and stay set until the next seed
    // changes them.
    kst::Preferences::getSingleton()->id3v2Version = version;
    kst::Preferences::getSingleton()->flacTag = flacTag;
    kst::ID3TagFileRef ref(to);
    ref.setTitle(QStringLiteral("Seed title"));
    ref.setArtist(QStringLiteral("Seed artist"));
    ref.setAlbum(QStringLiteral("Seed album"));
    ref.setYear(2020);
    ref.setGenre(QStringLiteral("Rock"));
    ref.setComment(QStringLiteral("comment"));
    ref.setTrack(QStringLiteral("1/10"));
    ref.setCover(cover);
    ref.setLyrics(QStringLiteral("words"));
    ref.setAlbumArtist(QStringLiteral("album artist"));
    ref.setComposer(QStringLiteral("composer"));
    ref.setDisc(QStringLiteral("1/2"));
    ref.setCopyright(QStringLiteral("(c)"));
    ref.setPublisher(QStringLiteral("label"));
    ref.setGrouping(QStringLiteral("group"));
    ref.setReleaseDate(QStringLiteral("2020-01-01"));
    return ref.save();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly three arguments must follow the program name. Exit code 2 marks a usage error; 1
    // marks a failed plain copy or any failed seed.
    if (args.size() != 4) {
        std::fputs("usage: fuzz_seeds FIXTURES_DIR SUFFIX OUT_DIR\n", stderr);
        return 2;
    }
    const QDir fixtures(args.at(1));
    const QString suffix = args.at(2);
    const QDir out(args.at(3));
    QDir().mkpath(out.path());
    const QString sample = fixtures.filePath(QStringLiteral("sample.") + suffix);
    const QString plain = out.filePath(QStringLiteral("plain.") + suffix);
    // Removed first for the same reason: a copy onto an existing file fails.
    QFile::remove(plain);
    if (!QFile::copy(sample, plain))
        return 1;
    int failures = 0;
    const QString jpg = fixtures.filePath(QStringLiteral("cover.jpg"));
    // Each failed seed adds one. The first seed is ID3v2.4 with the JPEG cover and FLAC mode 0;
    // the second is ID3v2.3 with an empty cover path and FLAC mode 1, so together they cover both
    // versions and both modes.
    failures += !tagged(sample, out.filePath(QStringLiteral("tagged.") + suffix), jpg, 4, 0);
    failures += !tagged(sample, out.filePath(QStringLiteral("tagged-v3.") + suffix), QString(), 3, 1);
    return failures ? 1 : 0;
}
