/*
 * Drives a one-file music strip. A MediaPlayer, created at the first request, sends state and
 * position signals into the widget, which swaps the play/pause images, moves the slider and
 * rewrites the time text. The slider counts in units of the player's notify interval: its range
 * and value are milliseconds divided by sliderUnit, and a press or drag is multiplied back into a
 * seek. The duration text and file name are fixed at the first playing state of each playback and
 * cleared on stop. The button, the shared TogglePlayPause event and play() all act on that one
 * player.
 */
#include "ui/musicplayerwidget.h"

#include "model/id3tagitem.h"
#include "ui/shortcutkeys.h"
#include "widgets/marqueelabel.h"
#include "widgets/tpushbutton.h"
#include "widgets/tslider.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTime>

namespace {

// Shown before any playback and after every stop, in place of position/duration.
const QString kZeroTime = QStringLiteral("00:00/00:00");
// One day in milliseconds, 86,400,000; clipTimeFormat folds every position into this range before
// QTime sees it.
constexpr qint64 kMillisecondsPerDay = 24LL * 60 * 60 * 1000;
constexpr int kDefaultSliderUnit = 1000;

} // namespace

class MusicPlayerWidget::MusicPlayerWidgetImpl
{
public:
    explicit MusicPlayerWidgetImpl(MusicPlayerWidget *owner) : q(owner) {}

    MediaPlayer *ensurePlayer();
    void showPlayPictures(bool playing);
    void setSliderRange();
    void seekToSliderValue(int value);

    MusicPlayerWidget *q;
    MarqueeLabel *nameLabel = nullptr;
    TPushButton *playButton = nullptr;
    TSlider *slider = nullptr;
    TTextLabel *timeLabel = nullptr;
    MediaPlayer *player = nullptr;
    int sliderUnit = kDefaultSliderUnit; // milliseconds per slider step
    QString durationText;
    QString storedFileName;
    // Set at the first PlayingState of a playback and cleared on StoppedState, so resuming after a
    // pause does not redo the range, duration text or name.
    bool mediaShown = false;
};

// Creates the player on first use and wires its three signals once; later calls return the same
// instance. Code that reads player without calling this checks it for null, as source(), stop()
// and togglePlayPause() do.
MediaPlayer *MusicPlayerWidget::MusicPlayerWidgetImpl::ensurePlayer()
{
    if (player)
        return player;
    player = new MediaPlayer(q);
    QObject::connect(player, &MediaPlayer::stateChanged, q, &MusicPlayerWidget::onStateChanged);
    QObject::connect(player, &MediaPlayer::positionChanged, q, &MusicPlayerWidget::onPositionChanged);
    QObject::connect(player, &MediaPlayer::notifyIntervalChanged, q, &MusicPlayerWidget::updateSliderUnit);
    return player;
}

void MusicPlayerWidget::MusicPlayerWidgetImpl::showPlayPictures(bool playing)
{
    if (playing) {
        playButton->setImages(QStringLiteral(":/resources/images/pause-32.png"),
                              QStringLiteral(":/resources/images/pause_hover-32.png"),
                              QStringLiteral(":/resources/images/pause-32.png"), QString());
    } else {
        playButton->setImages(QStringLiteral(":/resources/images/play-32.png"),
                              QStringLiteral(":/resources/images/play_hover-32.png"),
                              QStringLiteral(":/resources/images/play-32.png"), QString());
    }
}

// A 185,000 ms file at unit 1000 gives the range 0..185. sliderUnit stays positive because
// updateSliderUnit only takes intervals above zero.
void MusicPlayerWidget::MusicPlayerWidgetImpl::setSliderRange()
{
    slider->setRange(0, static_cast<int>(player->duration() / sliderUnit));
}

// Seeks only while playing or paused; a stopped or absent player ignores the slider. Slider value
// 42 at unit 1000 seeks to 42,000 ms.
void MusicPlayerWidget::MusicPlayerWidgetImpl::seekToSliderValue(int value)
{
    if (player && player->isPlaying())
        player->seek(static_cast<qint64>(value) * sliderUnit);
}

MusicPlayerWidget::MusicPlayerWidget(QWidget *parent)
    : QWidget(parent), m_impl(std::make_unique<MusicPlayerWidgetImpl>(this))
{
    setupUi();
    retranslateUi();
    connectSlot();
}

MusicPlayerWidget::~MusicPlayerWidget() = default;

void MusicPlayerWidget::setupUi()
{
    MusicPlayerWidgetImpl &d = *m_impl;
    setFocusPolicy(Qt::StrongFocus);

    // Not in the layout: placed along the top edge at every resize.
    d.nameLabel = new MarqueeLabel(this);

    d.playButton = new TPushButton(this);
    d.playButton->setFixedSize(Uihelper::scaledY(28), Uihelper::scaledY(28));
    d.showPlayPictures(false);

    d.slider = new TSlider(this);
    d.slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal {   height: 4px;   background: transparent;}QSlider::handle:horizontal {   "
        "width: 12px;   image: url(:/resources/images/dot.png);   margin: -2px -2px -2px -2px;}"
        "QSlider::sub-page:horizontal {   background: #32A770;}QSlider::add-page:horizontal {   background: "
        "#D3D3D3;}"));

    d.timeLabel = new TTextLabel(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Uihelper::scaledX(90), Uihelper::scaledY(10), Uihelper::scaledX(90), 0);
    layout->setSpacing(Uihelper::scaledY(8));
    layout->addWidget(d.playButton);
    layout->addWidget(d.slider);
    layout->addWidget(d.timeLabel);
}

void MusicPlayerWidget::retranslateUi()
{
    m_impl->timeLabel->setText(kZeroTime);
}

void MusicPlayerWidget::connectSlot()
{
    MusicPlayerWidgetImpl &d = *m_impl;
    connect(d.playButton, &QPushButton::clicked, this, &MusicPlayerWidget::togglePlayPause);
    // A press seeks to the value the slider holds at that moment, so a click without a drag still
    // moves playback.
    connect(d.slider, &QAbstractSlider::sliderPressed, this, [this] {
        m_impl->seekToSliderValue(m_impl->slider->value());
    });
    connect(d.slider, &QAbstractSlider::sliderMoved, this, [this](int value) { m_impl->seekToSliderValue(value); });
    // The shared helper's toggle event, raised outside this widget, acts like a click on the
    // button.
    connect(Uihelper::getSingleton(), &Uihelper::eventChanged, this, [this](Uihelper::EventType type) {
        if (type == Uihelper::TogglePlayPause)
            togglePlayPause();
    });
}

void MusicPlayerWidget::storeMuiscFileName(const QString &path)
{
    m_impl->storedFileName = path;
}

void MusicPlayerWidget::play(const QString &path)
{
    MediaPlayer *player = m_impl->ensurePlayer();
    // Only a paused copy of the same path resumes; the same path while playing or stopped, and any
    // other path, start from the beginning.
    if (player->file() == path && player->isPaused())
        player->pause(false);
    else
        player->play(path);
}

QString MusicPlayerWidget::source() const
{
    return m_impl->player ? m_impl->player->file() : QString();
}

void MusicPlayerWidget::stop()
{
    if (m_impl->player)
        m_impl->player->stop();
}

void MusicPlayerWidget::setSource(const QString &path)
{
    m_impl->ensurePlayer()->setFile(path);
}

QString MusicPlayerWidget::clipTimeFormat(qint64 ms)
{
    // The double modulo keeps negatives in range: -1000 ms becomes 86,399,000 ms, read 23:59:59,
    // and 90,000,000 ms becomes 3,600,000 ms, read 01:00:00.
    const int withinDay = static_cast<int>(((ms % kMillisecondsPerDay) + kMillisecondsPerDay) % kMillisecondsPerDay);
    QString text = QTime(0, 0).addMSecs(withinDay).toString(QStringLiteral("HH:mm:ss"));
    // Only a zero hour is dropped: 83,000 ms gives 00:01:23, shown as 01:23, while one hour stays
    // 01:00:00.
    if (text.startsWith(QLatin1String("00:")))
        text.remove(0, 3);
    return text;
}

void MusicPlayerWidget::togglePlayPause()
{
    MusicPlayerWidgetImpl &d = *m_impl;
    // Before the first playback the button plays the stored selection, or does nothing when none
    // is stored.
    if (!d.player) {
        if (!d.storedFileName.isEmpty())
            play(d.storedFileName);
        return;
    }
    if (d.player->isPlaying()) {
        // Playing pauses and paused resumes.
        d.player->pause(!d.player->isPaused());
        return;
    }
    // Stopped: the loaded file plays again from its start.
    if (!d.player->file().isEmpty())
        d.player->play();
}

void MusicPlayerWidget::onStateChanged(MediaPlayer::State state)
{
    MusicPlayerWidgetImpl &d = *m_impl;
    switch (state) {
    case MediaPlayer::PlayingState:
        d.showPlayPictures(true);
        // Once per playback, not again after every pause.
        if (!d.mediaShown) {
            d.mediaShown = true;
            // A name already on the label is kept; the label is cleared on each stop.
            if (d.nameLabel->text().isEmpty())
                d.nameLabel->setText(ID3TagItem::fileNameOf(d.player->file()));
            d.setSliderRange();
            // Computed once per playback and reused by every position update.
            d.durationText = clipTimeFormat(d.player->mediaStopPosition());
        }
        break;
    case MediaPlayer::PausedState:
        d.showPlayPictures(false);
        break;
    case MediaPlayer::StoppedState:
        d.showPlayPictures(false);
        // Puts the slider back to 0; the time text this writes is then replaced by the zero text.
        onPositionChanged(0);
        d.nameLabel->clear();
        d.timeLabel->setText(kZeroTime);
        d.mediaShown = false;
        break;
    }
}

void MusicPlayerWidget::onPositionChanged(qint64 pos)
{
    MusicPlayerWidgetImpl &d = *m_impl;
    // Negative positions are dropped and leave slider and text as they were.
    if (pos < 0)
        return;
    // Position 42,500 ms at unit 1000 sets the slider to 42 and, for a 185 s file, the text to
    // 00:42/03:05.
    d.slider->setValue(static_cast<int>(pos / d.sliderUnit));
    d.timeLabel->setText(QStringLiteral("%1/%2").arg(clipTimeFormat(pos), d.durationText));
}

void MusicPlayerWidget::updateSliderUnit()
{
    MusicPlayerWidgetImpl &d = *m_impl;
    if (!d.player)
        return;
    // A zero interval would divide by zero; the last unit stays until a usable one arrives.
    const int interval = d.player->notifyInterval();
    if (interval > 0)
        d.sliderUnit = interval;
    d.setSliderRange();
    // A new unit changes how the current position maps onto the slider, so range and value are
    // both recomputed at once.
    onPositionChanged(d.player->position());
}

void MusicPlayerWidget::keyPressEvent(QKeyEvent *event)
{
    // Application shortcuts get the key first; keys they do not handle go to the base class.
    if (!ShortcutKeys::handle(event))
        QWidget::keyPressEvent(event);
}

void MusicPlayerWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A light gray rule along the top of the white strip.
    painter.setPen(QColor(215, 215, 215));
    painter.drawLine(0, 0, width(), 0);
}

void MusicPlayerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The name label takes 52% of the width, centred: width 1000 gives 520 px starting at x 240.
    const int nameWidth = static_cast<int>(width() * 0.52);
    m_impl->nameLabel->setGeometry((width() - nameWidth) / 2, Uihelper::scaledY(2), nameWidth, Uihelper::scaledY(25));
}
