#pragma once

#include "model/id3tagitem.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

class QPoint;

// The left side of the editing screen: the toolbar, the table of listed files and the player.
// The table follows the tag manager (changed, renamed and removed items), its selection drives
// the tag form and the player, and the toolbar's commands, the context menu and the keys act
// on it. It also opens the batch dialogs and renames files after their title.
class TagFileArea : public QWidget
{
    Q_OBJECT

public:
    explicit TagFileArea(QWidget *parent = nullptr);
    ~TagFileArea() override;

    // Mode 1 (the list of the last run): appends the items and selects the first row. Mode 0
    // (newly read files): appends them and adds them to the selection, the last one current.
    // Other modes do nothing. A batch of more than a few thousand items goes into the list a
    // slice at a time, one slice a pass of the event loop, and is selected once it is all in;
    // anything that reads or changes the list in the meantime (another batch, a removal, the
    // search, a click or key on the list, a toolbar command) has the rest put in first.
    void addMusicFiles(const QList<ID3TagItem> &items, int mode);

signals:
    // The current row's item in the tag manager's displayed list.
    void itemSeletionChanged(ID3TagItem *item);
    void allRemoved();
    // "SaveAll", "UndoAll" and "ClearAllTags", for the tag form.
    void requested(const QString &command);
    // Supported files dropped on the table that are not listed yet (possibly none).
    void dropChanged(const QStringList &fileNames);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onToolBarRequested(const QString &command);
    void onCustomContextMenuRequested(const QPoint &pos);
    void onSearchStarted(const QString &text, int filterColumn);
    void onID3TagItemChanged(const ID3TagItem &item);
    void onID3TagItemFileNameChanged(const QString &oldName, const QString &newName);
    void onId3TagItemRemoved(const QString &fileName);
    void onId3TagItemsRemoved(const QStringList &fileNames);
    void onFileNamedByTitleStarted();
    void onFileNamedByTitleFinished(const QString &oldName, const QString &newName, bool result);

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class TagFileAreaImpl;
    std::unique_ptr<TagFileAreaImpl> m_impl;
};
