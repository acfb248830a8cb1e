/*
 * Wraps QMediaPlayer and turns its state changes into the class's own stateChanged, sent only when
 * the state differs from the one last reported. Playing is held back until the media's duration is
 * known, unless playback resumes from a pause. durationChanged, mediaStatusChanged and
 * positionChanged each retry a held-back report. Queries answer from the reported state or
 * straight from the QMediaPlayer.
 */
#include "ui/mediaplayer.h"

#include <QMediaPlayer>
#include <QUrl>

class MediaPlayer::MediaPlayerImpl
{
public:
    // The QMediaPlayer is parented to the MediaPlayer, so Qt deletes it with its owner.
    explicit MediaPlayerImpl(MediaPlayer *mediaPlayer) : owner(mediaPlayer), player(new QMediaPlayer(mediaPlayer)) {}

    void load(const QString &path);
    void onQtStateChanged(QMediaPlayer::State qtState);
    void reportPendingPlaying();
    void report(State next);

    MediaPlayer *owner;
    QMediaPlayer *player;
    QString file;
    State reported = StoppedState;
    bool playingPending = false; // playing, waiting for the duration before saying so
};

void MediaPlayer::MediaPlayerImpl::load(const QString &path)
{
    file = path;
    // An empty path clears the media rather than loading a file URL.
    player->setMedia(path.isEmpty() ? QMediaContent() : QMediaContent(QUrl::fromLocalFile(path)));
}

void MediaPlayer::MediaPlayerImpl::report(State next)
{
    // A repeat of the same state is dropped, so listeners see each change once.
    if (next == reported)
        return;
    reported = next;
    emit owner->stateChanged(next);
}

void MediaPlayer::MediaPlayerImpl::onQtStateChanged(QMediaPlayer::State qtState)
{
    switch (qtState) {
    case QMediaPlayer::PlayingState:
        // A resume from a pause is reported at once because the media is already loaded; a fresh
        // play with the duration still 0 waits.
        if (player->duration() > 0 || reported == PausedState) {
            playingPending = false;
            report(PlayingState);
        } else {
            playingPending = true;
        }
        break;
    case QMediaPlayer::PausedState:
        playingPending = false;
        report(PausedState);
        break;
    case QMediaPlayer::StoppedState:
        playingPending = false;
        report(StoppedState);
        break;
    }
}

// GStreamer announces the duration, the buffered status and the first positions in no fixed
// order relative to the playing state; whichever brings a known duration first ends the wait.
void MediaPlayer::MediaPlayerImpl::reportPendingPlaying()
{

    // All three checks are needed: a report is pending, the duration is known, and QMediaPlayer is
    // still playing, so a stop in the meantime is never reported as playing.
    if (playingPending && player->duration() > 0 && player->state() == QMediaPlayer::PlayingState) {
        playingPending = false;
        report(PlayingState);
    }
}

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent), d(std::make_unique<MediaPlayerImpl>(this))
{
    connect(d->player, &QMediaPlayer::stateChanged, this,
            [this](QMediaPlayer::State state) { d->onQtStateChanged(state); });
    connect(d->player, &QMediaPlayer::durationChanged, this, [this] { d->reportPendingPlaying(); });
    connect(d->player, &QMediaPlayer::mediaStatusChanged, this, [this] { d->reportPendingPlaying(); });
    connect(d->player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        d->reportPendingPlaying();
        emit positionChanged(position);
    });
    connect(d->player, &QMediaPlayer::notifyIntervalChanged, this, [this](int) { emit notifyIntervalChanged(); });
}

MediaPlayer::~MediaPlayer()
{
    // No signals to listeners that are being destroyed with us.
    d->player->disconnect(this);
}

void MediaPlayer::play(const QString &file)
{
    // Stopping first makes the new media start from its beginning, and listeners hear the stop
    // before Playing.
    d->player->stop();
    d->load(file);
    d->player->play();
}

void MediaPlayer::play()
{
    if (d->file.isEmpty())
        return;
    // Stopped media restarts from 0; paused media continues from where it was.
    if (d->player->state() == QMediaPlayer::StoppedState)
        d->player->setPosition(0);
    d->player->play();
}

void MediaPlayer::pause(bool paused)
{
    if (paused)
        d->player->pause();
    else
        d->player->play();
}

void MediaPlayer::stop()
{
    d->player->stop();
}

void MediaPlayer::seek(qint64 ms)
{
    d->player->setPosition(ms);
}

void MediaPlayer::setFile(const QString &file)
{
    d->player->stop();
    d->load(file);
}

QString MediaPlayer::file() const
{
    return d->file;
}

bool MediaPlayer::isPlaying() const
{
    // True while paused as well; only Stopped counts as not playing.
    return d->reported != StoppedState;
}

bool MediaPlayer::isPaused() const
{
    return d->reported == PausedState;
}

MediaPlayer::State MediaPlayer::state() const
{
    return d->reported;
}

qint64 MediaPlayer::duration() const
{
    return d->player->duration();
}

qint64 MediaPlayer::mediaStopPosition() const
{
    return d->player->duration();
}

qint64 MediaPlayer::position() const
{
    return d->player->position();
}

int MediaPlayer::notifyInterval() const
{
    return d->player->notifyInterval();
}

void MediaPlayer::setNotifyInterval(int ms)
{
    d->player->setNotifyInterval(ms);
}
