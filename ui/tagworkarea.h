#pragma once

#include "model/id3tagitem.h"

#include <QWidget>

#include <memory>

// The tag form on the right of the editing screen: the cover and fifteen editors of the file
// selected in the list, with Save, Apply All, Undo and Clear. The area asks the questions and
// shows the results; the edits themselves are its EditSession's: they go at once into the tag
// manager's displayed item of that file and mark it modified, and nothing reaches the disk
// until a save. Saves run on the tag manager's worker; the session counts the answers, the
// area shows a progress box for batches of more than 50 files and reports the end of each
// batch.
//
// The area never keeps a pointer into the manager's lists: it remembers the file's path and
// has the item looked up again whenever it needs it, so a reset or change of the lists cannot
// leave it pointing at a dead item.
class TagWorkArea : public QWidget
{
    Q_OBJECT

public:
    explicit TagWorkArea(QWidget *parent = nullptr);
    ~TagWorkArea() override;

    // Saves every listed file that is modified and still on disk.
    void saveAll();
    // After a question, returns every file to its last saved state.
    void undoAll();
    // After a question, empties the tags of all files (all) or of the current file.
    void clearTags(bool all);

    // The path of the file shown in the form; empty when none.
    QString currentFilePath() const;

signals:
    // Every answer of the current save batch has arrived (a single save is a batch of one).
    void saveAllFinished();

public slots:
    // Shows item (a displayed item of the tag manager) without marking it as edited. Null
    // empties the form.
    void onFileListItemSelectionChanged(ID3TagItem *item);
    void onFileListAllRemoved();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onButtonClicked();
    void onSaveStarted();
    void onSaveFinished(const ID3TagItem &item, bool result);

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class TagWorkAreaImpl;
    std::unique_ptr<TagWorkAreaImpl> m_impl;
};
