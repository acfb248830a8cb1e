// The edit session without any window: saves and their answers on the real save worker,
// undo, clear, apply all, the edit rule and the removal of files gone from disk.

#include "batchtesthelpers.h"
#include "model/editsession.h"
#include "model/id3tagitemfields.h"
#include "model/id3tagmanager.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <initializer_list>
#include <memory>

Q_DECLARE_METATYPE(EditSession::ApplyField)

namespace {

const int kTimeout = 60000;

ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

ID3TagItem displayed(const QString &path)
{
    const int index = manager()->findItem(path);
    return index < 0 ? ID3TagItem() : manager()->displayedDataModel()->at(index);
}

ID3TagItem original(const QString &path)
{
    const int index = manager()->findItem(path);
    return index < 0 ? ID3TagItem() : manager()->originalDataModel()->at(index);
}

QString titleOnDisk(const QString &path)
{
    kst::ID3TagFileRef ref(path);
    return ref.isOpen() ? ref.title() : QStringLiteral("<unreadable>");
}

QStringList texts(std::initializer_list<const char *> utf8)
{
    QStringList list;
    for (const char *text : utf8)
        list << QString::fromUtf8(text);
    return list;
}

QStringList pathsOfSignals(const QSignalSpy &spy)
{
    QStringList paths;
    for (const QList<QVariant> &args : spy)
        paths << args.at(0).value<ID3TagItem>().filePath;
    return paths;
}

} // namespace

class TestEditSession : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EditSession> m_session;

    // Copies the fixture into the test folder as name, writes title and year into it (unless
    // both are none) and reads it into the tag manager's lists; empty on failure.
    QString addFile(const QString &fixture, const QString &name, const QString &title, int year = 0)
    {
        const QString path = testsupport::copyFixture(fixture, m_dir->path(), name);
        if (path.isEmpty())
            return path;
        if (!title.isEmpty() || year != 0) {
            kst::ID3TagFileRef ref(path);
            ref.setTitle(title);
            ref.setYear(unsigned(year));
            if (!ref.save())
                return QString();
        }
        QSignalSpy read(manager(), &ID3TagManager::readFinished);
        manager()->open(path);
        if (!batchtest::waitForCount(read, 1, kTimeout) || !read.first().at(1).toBool())
            return QString();
        // The item reaches the lists through the GUI thread's event loop.
        QDeadlineTimer deadline(kTimeout);
        while (!manager()->contains(path) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return manager()->contains(path) ? path : QString();
    }

    // Lists a made-up item that no file backs (for edits that never reach the disk).
    static void addItem(const QString &path, const QString &title, const QString &track = QString(),
                        const QString &coverPath = QString())
    {
        ID3TagItem item = batchtest::item(path);
        item.title = title;
        item.track = track;
        item.coverPath = coverPath;
        manager()->appendItem(item);
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The manager registers the item type that the queued signals carry.
        QVERIFY(manager());
        QVERIFY(QMetaType::type("ID3TagItem") != QMetaType::UnknownType);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_session = std::make_unique<EditSession>();
    }

    void cleanup()
    {
        manager()->waitForIdle();
        QCoreApplication::processEvents();
        m_session.reset();
        batchtest::clearLists();
        m_dir.reset();
    }

    // The worker's answers are counted against the batch; the batch ends once, after its last
    // answer; saved files take their saved state, failed ones keep their edits.
    void saveAnswers_data()
    {
        QTest::addColumn<QStringList>("fixtures");
        QTest::addColumn<bool>("saveAll");
        QTest::addColumn<QList<int>>("broken"); // files made unreadable after the read
        QTest::addColumn<QList<int>>("gone");   // files deleted after the read
        QTest::newRow("save: one flac") << texts({"sample.flac"}) << false << QList<int>{} << QList<int>{};
        QTest::newRow("save: a broken file fails") << texts({"sample.mp3"}) << false << QList<int>{0} << QList<int>{};
        QTest::newRow("save all: mp3, flac, ogg")
            << texts({"sample.mp3", "sample.flac", "sample.ogg"}) << true << QList<int>{} << QList<int>{};
        QTest::newRow("save all: one of three fails")
            << texts({"sample.mp3", "sample.flac", "sample.ogg"}) << true << QList<int>{1} << QList<int>{};
        QTest::newRow("save all: a missing file is passed over")
            << texts({"sample.mp3", "sample.flac"}) << true << QList<int>{} << QList<int>{0};
    }

    void saveAnswers()
    {
        QFETCH(QStringList, fixtures);
        QFETCH(bool, saveAll);
        QFETCH(QList<int>, broken);
        QFETCH(QList<int>, gone);
        QStringList paths;
        for (int i = 0; i < fixtures.size(); ++i) {
            const QString suffix = QFileInfo(fixtures.at(i)).suffix();
            paths << addFile(fixtures.at(i), QStringLiteral("f%1.%2").arg(i).arg(suffix), QStringLiteral("Old"));
            QVERIFY(!paths.last().isEmpty());
            m_session->setFieldText(paths.last(), kst::FieldId::Title, QStringLiteral("New %1").arg(i));
        }
        // One more file, unedited, which no save may touch.
        const QString untouched =
            addFile(QStringLiteral("sample.mp3"), QStringLiteral("untouched.mp3"), QStringLiteral("Keep"));
        QVERIFY(!untouched.isEmpty());
        for (int i : broken) {
            QFile file(paths.at(i));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not audio at all\n");
        }
        for (int i : gone)
            QVERIFY(QFile::remove(paths.at(i)));
        const int expected = paths.size() - gone.size();

        QSignalSpy answered(m_session.get(), &EditSession::saveAnswered);
        QSignalSpy finished(m_session.get(), &EditSession::batchFinished);
        // What the session says at each answer and at the end of the batch.
        QVector<bool> savingAllAtAnswers;
        int answersAtEnd = -1;
        connect(m_session.get(), &EditSession::saveAnswered, this,
                [&] { savingAllAtAnswers << m_session->isSavingAll(); });
        connect(m_session.get(), &EditSession::batchFinished, this, [&] { answersAtEnd = m_session->answerCount(); });

        if (saveAll) {
            QCOMPARE(m_session->saveAll(), expected);
        } else {
            QVERIFY(m_session->save(paths.first()));
        }
        QCOMPARE(m_session->batchSize(), expected);
        QVERIFY(finished.wait(kTimeout));
        manager()->waitForIdle();
        QCoreApplication::processEvents();

        QCOMPARE(finished.count(), 1);
        QCOMPARE(answered.count(), expected);
        QCOMPARE(answersAtEnd, expected);
        QCOMPARE(savingAllAtAnswers, QVector<bool>(expected, saveAll));
        QVERIFY(!m_session->isSavingAll());
        for (int i = 0; i < paths.size(); ++i) {
            const QString &path = paths.at(i);
            const bool queued = !gone.contains(i);
            const bool ok = queued && !broken.contains(i);
            QCOMPARE(pathsOfSignals(answered).contains(path), queued);
            for (const QList<QVariant> &args : answered) {
                if (args.at(0).value<ID3TagItem>().filePath == path)
                    QCOMPARE(args.at(1).toBool(), ok);
            }
            QCOMPARE(displayed(path).modified, !ok);
            QCOMPARE(displayed(path).title, QStringLiteral("New %1").arg(i));
            QCOMPARE(original(path).title, ok ? QStringLiteral("New %1").arg(i) : QStringLiteral("Old"));
            QCOMPARE(original(path).saveState, ok ? int(ID3TagItem::Saved) : int(ID3TagItem::NoState));
            if (ok)
                QCOMPARE(titleOnDisk(path), QStringLiteral("New %1").arg(i));
        }
        QCOMPARE(titleOnDisk(untouched), QStringLiteral("Keep"));
        QCOMPARE(original(untouched).saveState, int(ID3TagItem::NoState));
        QVERIFY(!displayed(untouched).modified);
    }

    // Nothing to save queues nothing and leaves the batch empty.
    void saveWithoutEdits()
    {
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"));
        QVERIFY(!path.isEmpty());
        QSignalSpy started(manager(), &ID3TagManager::saveStarted);
        QVERIFY(!m_session->save(path));
        QVERIFY(!m_session->save(m_dir->path() + QStringLiteral("/unlisted.mp3")));
        QCOMPARE(m_session->saveAll(), 0);
        QCOMPARE(m_session->batchSize(), 0);
        QTest::qWait(50);
        QCOMPARE(started.count(), 0);
    }

    // An edit made after the save was queued is not in the file: the working copy keeps it and
    // stays modified, while the other fields take the saved state.
    void editsDuringASaveStay()
    {
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"));
        QVERIFY(!path.isEmpty());
        m_session->setFieldText(path, kst::FieldId::Title, QStringLiteral("Saved"));
        QSignalSpy adopted(m_session.get(), &EditSession::itemAdopted);
        QSignalSpy finished(m_session.get(), &EditSession::batchFinished);
        QVERIFY(m_session->save(path));
        // The answer reaches the session only through the event loop, so this edit comes first.
        m_session->setFieldText(path, kst::FieldId::Album, QStringLiteral("Typed meanwhile"));
        QVERIFY(finished.wait(kTimeout));

        QCOMPARE(titleOnDisk(path), QStringLiteral("Saved"));
        QCOMPARE(original(path).title, QStringLiteral("Saved"));
        QVERIFY(original(path).album.isEmpty());
        const ID3TagItem working = displayed(path);
        QCOMPARE(working.title, QStringLiteral("Saved"));
        QCOMPARE(working.album, QStringLiteral("Typed meanwhile"));
        QVERIFY(working.modified);
        QCOMPARE(working.saveState, int(ID3TagItem::Unsaved));
        QCOMPARE(adopted.count(), 1);
        QCOMPARE(adopted.first().at(0).value<ID3TagItem>().album, QStringLiteral("Typed meanwhile"));
    }

    // The edit rule: the field takes the text, the item is marked and announced; an unlisted
    // path changes nothing.
    void fieldEdits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value"); // the field's value afterwards
        QTest::newRow("title") << int(kst::FieldId::Title) << "T"
                               << "T";
        QTest::newRow("track pair") << int(kst::FieldId::Track) << "3/12"
                                    << "3/12";
        QTest::newRow("year") << int(kst::FieldId::Year) << "1999"
                              << "1999";
        QTest::newRow("year out of range") << int(kst::FieldId::Year) << "99999999999"
                                           << "";
        QTest::newRow("emptied title") << int(kst::FieldId::Title) << ""
                                       << "";
    }

    void fieldEdits()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, value);
        const auto id = kst::FieldId(field);
        addItem(QStringLiteral("/m/a.mp3"), QStringLiteral("Old"));
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        m_session->setFieldText(QStringLiteral("/m/unlisted.mp3"), id, text);
        QCOMPARE(changed.count(), 0);

        m_session->setFieldText(QStringLiteral("/m/a.mp3"), id, text);
        const ID3TagItem *item = m_session->displayedItem(QStringLiteral("/m/a.mp3"));
        QVERIFY(item);
        QCOMPARE(ID3TagItemFields::value(*item, id), value);
        QVERIFY(item->modified);
        QCOMPARE(item->saveState, int(ID3TagItem::Unsaved));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ID3TagItemFields::value(changed.first().at(0).value<ID3TagItem>(), id), value);
        // The original list is the last saved state and does not follow edits.
        QCOMPARE(original(QStringLiteral("/m/a.mp3")).title, QStringLiteral("Old"));
    }

    // Undo brings back the last saved state of one file; Undo All of every file.
    void undo_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("undo one file") << false;
        QTest::newRow("undo all") << true;
    }

    void undo()
    {
        QFETCH(bool, all);
        const QString a = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"));
        const QString b = addFile(QStringLiteral("sample.flac"), QStringLiteral("b.flac"), QStringLiteral("B"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        QVERIFY(!EditSession::hasEdits());
        QVERIFY(!m_session->undo(a));

        // a is saved once, so its last saved state is that of the save.
        m_session->setFieldText(a, kst::FieldId::Title, QStringLiteral("A saved"));
        QSignalSpy finished(m_session.get(), &EditSession::batchFinished);
        QVERIFY(m_session->save(a));
        QVERIFY(finished.wait(kTimeout));
        m_session->setFieldText(a, kst::FieldId::Title, QStringLiteral("A edited"));
        m_session->setCover(a, testsupport::fixturePath(QStringLiteral("cover.png")));
        m_session->setFieldText(b, kst::FieldId::Year, QStringLiteral("1977"));
        QVERIFY(EditSession::hasEdits());

        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        if (all) {
            m_session->undoAll();
        } else {
            QVERIFY(m_session->undo(a));
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.first().at(0).value<ID3TagItem>().filePath, a);
        }
        QCOMPARE(displayed(a).title, QStringLiteral("A saved"));
        QVERIFY(!displayed(a).coverChanged);
        QVERIFY(!displayed(a).modified);
        QCOMPARE(displayed(a).saveState, int(ID3TagItem::Saved));
        QCOMPARE(displayed(b).year, all ? 0 : 1977);
        QCOMPARE(displayed(b).modified, !all);
        QCOMPARE(EditSession::hasEdits(), !all);
        QCOMPARE(titleOnDisk(a), QStringLiteral("A saved"));
    }

    // Clear empties the tag fields and the cover of one file or of all; a file with nothing
    // to empty is left unmarked; nothing reaches the disk.
    void clear_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("clear one file") << false;
        QTest::newRow("clear all") << true;
    }

    void clear()
    {
        QFETCH(bool, all);
        const QString a = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"), 2001);
        const QString b = addFile(QStringLiteral("sample.ogg"), QStringLiteral("b.ogg"), QStringLiteral("B"));
        const QString c = addFile(QStringLiteral("sample.wav"), QStringLiteral("c.wav"), QString());
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
        m_session->setCover(b, testsupport::fixturePath(QStringLiteral("cover.png")));
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);

        if (all) {
            m_session->clearAll();
        } else {
            m_session->clear(a);
            m_session->clear(c);
        }
        const ID3TagItem clearedA = displayed(a);
        QVERIFY(clearedA.title.isEmpty() && clearedA.artist.isEmpty());
        QCOMPARE(clearedA.year, 0);
        QVERIFY(clearedA.modified);
        QCOMPARE(clearedA.saveState, int(ID3TagItem::Unsaved));
        // b had edits already (its cover): cleared too, or left alone.
        QCOMPARE(displayed(b).title.isEmpty(), all);
        QCOMPARE(displayed(b).coverPath.isEmpty(), all);
        QVERIFY(displayed(b).coverChanged);
        QVERIFY(displayed(b).modified);
        // A file without any tag had nothing to clear.
        QVERIFY(!displayed(c).modified);
        QCOMPARE(pathsOfSignals(changed), all ? (QStringList{a, b}) : QStringList{a});
        QCOMPARE(original(a).title, QStringLiteral("A"));
        QCOMPARE(titleOnDisk(a), QStringLiteral("A"));
    }

    // Apply All copies the chosen fields of the source onto the other listed files, or onto
    // those of the source's folder.
    void applyAll_data()
    {
        using Field = EditSession::ApplyField;
        using kst::FieldId;
        QTest::addColumn<QVector<Field>>("fields");
        QTest::addColumn<bool>("sameFolderOnly");
        // For the three other files, in list order: /m/a/one.mp3, /m/a/two.wav, /m/b/three.flac.
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<QStringList>("covers");
        QTest::addColumn<QList<bool>>("modified");

        const QString cover = QStringLiteral("/c/front.png");
        QTest::newRow("title to all") << QVector<Field>{{FieldId::Title, Field::Whole}} << false
                                      << texts({"S", "S", "S"}) << texts({"1/12", "5", ""}) << texts({"", "", ""})
                                      << QList<bool>{true, true, true};
        QTest::newRow("title to the same folder")
            << QVector<Field>{{FieldId::Title, Field::Whole}} << true << texts({"S", "S", "3"})
            << texts({"1/12", "5", ""}) << texts({"", "", ""}) << QList<bool>{true, true, false};
        QTest::newRow("track number keeps the total")
            << QVector<Field>{{FieldId::Track, Field::Number}} << false << texts({"1", "2", "3"})
            << texts({"3/12", "3", "3"}) << texts({"", "", ""}) << QList<bool>{true, true, true};
        QTest::newRow("track total keeps the number")
            << QVector<Field>{{FieldId::Track, Field::Total}} << false << texts({"1", "2", "3"})
            << texts({"1/9", "5/9", "/9"}) << texts({"", "", ""}) << QList<bool>{true, true, true};
        QTest::newRow("cover passes over wav")
            << QVector<Field>{{FieldId::Cover, Field::Whole}} << false << texts({"1", "2", "3"})
            << texts({"1/12", "5", ""}) << QStringList{cover, QString(), cover} << QList<bool>{true, false, true};
        QTest::newRow("no field changes nothing")
            << QVector<Field>{} << false << texts({"1", "2", "3"}) << texts({"1/12", "5", ""}) << texts({"", "", ""})
            << QList<bool>{false, false, false};
    }

    void applyAll()
    {
        QFETCH(QVector<EditSession::ApplyField>, fields);
        QFETCH(bool, sameFolderOnly);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, tracks);
        QFETCH(QStringList, covers);
        QFETCH(QList<bool>, modified);
        addItem(QStringLiteral("/m/a/source.mp3"), QStringLiteral("S"), QStringLiteral("3/9"),
                QStringLiteral("/c/front.png"));
        addItem(QStringLiteral("/m/a/one.mp3"), QStringLiteral("1"), QStringLiteral("1/12"));
        addItem(QStringLiteral("/m/a/two.wav"), QStringLiteral("2"), QStringLiteral("5"));
        addItem(QStringLiteral("/m/b/three.flac"), QStringLiteral("3"));
        const QStringList targets{QStringLiteral("/m/a/one.mp3"), QStringLiteral("/m/a/two.wav"),
                                  QStringLiteral("/m/b/three.flac")};
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);

        // The source is an item of the list itself, as the form's copy may be.
        EditSession::applyAll(*m_session->displayedItem(QStringLiteral("/m/a/source.mp3")), fields, sameFolderOnly);

        QStringList announced;
        for (int i = 0; i < targets.size(); ++i) {
            const ID3TagItem item = displayed(targets.at(i));
            QCOMPARE(item.title, titles.at(i));
            QCOMPARE(item.track, tracks.at(i));
            QCOMPARE(item.coverPath, covers.at(i));
            QCOMPARE(item.coverChanged, !covers.at(i).isEmpty());
            QCOMPARE(item.modified, modified.at(i));
            QCOMPARE(item.saveState, modified.at(i) ? int(ID3TagItem::Unsaved) : int(ID3TagItem::NoState));
            if (modified.at(i))
                announced << targets.at(i);
        }
        QCOMPARE(pathsOfSignals(changed), announced);
        QVERIFY(!displayed(QStringLiteral("/m/a/source.mp3")).modified);
    }

    // A cover read from the source file is known to the list by its cache picture, a small
    // thumbnail; the other files get the file's picture whole, byte for byte.
    void applyAllCopiesTheFileCoverWhole_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("mp3") << "sample.mp3";
        QTest::newRow("flac") << "sample.flac";
        QTest::newRow("m4a") << "sample.m4a";
    }

    void applyAllCopiesTheFileCoverWhole()
    {
        QFETCH(QString, target);
        const QString source = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir->path(),
                                                        QStringLiteral("source.mp3"));
        QVERIFY(!source.isEmpty());
        QFile coverFile(testsupport::fixturePath(QStringLiteral("cover.jpg")));
        QVERIFY(coverFile.open(QIODevice::ReadOnly));
        const QByteArray cover = coverFile.readAll();
        {
            kst::ID3TagFileRef ref(source);
            ref.setCover(coverFile.fileName());
            QVERIFY(ref.save());
        }
        QSignalSpy read(manager(), &ID3TagManager::readFinished);
        manager()->open(source);
        QVERIFY(batchtest::waitForCount(read, 1, kTimeout));
        const QString other = addFile(target, QStringLiteral("other.") + QFileInfo(target).suffix(), QStringLiteral("O"));
        QVERIFY(!other.isEmpty());
        QVERIFY(displayed(source).coverPath != coverFile.fileName());

        EditSession::applyAll(displayed(source), {{kst::FieldId::Cover, EditSession::ApplyField::Whole}}, false);
        QSignalSpy finished(m_session.get(), &EditSession::batchFinished);
        QCOMPARE(m_session->saveAll(), 1);
        QVERIFY(finished.wait(kTimeout));

        QCOMPARE(original(other).saveState, int(ID3TagItem::Saved));
        QCOMPARE(kst::ID3TagFileRef(other).coverData(), cover);
        QCOMPARE(kst::ID3TagFileRef(source).coverData(), cover);
    }

    // A listed file that is no longer a plain file on disk is taken off the list on request;
    // a file that is there, or not listed, is not.
    void missingFile_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("removed");
        QTest::newRow("file on disk") << "present" << false << false;
        QTest::newRow("file gone") << "gone" << true << true;
        QTest::newRow("folder in its place") << "folder" << true << true;
        QTest::newRow("gone and not listed") << "unlisted" << true << false;
    }

    void missingFile()
    {
        QFETCH(QString, state);
        QFETCH(bool, missing);
        QFETCH(bool, removed);
        const QString kept = addFile(QStringLiteral("sample.flac"), QStringLiteral("kept.flac"), QStringLiteral("K"));
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("x.mp3"), QStringLiteral("X"));
        QVERIFY(!kept.isEmpty() && !path.isEmpty());
        if (state != QLatin1String("present"))
            QVERIFY(QFile::remove(path));
        if (state == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        if (state == QLatin1String("unlisted"))
            manager()->removeItem(path);
        QSignalSpy removedSpy(manager(), &ID3TagManager::itemRemoved);

        QCOMPARE(EditSession::isMissing(path), missing);
        QCOMPARE(EditSession::removeMissing(path), removed);

        QCOMPARE(removedSpy.count(), removed ? 1 : 0);
        QCOMPARE(manager()->contains(path), state != QLatin1String("unlisted") && !removed);
        QVERIFY(manager()->contains(kept));
        QCOMPARE(manager()->displayedDataModel()->size(), manager()->originalDataModel()->size());
        QCOMPARE(QFileInfo(path).exists(), state == QLatin1String("present") || state == QLatin1String("folder"));
    }
};

QTEST_GUILESS_MAIN(TestEditSession)
#include "tst_editsession.moc"
