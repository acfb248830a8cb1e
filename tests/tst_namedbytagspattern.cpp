/*
 * Checks TagNamePattern, which builds a file name from an ID3TagItem's fields by joining element
 * values and literal separators in the order of its parts. parsePattern turns bracket text into
 * those parts so each data row reads like the pattern itself. The tests cover the text each
 * element takes from its field, how names are made fit for a single path component, how
 * appendElement places separators, and how targetFileName adds the extension. The pattern tests
 * need no GUI.
 */
#include "model/id3tagitem.h"
#include "model/tagnamepattern.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// A pattern written as text: elements in brackets, anything else a separator, e.g.
// "[Track Number]_[Title]_[Album]".
TagNamePattern parsePattern(const QString &text)
{
    // Each part is {separator, text}: false marks an element named inside brackets, true a run of
    // literal text, so "[Title] ([Year])" gives Title, " (", Year, ")". The text needs a "]" after
    // each "[".
    QList<TagNamePattern::Part> parts;
    int pos = 0;
    while (pos < text.size()) {
        if (text.at(pos) == QLatin1Char('[')) {
            const int end = text.indexOf(QLatin1Char(']'), pos);
            parts.append({false, text.mid(pos + 1, end - pos - 1)});
            pos = end + 1;
        } else {
            const int end = text.indexOf(QLatin1Char('['), pos);
            const int stop = end < 0 ? text.size() : end;
            parts.append({true, text.mid(pos, stop - pos)});
            pos = stop;
        }
    }
    return TagNamePattern(parts);
}

} // namespace

class TestNamedByTagsPattern : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void buildName_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("album");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QString>("expected");

        // The default dialog pattern, used to check that separators stay even when a field is
        // empty.
        const QString standard = QStringLiteral("[Track Number]_[Title]_[Album]");
        QTest::newRow("default pattern") << standard << "3/12" << "Song" << "Album" << 0 << "" << "3_Song_Album";
        QTest::newRow("empty title keeps both separators")
            << standard << "01" << "" << "Album" << 0 << "" << "01__Album";
        QTest::newRow("edited separators") << "[Track Number] - [Title] - [Album]"
                                           << "3/12" << "Song" << "Album" << 0 << "" << "3 - Song - Album";
        // The track total is the second slash-separated part, so "3/12/5" still gives "12" and a
        // track with no slash gives no total.
        QTest::newRow("track total") << "[Track Total Count]" << "3/12" << "" << "" << 0 << "" << "12";
        QTest::newRow("track total of a third part") << "[Track Total Count]" << "3/12/5" << "" << "" << 0 << ""
                                                     << "12";
        QTest::newRow("no total without a slash") << "[Track Total Count]" << "3" << "" << "" << 0 << "" << "";
        QTest::newRow("track number without total") << "[Track Number]" << "3" << "" << "" << 0 << "" << "3";
        // The track number is the part before the first slash, kept as written: "7/9" gives "7"
        // and "01" stays "01".
        QTest::newRow("track numbers stay unpadded") << "[Track Number]" << "7/9" << "" << "" << 0 << "" << "7";
        QTest::newRow("disc number and total") << "[Disc Number]of[Disc Total Count]" << "" << "" << "" << 0 << "2/3"
                                               << "2of3";
        // A zero year is written as "0", not left out.
        QTest::newRow("year 0 is a zero") << "[Year]" << "" << "" << "" << 0 << "" << "0";
        QTest::newRow("year") << "[Title] ([Year])" << "" << "Song" << "" << 1999 << "" << "Song (1999)";
        QTest::newRow("all fields empty") << "[Title][Album]" << "" << "" << "" << 0 << "" << "";
        // Element names are matched exactly, so lower-case "[title]" adds nothing while its
        // separator stays.
        QTest::newRow("unknown element adds nothing") << "[title]_[Title]" << "" << "Song" << "" << 0 << ""
                                                      << "_Song";
        // "/" and NUL become "-", leading dots are dropped, and a name made only of dots ends
        // empty, so no file name can be hidden or leave its folder.
        QTest::newRow("slash in a title stays in the folder") << "[Title]" << "" << "a/b" << "" << 0 << "" << "a-b";
        QTest::newRow("climbing title") << "[Title]" << "" << "../x" << "" << 0 << "" << "-x";
        QTest::newRow("dots only give no name") << "[Title]" << "" << ".." << "" << 0 << "" << "";
        QTest::newRow("no hidden name") << "[Title]" << "" << ".hidden" << "" << 0 << "" << "hidden";
        QTest::newRow("slash in a separator") << "[Title]/[Album]" << "" << "S" << "A" << 0 << "" << "S-A";
        QTest::newRow("NUL in a tag") << "[Title]" << "" << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                                      << "" << 0 << "" << "a-b";
    }

    void buildName()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, track);
        QFETCH(QString, title);
        QFETCH(QString, album);
        QFETCH(int, year);
        QFETCH(QString, disc);
        QFETCH(QString, expected);
        ID3TagItem item;
        // The path is set but does not show in the result: buildName returns the name without an
        // extension.
        item.filePath = QStringLiteral("/music/x.mp3");
        item.track = track;
        item.title = title;
        item.album = album;
        item.year = year;
        item.disc = disc;
        QCOMPARE(parsePattern(pattern).buildName(item), expected);
    }

    void everyElementReadsItsField()
    {
        ID3TagItem item;
        item.title = QStringLiteral("T");
        item.album = QStringLiteral("Al");
        item.artist = QStringLiteral("Ar");
        item.albumArtist = QStringLiteral("AA");
        item.year = 2020;
        item.releaseDate = QStringLiteral("2020-01-02");
        item.composer = QStringLiteral("C");
        item.grouping = QStringLiteral("G");
        item.track = QStringLiteral("4/10");
        item.disc = QStringLiteral("1/2");
        // Expected texts in the order of elementNames: title, album, artist, album artist, year,
        // release date, composer, grouping, track number, track total, disc number, disc total.
        const QStringList expected{QStringLiteral("T"),  QStringLiteral("Al"),   QStringLiteral("Ar"),
                                   QStringLiteral("AA"), QStringLiteral("2020"), QStringLiteral("2020-01-02"),
                                   QStringLiteral("C"),  QStringLiteral("G"),    QStringLiteral("4"),
                                   QStringLiteral("10"), QStringLiteral("1"),    QStringLiteral("2")};
        // The size check fixes the element list at exactly these twelve names.
        QCOMPARE(TagNamePattern::elementNames().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(TagNamePattern::elementText(TagNamePattern::elementNames().at(i), item), expected.at(i));
    }

    void appendElementPutsSeparatorsBetween()
    {
        TagNamePattern pattern;
        // An empty element name is ignored, leaving the pattern empty.
        pattern.appendElement(QString());
        QVERIFY(pattern.parts().isEmpty());
        for (const char *element : {"Track Number", "Title", "Album"})
            pattern.appendElement(QString::fromLatin1(element));
        // Three elements give five parts: a "_" separator goes between neighbours but not before
        // the first or after the last.
        QCOMPARE(pattern.parts().size(), 5);
        QVERIFY(pattern.parts().at(1).separator);
        QCOMPARE(pattern.parts().at(1).text, QStringLiteral("_"));
        QVERIFY(!pattern.parts().at(4).separator);
        QCOMPARE(pattern.parts().at(4).text, QStringLiteral("Album"));
    }

    void targetFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        // The extension comes from the last dot of the file name only: "a.b.flac" keeps ".flac",
        // and a dot in the folder name gives none.
        QTest::newRow("extension kept") << "/m/x.mp3" << "Song" << "Song.mp3";
        QTest::newRow("last dot of the name") << "/m/a.b.flac" << "Song" << "Song.flac";
        QTest::newRow("dot in the folder only") << "/m/my.folder/file" << "Song" << "Song";
        // An empty or dots-only name gives an empty result, not a bare ".mp3" hidden file.
        QTest::newRow("empty name gives nothing, not a hidden file") << "/m/x.mp3" << "" << "";
        QTest::newRow("dots only give nothing") << "/m/x.mp3" << "." << "";
    }

    void targetFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        ID3TagItem item;
        item.filePath = path;
        item.title = title;
        QCOMPARE(parsePattern(QStringLiteral("[Title]")).targetFileName(item), expected);
    }
};

QTEST_GUILESS_MAIN(TestNamedByTagsPattern)
#include "tst_namedbytagspattern.moc"
