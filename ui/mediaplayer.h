#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The player behind the music player strip: plays one local file at a time through
// Qt Multimedia and reports its state, position and notify interval.
//
// isPlaying() is true while a file is playing or paused (only stopped is "not playing");
// isPaused() is true while paused. The playing state is reported once the file's duration is
// known, so a listener can size its slider when it sees it.
class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum State { StoppedState = 0, PlayingState = 1, PausedState = 2 };
    Q_ENUM(State)

    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    void play(const QString &file); // loads file and plays it from the start
    void play();                     // plays the loaded file from the start, or resumes
    void pause(bool paused);
    void stop();
    void seek(qint64 ms);

    void setFile(const QString &file); // loads without playing
    QString file() const;

    bool isPlaying() const;
    bool isPaused() const;
    State state() const;

    qint64 duration() const;
    qint64 mediaStopPosition() const; // where playback ends: the end of the file
    qint64 position() const;
    int notifyInterval() const;
    void setNotifyInterval(int ms);

signals:
    void stateChanged(MediaPlayer::State state);
    void positionChanged(qint64 position);
    void notifyIntervalChanged();

private:
    class MediaPlayerImpl;
    std::unique_ptr<MediaPlayerImpl> d;
};
