#include "testsupport.h"
#include "ui/mediaplayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Plays the 3-second fixtures through GStreamer's fake sink (set in the test environment).
class TestMediaPlayer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static QList<int> states(const QSignalSpy &spy)
    {
        QList<int> out;
        for (const QList<QVariant> &args : spy)
            out << args.at(0).value<MediaPlayer::State>();
        return out;
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        qRegisterMetaType<MediaPlayer::State>("MediaPlayer::State");
    }

    void playsToTheEnd_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("mp3") << QStringLiteral("sample.mp3");
        QTest::newRow("flac") << QStringLiteral("sample.flac");
        QTest::newRow("m4a") << QStringLiteral("sample.m4a");
        QTest::newRow("wma") << QStringLiteral("sample.wma");
    }

    void playsToTheEnd()
    {
        QFETCH(QString, fixture);
        const QString path = testsupport::copyFixture(fixture, m_dir.path());
        MediaPlayer player;
        QSignalSpy stateSpy(&player, &MediaPlayer::stateChanged);
        QSignalSpy positionSpy(&player, &MediaPlayer::positionChanged);
        qint64 durationWhenPlaying = -1;
        bool playingWhenPlaying = false;
        connect(&player, &MediaPlayer::stateChanged, this, [&](MediaPlayer::State state) {
            if (state == MediaPlayer::PlayingState && durationWhenPlaying < 0) {
                durationWhenPlaying = player.duration();
                playingWhenPlaying = player.isPlaying() && !player.isPaused();
            }
        });
        QVERIFY(!player.isPlaying());
        player.play(path);
        QTRY_COMPARE_WITH_TIMEOUT(stateSpy.count(), 2, 10000);
        QVERIFY(durationWhenPlaying > 0);
        QVERIFY(playingWhenPlaying);
        QCOMPARE(states(stateSpy), (QList<int>{MediaPlayer::PlayingState, MediaPlayer::StoppedState}));
        // The duration was known when playing was reported, and stays known.
        QVERIFY(qAbs(player.duration() - 3000) < 200);
        QCOMPARE(player.mediaStopPosition(), player.duration());
        QCOMPARE(player.file(), path);
        QVERIFY(!positionSpy.isEmpty());
        QVERIFY(!player.isPlaying());
        // The loaded file plays again from its start.
        stateSpy.clear();
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(stateSpy.count(), 2, 10000);
        QCOMPARE(states(stateSpy), (QList<int>{MediaPlayer::PlayingState, MediaPlayer::StoppedState}));
    }

    // GStreamer's fake sink does not wait for the clock: a file plays through in a few
    // milliseconds. Pausing straight after the start is therefore the only reliable way to
    // catch a file mid-play; it then stays paused until resumed.
    void pauseAndResume()
    {
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir.path());
        MediaPlayer player;
        QSignalSpy stateSpy(&player, &MediaPlayer::stateChanged);
        player.play(path);
        player.pause(true);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MediaPlayer::PausedState, 5000);
        QVERIFY(player.isPlaying()); // paused still counts as playing
        QVERIFY(player.isPaused());
        QTest::qWait(300);
        QCOMPARE(player.state(), MediaPlayer::PausedState);
        player.pause(false);
        QTRY_VERIFY_WITH_TIMEOUT(states(stateSpy).contains(int(MediaPlayer::PlayingState)), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MediaPlayer::StoppedState, 10000);
        QVERIFY(!player.isPaused());
    }

    void setFileLoadsWithoutPlaying()
    {
        const QString path = testsupport::copyFixture(QStringLiteral("sample.wav"), m_dir.path());
        MediaPlayer player;
        QSignalSpy intervalSpy(&player, &MediaPlayer::notifyIntervalChanged);
        player.setFile(path);
        QCOMPARE(player.file(), path);
        QTest::qWait(200);
        QCOMPARE(player.state(), MediaPlayer::StoppedState);
        player.setNotifyInterval(250);
        QCOMPARE(player.notifyInterval(), 250);
        QCOMPARE(intervalSpy.count(), 1);
    }
};

QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
