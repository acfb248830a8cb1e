#pragma once

#include "ui/mediaplayer.h"

#include <QWidget>

#include <memory>

// The player strip below the file list: a play/pause button, a position slider, the
// position/duration text and, above them, the playing file's name, scrolling when it is long.
//
// The player behind it is created at the first playback request. Until then the button plays
// the file last stored by the list's selection; afterwards it pauses, resumes or replays the
// loaded file, and other files are started through play().
class MusicPlayerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MusicPlayerWidget(QWidget *parent = nullptr);
    ~MusicPlayerWidget() override;

    // The file the button plays as long as nothing has been played yet.
    void storeMuiscFileName(const QString &path);
    // Resumes path when it is the paused file, otherwise plays it from its start.
    void play(const QString &path);
    // The loaded file; empty before the first playback request.
    QString source() const;
    void stop();
    // Loads path without playing it.
    void setSource(const QString &path);

    // "HH:mm:ss" of ms, without a leading "00:" hour: 83 s read "01:23". Wraps at 24 hours.
    static QString clipTimeFormat(qint64 ms);

public slots:
    void togglePlayPause();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onStateChanged(MediaPlayer::State state);
    void onPositionChanged(qint64 pos);
    void updateSliderUnit();

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class MusicPlayerWidgetImpl;
    std::unique_ptr<MusicPlayerWidgetImpl> m_impl;
};
