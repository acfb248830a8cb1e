/*
 * Tests saving through the tag form with real files in TagLib-readable formats: a fixture is
 * copied into a fresh temporary folder, tagged directly through TagLib or the app's own file
 * reference, read into the shared ID3TagManager, edited in a shown TagWorkArea and saved. Each
 * file is then dumped with TagLib and, when a Python with mutagen is found, with an external
 * script, and the dumps before and after are compared key by key. Other tests run the command-line
 * tool to change files behind the program's back, restore the stored list of files, or rename the
 * file in the form. Every test starts from an empty manager and a new form (init), and cleanup
 * waits for the manager to go idle before it tears both down.
 */
#include "batchtesthelpers.h"
#include "base/utils.h"
#include "formtesthelpers.h"
#include "httptestserver.h"
#include "model/id3tagitemchanges.h"
#include "model/id3tagitemreader.h"
#include "model/id3tagmanager.h"
#include "model/musicfilerecords.h"
#include "services/businessmanager.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"
#include "ui/tagworkarea.h"
#include "viewtestsupport.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>
#include <taglib/commentsframe.h>
#include <taglib/xiphcomment.h>

#include <functional>

namespace {

// Milliseconds: the limit for waitFor and for each save to finish.
const int kTimeout = 60000;

ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

using batchtest::displayed;
using batchtest::original;

// Converts with UTF-8 output (to8Bit(true)) so non-Latin text survives into the dump.
QString qs(const TagLib::String &s)
{
    return QString::fromStdString(s.to8Bit(true));
}

// Lowercase hex of the raw bytes, so binary frame renderings can be compared as strings; for
// example the bytes of "New" give "4e6577".
QString hex(const TagLib::ByteVector &bytes)
{
    return QString::fromLatin1(QByteArray(bytes.data(), int(bytes.size())).toHex());
}

// Builds a TagLib string from UTF-8 text, for values that need an explicit encoding.
TagLib::String ts(const char *text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

// Every tag entry TagLib finds in the file, keyed the way the mutagen dump keys them: ID3v2
// frames by ID (with description and language where the frame has them) and their rendered
// bytes, Xiph fields with all values, MP4 atoms with their data type, APE items with their
// rendered bytes, and the ID3v1 tag.
QMap<QString, QString> taglibDump(const QString &path)
{
    // Keys are the ones mutagenDump uses, so a single changedKeys call works on either dump.
    QMap<QString, QString> dump;
    const QByteArray name = QFile::encodeName(path);
    const auto id3v2 = [&dump](TagLib::ID3v2::Tag *tag) {
        if (!tag)
            return;
        for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
            // The frame ID alone would collide for frames that may repeat; lyrics and comments add
            // description and language, and user text frames add their description. The lyrics
            // frame set up below becomes "USLT:verse:eng" and the comment "COMM::deu".
            QString key = QString::fromLatin1(QByteArray(frame->frameID().data(), int(frame->frameID().size())));
            if (auto *lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(frame))
                key += QLatin1Char(':') + qs(lyrics->description()) + QLatin1Char(':') +
                       QString::fromLatin1(QByteArray(lyrics->language().data(), int(lyrics->language().size())));
            else if (auto *comment = dynamic_cast<TagLib::ID3v2::CommentsFrame *>(frame))
                key += QLatin1Char(':') + qs(comment->description()) + QLatin1Char(':') +
                       QString::fromLatin1(QByteArray(comment->language().data(), int(comment->language().size())));
            else if (auto *user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame))
                key += QLatin1Char(':') + qs(user->description());
            // The whole rendered frame is stored, so any change of encoding, flags or text counts
            // as a change, not just the text.
            dump.insert(key, hex(frame->render()));
        }
    };
    const auto xiph = [&dump](TagLib::Ogg::XiphComment *comment) {
        if (!comment)
            return;
        // Each field name maps to all its values joined with the 0x1f character, so two ARTIST
        // values read as one entry and losing either one shows up.
        for (const auto &field : comment->fieldListMap())
            dump.insert(qs(field.first), qs(field.second.toString("\x1f")));
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp3")) {
        TagLib::MPEG::File file(name.constData());
        if (file.hasID3v2Tag())
            id3v2(file.ID3v2Tag());
        if (file.hasID3v1Tag())
            dump.insert(QStringLiteral("ID3v1"), hex(file.ID3v1Tag()->render()));
    } else if (suffix == QLatin1String("flac")) {
        TagLib::FLAC::File file(name.constData());
        if (file.hasXiphComment())
            xiph(file.xiphComment());
        if (file.hasID3v2Tag())
            id3v2(file.ID3v2Tag());
        // The picture count is always recorded for FLAC, so adding or dropping embedded pictures
        // appears as a changed key.
        dump.insert(QStringLiteral("pictures"), QString::number(file.pictureList().size()));
    } else if (suffix == QLatin1String("m4a")) {
        TagLib::MP4::File file(name.constData());
        if (file.hasMP4Tag()) {
            for (const auto &item : file.tag()->itemMap()) {
                const TagLib::MP4::Item &value = item.second;
                QString text = qs(value.toStringList().toString("\x1f"));
                // Track and disc atoms hold integer pairs, so they are written as "first/second"
                // rather than taken from the string list.
                if (item.first == "trkn" || item.first == "disk")
                    text = QStringLiteral("%1/%2").arg(value.toIntPair().first).arg(value.toIntPair().second);
                // The atom data type is part of the value, so rewriting an atom with a different
                // type counts as a change even if the text is equal.
                dump.insert(qs(item.first), text + QStringLiteral(" type %1").arg(int(value.atomDataType())));
            }
        }
    } else if (suffix == QLatin1String("wav")) {
        TagLib::RIFF::WAV::File file(name.constData());
        if (file.hasID3v2Tag())
            id3v2(file.ID3v2Tag());
        if (file.hasInfoTag()) {
            // RIFF INFO fields get an "INFO:" prefix so they cannot collide with ID3v2 frame IDs
            // in the same WAV file.
            for (const auto &field : file.InfoTag()->fieldListMap())
                dump.insert(QStringLiteral("INFO:") + QString::fromLatin1(QByteArray(field.first.data(), int(field.first.size()))),
                            qs(field.second));
        }
    } else if (suffix == QLatin1String("ape")) {
        TagLib::APE::File file(name.constData());
        if (file.hasAPETag()) {
            for (const auto &item : file.APETag()->itemListMap())
                dump.insert(qs(item.first).toUpper(), hex(item.second.render()));
        }
    }
    return dump;
}

// The keys whose entries differ between two dumps.
QStringList changedKeys(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList keys;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // A key missing from after is compared as "<missing>", so a removed entry counts as
        // changed.
        if (after.value(it.key(), QStringLiteral("<missing>")) != it.value())
            keys << it.key();
    }
    // Keys only in after are new entries, which the first loop cannot see.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            keys << it.key();
    }
    // Sorted so the joined list can be compared with an expected string such as "INFO:INAM,TIT2";
    // for example {TITLE: Old, MOOD: Calm} against {TITLE: Old, MOOD: Calm, TRACKNUMBER: 7} gives
    // "TRACKNUMBER".
    keys.sort();
    return keys;
}

// The Python interpreter that has mutagen; empty when none has.
QString mutagenPython()
{
    // Static, so the probe processes run once per test run; the system path is tried before
    // whatever python3 is found on PATH.
    static const QString found = [] {
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import mutagen")});
            // Only a normal exit with code 0 within 30 s counts, meaning "import mutagen"
            // succeeded.
            if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

// What mutagen reads from the file (tests/interop/dump_tags.py), keyed as taglibDump.
QMap<QString, QString> mutagenDump(const QString &path)
{
    QMap<QString, QString> dump;
    QProcess python;
    // The script path is relative to the fixtures directory given at build time; the file path is
    // its only argument.
    python.start(mutagenPython(), {QStringLiteral(SONNARY_FIXTURES_DIR "/../interop/dump_tags.py"), path});
    // A timeout or non-zero exit gives a dump with the single key "<failed>" holding stderr, which
    // the test reports instead of comparing.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        dump.insert(QStringLiteral("<failed>"), QString::fromUtf8(python.readAllStandardError()));
        return dump;
    }
    const QJsonObject object = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        dump.insert(it.key(), QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{it.value().toVariant()}).toJson(QJsonDocument::Compact)));
    return dump;
}

// Waits for condition with the event loop running.
bool waitFor(const std::function<bool()> &condition)
{
    // Polls every 10 ms with qWait so queued signals from the manager are delivered while waiting;
    // returns false after kTimeout.
    QDeadlineTimer deadline(kTimeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Opens the paths in the manager and waits until all are read; the spy is created before open so a
// readFinished emitted early is still counted.
bool readIntoManager(const QStringList &paths)
{
    QSignalSpy spy(manager(), &ID3TagManager::readFinished);
    manager()->open(paths);
    return waitFor([&] {
        // Both conditions are needed: at least one readFinished per path, and every path actually
        // held by the manager.
        return spy.count() >= paths.size() &&
               std::all_of(paths.cbegin(), paths.cend(), [](const QString &p) { return manager()->contains(p); });
    });
}

// Runs the command-line companion: another program changing the file.
bool runTool(const QStringList &arguments)
{
#ifdef SONNARY_TAGS_EXE
    // Runs the tool as a separate process so the file changes from outside the manager; success
    // means a normal exit with code 0 within 60 s.
    QProcess tool;
    tool.start(QStringLiteral(SONNARY_TAGS_EXE), arguments);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
#else
    // Without the tool built this always fails; the tests that need it skip before calling it.
    Q_UNUSED(arguments)
    return false;
#endif
}

using Prepare = std::function<void(const QString &path)>;

} // namespace

// Lets the std::function setup be stored in a QTest data column.
Q_DECLARE_METATYPE(Prepare)

class TestChangedFieldSave : public QObject
{
    Q_OBJECT

private:
    // Receives the analytics sent on save, so none leave the test machine.
    HttpTestServer m_collect;
    // Recreated in init and reset last in cleanup, which deletes every copied fixture.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created and shown in init, deleted in cleanup.
    TagWorkArea *m_area = nullptr;

    TMixEdit *editor(const QString &name) const { return formtest::editorNamed(m_area, name); }
    QLineEdit *lineEdit(const QString &name, int part = 0) const { return formtest::lineEditOf(m_area, name, part); }
    TPushButton *button(const QString &text) const { return formtest::buttonWithText(m_area, text); }

    // Calls the list-selection handler directly with the displayed item, loading that file into
    // the form.
    void select(const QString &path) { m_area->onFileListItemSelectionChanged(displayed(path)); }

    bool clickSaveAndWait()
    {
        // The spy exists before the click so an emission during the click itself is caught.
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        // The count check accepts a saveAllFinished that already arrived during the click, which
        // wait() alone would not report.
        return finished.wait(kTimeout) || finished.count() > 0;
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The analytics of saves go to the test's own server.
        QVERIFY(m_collect.listen());
        // Points save analytics at the local server before any test saves.
        QVERIFY(BusinessManager::instance()->setAnalyticsBaseUrl(m_collect.baseUrl()));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_area = new TagWorkArea;
        // The form must be shown and exposed for mouse clicks and line edits to act on it.
        QVERIFY(viewtestsupport::showExposed(m_area, 500, 700));
    }

    void cleanup()
    {
        // Waits for background reads and saves to end before deleting the form they report to.
        manager()->waitForIdle();
        // Delivers signals still queued for the form before it is deleted.
        QCoreApplication::processEvents();
        delete m_area;
        m_area = nullptr;
        // Iterates a copy because removeItem changes the manager's model.
        const QList<ID3TagItem> items = *manager()->originalDataModel();
        for (const ID3TagItem &item : items)
            manager()->removeItem(item.filePath);
        // Removes the stored records so the next test's restore does not see these files.
        QFile::remove(utils::getMusicFileRecordsPath());
        m_dir.reset();
    }

    // One field changed in the form and saved: every other frame, field, atom and item of
    // the file reads back exactly as before, with TagLib and with mutagen.
    void oneFieldChangedLeavesTheRest_data()
    {
        // changedKey is the sorted, comma-joined list of TagLib dump keys expected to differ;
        // mutagenKey is the same for the mutagen dump.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("editorName");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("changedKey");
        QTest::addColumn<QString>("mutagenKey");

        const Prepare flacArtists = [](const QString &path) {
            TagLib::FLAC::File file(QFile::encodeName(path).constData());
            TagLib::Ogg::XiphComment *xiph = file.xiphComment(true);
            xiph->addField("TITLE", "Old");
            // Passing false appends instead of replacing, so ARTIST holds two values the save must
            // keep.
            xiph->addField("ARTIST", "Alice", false);
            xiph->addField("ARTIST", "Bob", false);
            xiph->addField("MOOD", "Calm");
            QVERIFY(file.save());
        };
        QTest::newRow("flac several artists, title") << "sample.flac" << flacArtists << "Title" << "New"
                                                     << "TITLE" << "TITLE";
        QTest::newRow("flac several artists, track") << "sample.flac" << flacArtists << "Track No." << "7"
                                                     << "TRACKNUMBER" << "TRACKNUMBER";

        const Prepare mp3Frames = [](const QString &path) {
            TagLib::MPEG::File file(QFile::encodeName(path).constData());
            TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
            tag->setTitle("Old");
            // A UTF-16 frame with two values, plus a Latin-1 TMOO, a lyrics frame with language
            // and description, and a comment in another language: entries the form may rewrite by
            // mistake.
            auto *artists = new TagLib::ID3v2::TextIdentificationFrame("TPE1", TagLib::String::UTF16);
            artists->setText(TagLib::StringList(ts("Alice")).append(ts("Bob")));
            tag->addFrame(artists);
            auto *mood = new TagLib::ID3v2::TextIdentificationFrame("TMOO", TagLib::String::Latin1);
            mood->setText("Calm");
            tag->addFrame(mood);
            auto *lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF16);
            lyrics->setLanguage("eng");
            lyrics->setDescription("verse");
            lyrics->setText("la la la");
            tag->addFrame(lyrics);
            auto *comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
            comment->setLanguage("deu");
            comment->setText("Kommentar");
            tag->addFrame(comment);
            // Writes ID3v2 only, strips no other tag and saves as version 2.4.
            QVERIFY(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4));
        };
        QTest::newRow("mp3 lyrics language, TMOO, two artists, title") << "sample.mp3" << mp3Frames << "Title"
                                                                       << "New" << "TIT2" << "TIT2";
        QTest::newRow("mp3 lyrics language, TMOO, two artists, track") << "sample.mp3" << mp3Frames << "Track No."
                                                                       << "7" << "TRCK" << "TRCK";

        const Prepare m4aFreeform = [](const QString &path) {
            TagLib::MP4::File file(QFile::encodeName(path).constData());
            TagLib::MP4::Tag *tag = file.tag();
            tag->setTitle("Old");
            // A freeform atom plus integer and boolean atoms, so atoms of several data types sit
            // beside the one edited.
            tag->setItem("----:com.apple.iTunes:MOOD", TagLib::StringList("Calm"));
            tag->setItem("tmpo", TagLib::MP4::Item(120));
            tag->setItem("cpil", TagLib::MP4::Item(true));
            QVERIFY(file.save());
        };
        QTest::newRow("m4a freeform atom, title") << "sample.m4a" << m4aFreeform << "Title" << "New"
                                                  << QString::fromUtf8("\u00a9nam") << QString::fromUtf8("\u00a9nam");
        QTest::newRow("m4a freeform atom, track") << "sample.m4a" << m4aFreeform << "Track No." << "7"
                                                  << "trkn" << "trkn";

        const Prepare apeOwn = [](const QString &path) {
            TagLib::APE::File file(QFile::encodeName(path).constData());
            TagLib::APE::Tag *tag = file.APETag(true);
            tag->setTitle("Old");
            // A custom item with two values that the save must carry over unchanged.
            tag->setItem("Sonnary Test", TagLib::APE::Item("Sonnary Test", TagLib::StringList(ts("mine")).append(ts("ours"))));
            QVERIFY(file.save());
        };
        // RIFF INFO keeps the release date in its date field: a new year must not reach it.
        const Prepare wavDates = [](const QString &path) {
            // Tagged through the app's own file reference so the release date is written the way
            // the app writes it.
            kst::ID3TagFileRef ref(path);
            ref.setTitle(QStringLiteral("Old"));
            ref.setReleaseDate(QStringLiteral("2003-04-05"));
            ref.setComposer(QStringLiteral("Composer"));
            QVERIFY(ref.save());
        };
        // The new year changes only TDRC: the release date in the INFO data stays as it was.
        QTest::newRow("wav release date, year") << "sample.wav" << wavDates << "Year" << "1999" << "TDRC" << "TDRC";
        // A WAV title lives in both INFO and ID3v2, so both entries must change.
        QTest::newRow("wav release date, title") << "sample.wav" << wavDates << "Title" << "New" << "INFO:INAM,TIT2"
                                                 << "TIT2";
        QTest::newRow("ape own item, title") << "sample.ape" << apeOwn << "Title" << "New" << "TITLE" << "TITLE";
        QTest::newRow("ape own item, track") << "sample.ape" << apeOwn << "Track No." << "7" << "TRACK" << "TRACK";
    }

    void oneFieldChangedLeavesTheRest()
    {
        QFETCH(QString, fixture);
        QFETCH(Prepare, prepare);
        QFETCH(QString, editorName);
        QFETCH(QString, value);
        QFETCH(QString, changedKey);
        QFETCH(QString, mutagenKey);

        const QString path = testsupport::copyFixture(fixture, m_dir->path());
        QVERIFY(!path.isEmpty());
        // A failed QVERIFY inside the setup only returns from the lambda, so the failure is
        // checked here to stop the test.
        prepare(path);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(readIntoManager({path}));
        // Dumps are taken after the manager's read, so only the save can cause a difference.
        const QMap<QString, QString> before = taglibDump(path);
        const bool withMutagen = !mutagenPython().isEmpty();
        const QMap<QString, QString> mutagenBefore = withMutagen ? mutagenDump(path) : QMap<QString, QString>();

        select(path);
        lineEdit(editorName)->setText(value);
        // Typing in the field must mark the item modified, or the save would write nothing.
        QVERIFY(displayed(path)->modified);
        QVERIFY(clickSaveAndWait());
        QVERIFY(!displayed(path)->modified);

        const QMap<QString, QString> after = taglibDump(path);
        QCOMPARE(changedKeys(before, after).join(QLatin1Char(',')), changedKey);
        for (const QString &key : changedKey.split(QLatin1Char(','))) {
            const QString entry = after.value(key);
            // Text entries hold the value as text, and rendered frames and items hold it as hex,
            // so either form proves the new value was written to every changed key.
            QVERIFY2(entry.contains(value) || entry.contains(QString::fromLatin1(value.toUtf8().toHex())), qPrintable(entry));
        }
        if (!withMutagen) {
            // Without mutagen the test still passes on the TagLib check alone.
            qWarning("python3-mutagen is not installed: checked with TagLib only");
            return;
        }
        const QMap<QString, QString> mutagenAfter = mutagenDump(path);
        QVERIFY2(!mutagenAfter.contains(QStringLiteral("<failed>")), qPrintable(mutagenAfter.value(QStringLiteral("<failed>"))));
        QCOMPARE(changedKeys(mutagenBefore, mutagenAfter).join(QLatin1Char(',')), mutagenKey);
    }

    // Apply All copies values (equal ones too) and Clear All Tags empties every shown field;
    // Save All then writes what differs from the files: several values of a field stay when
    // the same text was applied, and fields the form does not show survive the clearing.
    void saveAllAfterApplyAllAndClearAll()
    {
        QStringList paths;
        for (const QString &name : {QStringLiteral("a.flac"), QStringLiteral("b.flac")}) {
            const QString path = testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir->path(), name);
            TagLib::FLAC::File file(QFile::encodeName(path).constData());
            TagLib::Ogg::XiphComment *xiph = file.xiphComment(true);
            xiph->addField("TITLE", "Old");
            xiph->addField("ARTIST", "Alice", false);
            xiph->addField("ARTIST", "Bob", false);
            xiph->addField("MOOD", "Calm");
            QVERIFY(file.save());
            paths << path;
        }
        QVERIFY(readIntoManager(paths));
        const QMap<QString, QString> before = taglibDump(paths.at(1));
        // Confirms both artist values are in the file before the save, so their survival below
        // means something.
        QCOMPARE(before.value(QStringLiteral("ARTIST")), QStringLiteral("Alice") + QChar(0x1f) + QStringLiteral("Bob"));

        // What Apply All does to the other file: title and artist copied, the artist the same
        // text it already had.
        ID3TagItem *target = displayed(paths.at(1));
        const ID3TagItem *source = displayed(paths.at(0));
        // Sets the displayed item the way Apply All would, without going through its dialog; the
        // artist copied is equal to what the file already has.
        target->title = QStringLiteral("Applied");
        target->artist = source->artist;
        target->modified = true;
        target->saveState = ID3TagItem::Unsaved;
        // The answers are counted at the manager: what is checked here is what reached the files.
        QSignalSpy saved(manager(), &ID3TagManager::saveFinished);
        // Only the target is modified, so exactly one saveFinished is expected.
        m_area->saveAll();
        QVERIFY(waitFor([&] { return saved.count() >= 1; }));
        // Waits for idle so a late second save would show in the count.
        manager()->waitForIdle();
        QCOMPARE(saved.count(), 1);
        // Only TITLE changed: an artist equal to the file's is not rewritten, so both ARTIST
        // values stay.
        QCOMPARE(changedKeys(before, taglibDump(paths.at(1))), QStringList{QStringLiteral("TITLE")});

        // Clear All Tags, answered with "Yes", then Save All.
        QTimer answer;
        // Every 5 ms, clicks the button with id 2, which the comment above calls "Yes", on any
        // visible TMessageBox, so a question raised by clearTags is answered while it waits.
        connect(&answer, &QTimer::timeout, this, [] {
            const auto windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                auto *box = qobject_cast<TMessageBox *>(window);
                if (!box || !box->isVisible())
                    continue;
                const auto buttons = box->findChildren<TPushButton *>();
                for (TPushButton *button : buttons) {
                    if (button->property("id").toInt() == 2)
                        button->click();
                }
            }
        });
        answer.start(5);
        m_area->clearTags(true);
        answer.stop();
        QVERIFY(displayed(paths.at(0))->modified);
        // Cleared so the wait below counts only saves from the second Save All.
        saved.clear();
        m_area->saveAll();
        // Both files were cleared, so two saves are expected.
        QVERIFY(waitFor([&] { return saved.count() >= 2; }));
        manager()->waitForIdle();
        for (const QString &path : paths) {
            const QMap<QString, QString> after = taglibDump(path);
            QVERIFY2(!after.contains(QStringLiteral("TITLE")), qPrintable(path));
            QVERIFY2(!after.contains(QStringLiteral("ARTIST")), qPrintable(path));
            // MOOD is not a cleared field, so it must survive the save of empty fields.
            QCOMPARE(after.value(QStringLiteral("MOOD")), QStringLiteral("Calm"));
        }
    }

    // Another program changes the file after it was read: the save reads it again, writes
    // the user's change on top, and the form and lists show the other program's values. A
    // field changed on both sides takes the user's value.
    void outsideChangeKeepsBothChanges_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("sameField");
        // Each format is run with the outside change on other fields and on the field the user
        // also edits.
        for (const char *fixture : {"sample.mp3", "sample.flac", "sample.m4a"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, other fields").arg(QLatin1String(fixture))))
                << QString::fromLatin1(fixture) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, same field").arg(QLatin1String(fixture))))
                << QString::fromLatin1(fixture) << true;
        }
    }

    void outsideChangeKeepsBothChanges()
    {
#ifndef SONNARY_TAGS_EXE
        QSKIP("sonnary-tags is not built");
#endif
        QFETCH(QString, fixture);
        QFETCH(bool, sameField);
        const QString path = testsupport::copyFixture(fixture, m_dir->path());
        // Gives the file a known title and artist before the manager reads it.
        QVERIFY(runTool({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=Before"),
                         QStringLiteral("--set"), QStringLiteral("artist=Artist before"), path}));
        QVERIFY(readIntoManager({path}));
        select(path);
        QCOMPARE(lineEdit(QStringLiteral("Title"))->text(), QStringLiteral("Before"));

        // The other program, after the file was read.
        QVERIFY(runTool({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=Theirs"),
                         QStringLiteral("--set"), QStringLiteral("album=Their album"), path}));

        lineEdit(QStringLiteral("Year"))->setText(QStringLiteral("1999"));
        if (sameField)
            lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("Mine"));
        QVERIFY(clickSaveAndWait());

        // The user's title wins only when the user edited the title too; otherwise the other
        // program's title stands.
        const QString title = sameField ? QStringLiteral("Mine") : QStringLiteral("Theirs");
        kst::ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        QCOMPARE(ref.year(), 1999u);
        QCOMPARE(ref.title(), title);
        QCOMPARE(ref.album(), QStringLiteral("Their album"));
        // The artist was changed by neither side, so it keeps the value written first.
        QCOMPARE(ref.artist(), QStringLiteral("Artist before"));
        ref.close();

        // The list and the form show what the file holds now, and nothing is left to save.
        const ID3TagItem *item = displayed(path);
        QVERIFY(item);
        QVERIFY(!item->modified);
        QCOMPARE(item->album, QStringLiteral("Their album"));
        QCOMPARE(item->title, title);
        // The original model must also hold the merged state, or the next comparison would see
        // false changes.
        QCOMPARE(original(path).album, QStringLiteral("Their album"));
        QCOMPARE(original(path).year, 1999);
        QCOMPARE(lineEdit(QStringLiteral("Album"))->text(), QStringLiteral("Their album"));
        QCOMPARE(lineEdit(QStringLiteral("Title"))->text(), title);
        QCOMPARE(lineEdit(QStringLiteral("Year"))->text(), QStringLiteral("1999"));

        // The next save starts from the file as saved: no second re-read is needed, and an
        // edit made now is written alone.
        lineEdit(QStringLiteral("Composer"))->setText(QStringLiteral("Composer now"));
        // Saving again must not bring back the old album or title.
        QVERIFY(clickSaveAndWait());
        kst::ID3TagFileRef again(path);
        QCOMPARE(again.composer(), QStringLiteral("Composer now"));
        QCOMPARE(again.album(), QStringLiteral("Their album"));
        QCOMPARE(again.title(), title);
    }

    // A list brought back at start is checked against the disk: files changed while the
    // program was closed, and files the records cannot vouch for (records of the first
    // form keep no stamps), are read again and shown with what they hold now.
    void restoredListIsCheckedAgainstTheDisk_data()
    {
        QTest::addColumn<bool>("firstForm");
        QTest::newRow("records with stamps") << false;
        QTest::newRow("records of the first form") << true;
    }

    void restoredListIsCheckedAgainstTheDisk()
    {
#ifndef SONNARY_TAGS_EXE
        QSKIP("sonnary-tags is not built");
#endif
        QFETCH(bool, firstForm);
        // Three formats, all written by the tool with title "Read" and read into the manager,
        // which stores them in the records file.
        const QStringList paths = {testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir->path()),
                                   testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir->path()),
                                   testsupport::copyFixture(QStringLiteral("sample.ogg"), m_dir->path())};
        for (const QString &path : paths)
            QVERIFY(runTool({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=Read"), path}));
        QVERIFY(readIntoManager(paths));
        manager()->waitForIdle();
        QList<ID3TagItem> stored = MusicFileRecords::read(utils::getMusicFileRecordsPath());
        QCOMPARE(stored.size(), 3);
        // Records written now carry a file stamp, used later to decide which files need a new
        // read.
        QVERIFY(stored.at(0).stamp.isValid());

        // The program closes; meanwhile another program changes the first file.
        for (const QString &path : paths)
            manager()->removeItem(path);
        QVERIFY(runTool({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=Changed"), paths.at(0)}));
        // Rewrites the records as a count followed by each item, with the second file's title set
        // to "Stale" although its file did not change.
        if (firstForm) {
            // Earlier versions wrote no stamps: the second file's stale title must not stand
            // either, although its file did not change.
            stored[1].title = QStringLiteral("Stale");
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << qint32(stored.size());
            for (const ID3TagItem &item : qAsConst(stored))
                out << item;
            QFile file(utils::getMusicFileRecordsPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }

        QSignalSpy refreshed(manager(), &ID3TagManager::itemRefreshed);
        // Restoring starts the check against the disk; the spy counts the files read again.
        const QList<ID3TagItem> restored = manager()->restoreMusicFileRecords();
        QCOMPARE(restored.size(), 3);
        select(paths.at(0));
        // The re-read is asynchronous, so the test waits for the changed title to reach the
        // displayed item.
        QVERIFY(waitFor([&] { return displayed(paths.at(0))->title == QLatin1String("Changed"); }));
        manager()->waitForIdle();
        QCoreApplication::processEvents();

        QCOMPARE(original(paths.at(0)).title, QStringLiteral("Changed"));
        QVERIFY(!displayed(paths.at(0))->modified);
        QCOMPARE(lineEdit(QStringLiteral("Title"))->text(), QStringLiteral("Changed"));
        QCOMPARE(displayed(paths.at(1))->title, QStringLiteral("Read"));
        QCOMPARE(displayed(paths.at(2))->title, QStringLiteral("Read"));
        // Files the stamps confirm are not read again.
        QCOMPARE(refreshed.count(), firstForm ? 3 : 1);
        // The records now hold what the files hold, with stamps.
        const QList<ID3TagItem> again = MusicFileRecords::read(utils::getMusicFileRecordsPath());
        QCOMPARE(again.size(), 3);
        QCOMPARE(again.at(0).title, QStringLiteral("Changed"));
        QCOMPARE(again.at(1).title, QStringLiteral("Read"));
        for (const ID3TagItem &item : again)
            QVERIFY(item.stamp == FileStamp::of(item.filePath));
    }

    // An edit made before the check has read a changed file again is kept, the other fields
    // take the file's values.
    void restoreCheckKeepsEditsMadeMeanwhile()
    {
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir->path());
        QVERIFY(readIntoManager({path}));
        manager()->waitForIdle();
        // The stamp from before the outside change, so the refresh below is seen as starting
        // before the change.
        const FileStamp before = original(path).stamp;
        {
            kst::ID3TagFileRef ref(path);
            ref.setTitle(QStringLiteral("Theirs"));
            ref.setAlbum(QStringLiteral("Their album"));
            QVERIFY(ref.save());
        }
        select(path);
        // The user edits the title before the re-read arrives.
        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("Mine"));
        ID3TagItem fresh;
        {
            kst::ID3TagFileRef ref;
            // Reads the file as it is now, as the restore check would.
            QVERIFY(ID3TagItemReader::read(ref, path, fresh));
        }
        // Applies the re-read: the user's title stays, the album comes from the file, and the
        // original model takes the file's title.
        manager()->refreshItem(fresh, before);
        const ID3TagItem *item = displayed(path);
        QCOMPARE(item->title, QStringLiteral("Mine"));
        QCOMPARE(item->album, QStringLiteral("Their album"));
        QVERIFY(item->modified);
        QCOMPARE(lineEdit(QStringLiteral("Album"))->text(), QStringLiteral("Their album"));
        QCOMPARE(lineEdit(QStringLiteral("Title"))->text(), QStringLiteral("Mine"));
        QCOMPARE(original(path).title, QStringLiteral("Theirs"));

        // A re-read that began before a save is not applied over the saved state.
        QVERIFY(clickSaveAndWait());
        // Same re-read with a stamp from before the save, so it must be ignored; the saved title
        // stays in both models.
        ID3TagItem stale = fresh;
        stale.title = QStringLiteral("Stale");
        manager()->refreshItem(stale, before);
        QCOMPARE(displayed(path)->title, QStringLiteral("Mine"));
        QCOMPARE(original(path).title, QStringLiteral("Mine"));
    }

    // After the file in the form is renamed (by title, by tags or any other batch: all of
    // them tell the tag manager), the form goes on editing it: edits are marked, saved and
    // undone.
    void renameKeepsTheForm()
    {
        const QString path = testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir->path());
        QVERIFY(readIntoManager({path}));
        select(path);
        const QString renamed = m_dir->filePath(QStringLiteral("Renamed.flac"));
        // The file is renamed on disk first; renameItem then moves the manager's item and the form
        // to the new path.
        QVERIFY(QFile::rename(path, renamed));
        manager()->renameItem(path, renamed);
        QCOMPARE(m_area->currentFilePath(), renamed);

        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("After rename"));
        QVERIFY(displayed(renamed)->modified);
        QCOMPARE(displayed(renamed)->title, QStringLiteral("After rename"));
        QVERIFY(!changed.isEmpty());
        // The last itemChanged carries the item with saveState Unsaved, so the list marks the
        // renamed file as unsaved.
        QCOMPARE(changed.last().at(0).value<ID3TagItem>().saveState, int(ID3TagItem::Unsaved));
        QVERIFY(clickSaveAndWait());
        QCOMPARE(kst::ID3TagFileRef(renamed).title(), QStringLiteral("After rename"));
        QVERIFY(!displayed(renamed)->modified);

        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("Undone"));
        QVERIFY(displayed(renamed)->modified);
        // Undo returns the title to the last saved value and clears modified.
        QTest::mouseClick(button(QStringLiteral("Undo")), Qt::LeftButton);
        QCOMPARE(displayed(renamed)->title, QStringLiteral("After rename"));
        QCOMPARE(lineEdit(QStringLiteral("Title"))->text(), QStringLiteral("After rename"));
        QVERIFY(!displayed(renamed)->modified);
    }
};

QTEST_MAIN(TestChangedFieldSave)
#include "tst_changedfieldsave.moc"
