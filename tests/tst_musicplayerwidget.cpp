/*
 * Tests MusicPlayerWidget, a strip with a play button, a slider, a time label and a marquee name
 * label. The tests drive it through its public calls and keys, and through the MediaPlayer it
 * creates only on first playback. Each test gets a new widget shown at 500x60 and deletes it
 * afterwards. Parts are found by type with findChild. An extra stateChanged connection records
 * what the strip showed whenever playing began, and each test compares the spied state sequence
 * before checking that the strip returned to its reset look.
 */
#include "shortcutkeyscheck.h"
#include "testsupport.h"
#include "ui/mediaplayer.h"
#include "ui/musicplayerwidget.h"
#include "viewtestsupport.h"
#include "widgets/marqueelabel.h"
#include "widgets/tpushbutton.h"
#include "widgets/tslider.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Plays the 3-second fixtures through GStreamer's fake sink, which does not wait for the
// clock: a file plays through in a few milliseconds. A file is caught mid-play by pausing it
// straight after the start, before the event loop runs again.
class TestMusicPlayerWidget : public QObject
{
    Q_OBJECT

private:
    // Holds copies of the fixtures for the whole run, so every test can use the same paths.
    QTemporaryDir m_dir;
    QString m_mp3;
    QString m_flac;
    // Owned by the test: created in init, deleted and nulled in cleanup.
    MusicPlayerWidget *m_widget = nullptr;

    // Null until the widget first plays or loads a file; the tests use this to tell whether
    // playback was ever started.
    MediaPlayer *player() const { return m_widget->findChild<MediaPlayer *>(); }
    TPushButton *playButton() const { return m_widget->findChild<TPushButton *>(); }
    TSlider *slider() const { return m_widget->findChild<TSlider *>(); }
    TTextLabel *timeLabel() const { return m_widget->findChild<TTextLabel *>(); }
    MarqueeLabel *nameLabel() const { return m_widget->findChild<MarqueeLabel *>(); }

    // The button's picture is recognised by the image URL in its style sheet.
    bool showsPausePicture() const
    {
        return playButton()->styleSheet().contains(QLatin1String("url(:/resources/images/pause-32.png)"));
    }
    bool showsPlayPicture() const
    {
        return playButton()->styleSheet().contains(QLatin1String("url(:/resources/images/play-32.png)"));
    }

    // What the strip showed at the moment each playing state arrived.
    struct PlayingView
    {
        QString name;
        // A value of -1 means the view was never recorded.
        int sliderMaximum = -1;
        qint64 duration = -1;
        bool pausePicture = false;
    };

    // Records the strip's look at every playing state of the widget's player; the widget's own
    // slot has run by then, because it was connected first.
    void watchPlaying(QList<PlayingView> &views)
    {
        // Qt calls slots in connection order, so this lambda sees the strip after the widget's own
        // slot has updated it.
        connect(player(), &MediaPlayer::stateChanged, this, [this, &views](MediaPlayer::State state) {
            if (state == MediaPlayer::PlayingState)
                views.append({nameLabel()->text(), slider()->maximum(), player()->duration(), showsPausePicture()});
        });
    }

    // Turns each emission's enum argument into an int, so state sequences compare against
    // QList<int> literals.
    static QList<int> states(const QSignalSpy &spy)
    {
        QList<int> out;
        for (const QList<QVariant> &args : spy)
            out << args.at(0).value<MediaPlayer::State>();
        return out;
    }

    // The reset look: play picture, slider at 0, zero times and an empty name.
    void verifyResetView()
    {
        QVERIFY(showsPlayPicture());
        QCOMPARE(slider()->value(), 0);
        QCOMPARE(timeLabel()->text(), QStringLiteral("00:00/00:00"));
        QVERIFY(nameLabel()->text().isEmpty());
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // QSignalSpy needs the enum registered to store stateChanged arguments.
        qRegisterMetaType<MediaPlayer::State>("MediaPlayer::State");
        QVERIFY(m_dir.isValid());
        m_mp3 = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir.path());
        m_flac = testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir.path());
    }

    void init()
    {
        m_widget = new MusicPlayerWidget;
        QVERIFY(viewtestsupport::showExposed(m_widget, 500, 60));
    }

    void cleanup()
    {
        delete m_widget;
        m_widget = nullptr;
    }

    void construction()
    {
        QCOMPARE(m_widget->focusPolicy(), Qt::StrongFocus);
        QVERIFY(!player());
        QVERIFY(m_widget->source().isEmpty());
        QCOMPARE(timeLabel()->text(), QStringLiteral("00:00/00:00"));
        QVERIFY(showsPlayPicture());
        // The name runs along the top, centred, over 52 % of the width.
        QCOMPARE(nameLabel()->geometry(), QRect(120, 2, 260, 25));
        m_widget->resize(701, 60);
        QCOMPARE(nameLabel()->geometry(), QRect(168, 2, 364, 25));
    }

    void clipTimeFormat_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        // Partial seconds are truncated, not rounded.
        QTest::newRow("under a second") << qint64(999) << "00:00";
        QTest::newRow("83 s") << qint64(83000) << "01:23";
        QTest::newRow("59:59") << qint64(3599000) << "59:59";
        // Hours appear only from one hour upward.
        QTest::newRow("1 h 5 s") << qint64(3605000) << "01:00:05";
        QTest::newRow("1:02:03") << qint64(3723000) << "01:02:03";
        // 86405000 ms is 24 h 5 s; the hours wrap to zero, so only minutes and seconds show.
        QTest::newRow("a day wraps") << qint64(86405000) << "00:05";
    }

    void clipTimeFormat()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(MusicPlayerWidget::clipTimeFormat(ms), text);
    }

    void toggleWithNothingStoredDoesNothing()
    {
        // With no stored file and no player, toggling and stopping create nothing.
        m_widget->togglePlayPause();
        QVERIFY(!player());
        m_widget->stop();
        QVERIFY(m_widget->source().isEmpty());
    }

    // Before the first playback Space plays the file stored by the selection; at the end of the
    // file the strip resets, and the next Space plays the same file again.
    void spacePlaysStoredFileThenReplays()
    {
        // Storing a name alone does not create a player.
        m_widget->storeMuiscFileName(m_mp3);
        QVERIFY(!player());
        QTest::keyClick(m_widget, Qt::Key_Space);
        QVERIFY(player());
        QCOMPARE(m_widget->source(), m_mp3);
        QList<PlayingView> views;
        watchPlaying(views);
        QSignalSpy stateSpy(player(), &MediaPlayer::stateChanged);
        QTRY_COMPARE_WITH_TIMEOUT(states(stateSpy), (QList<int>{MediaPlayer::PlayingState, MediaPlayer::StoppedState}),
                                  10000);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.at(0).name, QStringLiteral("sample.mp3"));
        QVERIFY(views.at(0).duration > 2000);
        // With the slider counting whole seconds here, a 3000 ms file gives a maximum of 3.
        QCOMPARE(views.at(0).sliderMaximum, int(views.at(0).duration / 1000));
        QVERIFY(views.at(0).pausePicture);
        verifyResetView();

        // A newly stored file no longer decides what the button plays.
        m_widget->storeMuiscFileName(m_flac);
        stateSpy.clear();
        QTest::keyClick(m_widget, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(states(stateSpy), (QList<int>{MediaPlayer::PlayingState, MediaPlayer::StoppedState}),
                                  10000);
        // The loaded mp3 is replayed; the stored flac is ignored once a player exists.
        QCOMPARE(m_widget->source(), m_mp3);
        QCOMPARE(views.size(), 2);
        QCOMPARE(views.at(1).name, QStringLiteral("sample.mp3"));
        verifyResetView();
    }

    void pauseAndResume()
    {
        m_widget->play(m_mp3);
        // Paused before the event loop runs again, because the fake sink would otherwise finish
        // the file at once.
        player()->pause(true);
        QList<PlayingView> views;
        watchPlaying(views);
        QSignalSpy stateSpy(player(), &MediaPlayer::stateChanged);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), MediaPlayer::PausedState, 5000);
        QVERIFY(showsPlayPicture());
        QCOMPARE(m_widget->source(), m_mp3);

        // The button resumes the paused file: playing follows paused, with no stop between.
        stateSpy.clear();
        m_widget->togglePlayPause();
        // The sequence starts with PlayingState, so resuming sends no stop first.
        QTRY_COMPARE_WITH_TIMEOUT(states(stateSpy), (QList<int>{MediaPlayer::PlayingState, MediaPlayer::StoppedState}),
                                  10000);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.at(0).name, QStringLiteral("sample.mp3"));
        QVERIFY(views.at(0).pausePicture);
        verifyResetView();
    }

    void playResumesOnlyThePausedFile_data()
    {
        QTest::addColumn<bool>("sameFile");
        QTest::newRow("same file resumes") << true;
        QTest::newRow("other file starts") << false;
    }

    void playResumesOnlyThePausedFile()
    {
        QFETCH(bool, sameFile);
        m_widget->play(m_mp3);
        player()->pause(true);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), MediaPlayer::PausedState, 5000);
        QList<PlayingView> views;
        watchPlaying(views);
        QSignalSpy stateSpy(player(), &MediaPlayer::stateChanged);
        const QString next = sameFile ? m_mp3 : m_flac;
        m_widget->play(next);
        const QList<int> expected = sameFile
            ? QList<int>{MediaPlayer::PlayingState, MediaPlayer::StoppedState}
            : QList<int>{MediaPlayer::StoppedState, MediaPlayer::PlayingState, MediaPlayer::StoppedState};
        QTRY_COMPARE_WITH_TIMEOUT(states(stateSpy), expected, 10000);
        QCOMPARE(m_widget->source(), next);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.at(0).name, QFileInfo(next).fileName());
        verifyResetView();
    }

    // The slider counts notify intervals; moving it seeks to value x interval.
    void sliderSeeksInNotifyIntervalUnits()
    {
        m_widget->play(m_mp3);
        player()->pause(true);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), MediaPlayer::PausedState, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player()->duration() > 2000, 5000);
        player()->setNotifyInterval(250);
        // For example, a 3000 ms duration at 250 ms gives a maximum of 12.
        const int maximum = int(player()->duration() / 250);
        QCOMPARE(slider()->maximum(), maximum);

        QSignalSpy moved(slider(), &QAbstractSlider::sliderMoved);
        const int y = slider()->height() / 2;
        // The click lands at three quarters of the width, so with a maximum of 12 the moved value
        // must be 7 to 12.
        QTest::mousePress(slider(), Qt::LeftButton, Qt::NoModifier, QPoint(slider()->width() * 3 / 4, y));
        QTest::mouseRelease(slider(), Qt::LeftButton, Qt::NoModifier, QPoint(slider()->width() * 3 / 4, y));
        QCOMPARE(moved.count(), 1);
        const int value = moved.at(0).at(0).toInt();
        QVERIFY2(value > maximum / 2 && value <= maximum, qPrintable(QString::number(value)));
        // The seek target is value x 250 ms, so position / 250 returns the slider value.
        QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 250, qint64(value), 5000);
        m_widget->stop();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), MediaPlayer::StoppedState, 5000);
        verifyResetView();
    }

    // Once a file is loaded, the button plays that file and not the stored one.
    void setSourceLoadsWithoutPlaying()
    {
        m_widget->storeMuiscFileName(m_mp3);
        m_widget->setSource(m_flac);
        QCOMPARE(m_widget->source(), m_flac);
        // setSource creates the player and loads the file, but the player stays stopped.
        QCOMPARE(player()->state(), MediaPlayer::StoppedState);
        QList<PlayingView> views;
        watchPlaying(views);
        QSignalSpy stateSpy(player(), &MediaPlayer::stateChanged);
        m_widget->togglePlayPause();
        QTRY_COMPARE_WITH_TIMEOUT(states(stateSpy), (QList<int>{MediaPlayer::PlayingState, MediaPlayer::StoppedState}),
                                  10000);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.at(0).name, QStringLiteral("sample.flac"));
        QCOMPARE(m_widget->source(), m_flac);
    }

    void keysGoToTheEventBus()
    {
        verifyShortcutKeys(m_widget);
        // Nothing was stored, so no player came of the toggle.
        QVERIFY(!player());
    }
};

QTEST_MAIN(TestMusicPlayerWidget)
#include "tst_musicplayerwidget.moc"
