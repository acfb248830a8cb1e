#include "filebytes.h"
#include "tags/id3tagfileref.h"
#include "tags/parseguard.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {

QByteArray syncsafe(quint32 v)
{
    QByteArray bytes;
    for (int shift : {21, 14, 7, 0})
        bytes += char((v >> shift) & 0x7f);
    return bytes;
}

QByteArray tag24(const QByteArray &frames)
{
    return QByteArray("ID3\x04\x00\x00", 6) + syncsafe(quint32(frames.size())) + frames;
}

QByteArray title(const QByteArray &text)
{
    const QByteArray data = '\x03' + text;
    return "TIT2" + syncsafe(quint32(data.size())) + QByteArray(2, '\0') + data;
}

// A frame flagged compressed whose data is more than the layer lets TagLib inflate. The data
// is no real zlib stream: the guard judges by the compressed size alone.
QByteArray compressedFrame()
{
    const QByteArray data = syncsafe(1 << 20) + QByteArray(int(kst::ParseGuard::MaxCompressedFrameBytes) + 1024, 'z');
    return "TXXX" + syncsafe(quint32(data.size())) + QByteArray("\x00\x09", 2) + data;
}

QByteArray chunk(const QByteArray &name, const QByteArray &data, bool bigEndian)
{
    const quint32 n = quint32(data.size());
    QByteArray size(4, '\0');
    for (int i = 0; i < 4; ++i)
        size[bigEndian ? 3 - i : i] = char((n >> (8 * i)) & 0xff);
    return name + size + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

} // namespace

class TestParseGuard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_serial = 0;

    QString crafted(const QString &kind, const QString &size)
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return QString();
        const QString path = m_dir.filePath(QStringLiteral("%1-%2-%3.mp3").arg(kind, size).arg(++m_serial));
        const int status = QProcess::execute(
            python, {QStringLiteral(SONNARY_BENCH_DIR "/make-crafted-id3.py"), kind, size, path});
        return status == 0 ? path : QString();
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
    }

    void craftedFilesAreCheckedInBoundedTime_data()
    {
        QTest::addColumn<QString>("kind");
        // Every frame header is also the start of another tag claiming the rest of the file:
        // walking every tag found took minutes for a few megabytes.
        QTest::newRow("tags nested in every frame") << QStringLiteral("nested");
        // The most frames one tag can hold.
        QTest::newRow("one tag of tiny frames") << QStringLiteral("onetag");
    }

    void craftedFilesAreCheckedInBoundedTime()
    {
        QFETCH(QString, kind);
        const QString path = crafted(kind, QStringLiteral("4M"));
        if (path.isEmpty())
            QSKIP("python3 is needed to make the crafted file");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(kst::ParseGuard::safeToOpen(path));
        // A generous bound for a loaded machine; the real figures are in bench/README.md.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        if (kind == QLatin1String("nested")) {
            kst::ID3TagFileRef ref(path);
            QVERIFY(ref.isOpen());
            QCOMPARE(ref.title(), QStringLiteral("crafted"));
        }
        QVERIFY(QFile::remove(path));
    }

    // The guard looks where TagLib does: the first "ID3" of an MPEG file, the first ID3 chunk
    // of a WAV or AIFF file. Compressed frames anywhere else are never inflated.
    void onlyTheTagsTagLibReads_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        const QByteArray mp3 = filebytes::read(testsupport::fixturePath(QStringLiteral("sample.mp3")));
        const QByteArray wav = filebytes::read(testsupport::fixturePath(QStringLiteral("sample.wav")));
        const QByteArray aiff = filebytes::read(testsupport::fixturePath(QStringLiteral("sample.aiff")));
        const QByteArray first = tag24(title("first"));
        const QByteArray bomb = tag24(compressedFrame());
        QTest::newRow("mp3, compressed frames in the tag") << "mp3" << bomb + mp3 << false;
        QTest::newRow("mp3, compressed frames in a tag past the first") << "mp3" << first + mp3 + bomb << true;
        QTest::newRow("mp3, compressed frames in a tag after junk") << "mp3" << QByteArray(1000, 'j') + bomb + mp3 << false;
        QTest::newRow("wav, compressed frames in the ID3 chunk")
            << "wav" << wav + chunk("id3 ", bomb, false) << false;
        QTest::newRow("wav, compressed frames in a second ID3 chunk")
            << "wav" << wav + chunk("ID3 ", first, false) + chunk("ID3 ", bomb, false) << true;
        QTest::newRow("aiff, compressed frames in the ID3 chunk") << "aiff" << aiff + chunk("ID3 ", bomb, true) << false;
        QTest::newRow("aiff, compressed frames in a second ID3 chunk")
            << "aiff" << aiff + chunk("ID3 ", first, true) + chunk("ID3 ", bomb, true) << true;
    }

    void onlyTheTagsTagLibReads()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        const QString path = m_dir.filePath(QStringLiteral("where%1.%2").arg(++m_serial).arg(suffix));
        QVERIFY(filebytes::write(path, bytes));
        QCOMPARE(kst::ParseGuard::safeToOpen(path), opens);
        kst::ID3TagFileRef ref(path);
        QCOMPARE(ref.isOpen(), opens);
        // TagLib took the first tag; the one the guard did not look into stayed unread.
        if (opens)
            QCOMPARE(ref.title(), QStringLiteral("first"));
    }

    // A set abandon flag fails the check and the open at once, whatever the file.
    void abandonedOpenFails()
    {
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir.path(), QStringLiteral("abandon.mp3"));
        std::atomic_bool abandon{true};
        QVERIFY(!kst::ParseGuard::safeToOpen(path, &abandon));
        kst::ID3TagFileRef ref;
        ref.setAbandonFlag(&abandon);
        ref.open(path);
        QVERIFY(!ref.isOpen());
        abandon = false;
        ref.open(path);
        QVERIFY(ref.isOpen());
        QVERIFY(kst::ParseGuard::safeToOpen(path, &abandon));
    }

    // TagLib itself takes seconds over a file full of almost-frames: setting the flag from
    // another thread ends the open soon after.
    void abandonEndsALongOpen()
    {
        const QString path = m_dir.filePath(QStringLiteral("slow.mp3"));
        QByteArray junk;
        junk.reserve(16 * 1024 * 1024);
        while (junk.size() < 16 * 1024 * 1024)
            junk += QByteArray("\xff\xfb\x90\x00", 4);
        QVERIFY(filebytes::write(path, junk));
        std::atomic_bool abandon{false};
        kst::ID3TagFileRef ref;
        ref.setAbandonFlag(&abandon);
        QElapsedTimer timer;
        std::thread setter([&abandon] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            abandon = true;
        });
        timer.start();
        ref.open(path);
        setter.join();
        QVERIFY(!ref.isOpen());
        // Without the flag the open takes several seconds on this file.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    }

    // The check reads the file in pieces: a file that shrinks and grows while it is checked
    // gives a failed or a passed check, never a crash (a memory mapping would die of SIGBUS).
    void fileCutShortWhileChecked()
    {
        const QString path = crafted(QStringLiteral("onetag"), QStringLiteral("4M"));
        if (path.isEmpty())
            QSKIP("python3 is needed to make the crafted file");
        const qint64 size = QFileInfo(path).size();
        std::atomic_bool stop{false};
        std::atomic_int cuts{0};
        std::thread cutter([&] {
            const QByteArray name = QFile::encodeName(path);
            while (!stop) {
                if (::truncate(name.constData(), size / 3) == 0 && ::truncate(name.constData(), size) == 0)
                    ++cuts;
            }
        });
        int failed = 0;
        for (int i = 0; i < 100; ++i)
            failed += kst::ParseGuard::safeToOpen(path) ? 0 : 1;
        stop = true;
        cutter.join();
        QVERIFY(cuts > 0);
        qDebug("%d of 100 checks saw the file cut short", failed);
    }
};

QTEST_GUILESS_MAIN(TestParseGuard)
#include "tst_parseguard.moc"
