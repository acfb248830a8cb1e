/*
 * Tests MissingFileCheck::checkFileExisted against the manager's list: an existing file passes
 * with no question, while a folder or a missing file fails after one question. For a missing file,
 * only the button with id 2 (the "Yes" row) removes it, from the displayed and the original model
 * together. batchtest::answerNextBox answers with the given button and records how many boxes it
 * answered and their message.
 */
#include "batchtesthelpers.h"
#include "testsupport.h"
#include "ui/missingfilecheck.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestCheckFileExisted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    // Clears the lists so items from an earlier test do not affect contains or model sizes.
    void init() { batchtest::clearLists(); }

    void existingFileAsksNothing()
    {
        QTemporaryDir dir;
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
        QVERIFY(!path.isEmpty());
        ID3TagManager::instance()->appendItem(batchtest::item(path));

        // Should a question show up anyway, it is answered so the test does not hang.
        auto answer = batchtest::answerNextBox(2);
        QVERIFY(MissingFileCheck::checkFileExisted(path));
        // Gives a box time to appear, so the zero count really means no question was asked.
        QTest::qWait(50);
        QCOMPARE(answer->answered, 0);
        QVERIFY(ID3TagManager::instance()->contains(path));
    }

    void folderIsNotTheFile()
    {
        QTemporaryDir dir;
        auto answer = batchtest::answerNextBox(1);
        // A folder path is not accepted as the file, and the user is asked once.
        QVERIFY(!MissingFileCheck::checkFileExisted(dir.path()));
        QCOMPARE(answer->answered, 1);
    }

    void missingFile_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("removed");
        QTest::newRow("Yes") << 2 << true;
        QTest::newRow("No") << 1 << false;
        // 0 is the close button: like No, it keeps the file in the list.
        QTest::newRow("close button") << 0 << false;
    }

    void missingFile()
    {
        QFETCH(int, button);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString kept = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
        const QString gone = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
        ID3TagManager *manager = ID3TagManager::instance();
        manager->appendItem(batchtest::item(kept));
        manager->appendItem(batchtest::item(gone));
        // The file is listed but deleted from disk, which is the case the check asks about.
        QVERIFY(QFile::remove(gone));
        QSignalSpy removedSpy(manager, &ID3TagManager::itemRemoved);

        auto answer = batchtest::answerNextBox(button);
        QVERIFY(!MissingFileCheck::checkFileExisted(gone));

        QCOMPARE(answer->answered, 1);
        QCOMPARE(answer->message, QStringLiteral("The file does not exist. Do you want to remove it from the list?"));
        QCOMPARE(manager->contains(gone), !removed);
        QCOMPARE(removedSpy.count(), removed ? 1 : 0);
        if (removed)
            QCOMPARE(removedSpy.first().first().toString(), gone);
        QVERIFY(manager->contains(kept));
        // Both models keep the same size, so a removal touches displayed and original data
        // together.
        QCOMPARE(manager->displayedDataModel()->size(), manager->originalDataModel()->size());
    }
};

QTEST_MAIN(TestCheckFileExisted)
#include "tst_checkfileexisted.moc"
