#pragma once

#include "model/id3tagitem.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

// The start page shown while no files are listed: a picture, an invitation and an add button.
// It also reads every batch of files for the editing screen: the paths go to the tag manager's
// read worker, a progress box follows the answers, and the items read are handed on in one
// piece once the last answer is in.
//
// A batch asked for while another is being read waits for it and follows as a batch of its
// own. Cancelling a batch still hands on what was read until then, so that the list always
// shows every file the tag manager holds.
class HomeView : public QWidget
{
    Q_OBJECT

public:
    explicit HomeView(QWidget *parent = nullptr);
    ~HomeView() override;

    // The music files a drop of these local paths brings: each supported file given, and the
    // supported files below each folder given, in order.
    static QStringList musicFilesIn(const QStringList &localPaths);

signals:
    // The items read successfully in one batch, in reading order (possibly none).
    void musicFilesAddFinished(const QList<ID3TagItem> &item);

public slots:
    // Starts reading fileNames; an empty list does nothing.
    void openMusicFiles(const QStringList &fileNames);
    // The add-files dialog; files already listed are not read again.
    void getOpenMusicFileNames();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void onMusicTagReadStarted();
    void onMusicTagReadFinished(const ID3TagItem &item, bool result);

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class HomeViewImpl;
    std::unique_ptr<HomeViewImpl> m_impl;
};
