#pragma once

#include "model/id3tagitem.h"
#include "tags/tagfieldtable.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

// The user's edits of the tag manager's displayed list against its original list: the edit
// rule of the tag form, Save and Save All with the answers of the save worker, Undo, Undo
// All, Clear, Clear All and Apply All. Nothing here asks the user anything; the caller asks
// first and then calls in. Every change of an item is announced through the tag manager's
// itemChanged (setItem), as the rows of the file list expect.
//
// Threads: a session lives on the GUI thread, as do the manager's lists; it never keeps a
// pointer into them across calls, only paths. The save worker answers on its own thread; its
// signals reach the session queued, so the batch counters are only touched on the GUI thread.
class EditSession : public QObject
{
    Q_OBJECT

public:
    // One field, or one part of a "number/total" field, that Apply All copies.
    struct ApplyField
    {
        enum Part { Whole, Number, Total };
        kst::FieldId id;
        Part part;
    };

    explicit EditSession(QObject *parent = nullptr);
    ~EditSession() override;

    // The displayed item of filePath, looked up again at every call; null when not listed.
    const ID3TagItem *displayedItem(const QString &filePath) const;

    // The edit rule: the field takes text (the year its number, none for anything else than
    // digits in range) and the item is marked modified and unsaved.
    void setFieldText(const QString &filePath, kst::FieldId id, const QString &text);
    // A new picture for the item's cover; an empty coverPath removes the cover.
    void setCover(const QString &filePath, const QString &coverPath);

    // Queues the file's working copy for a save when it is modified; a batch of one. False
    // when nothing was queued. The caller has made sure the file is still on disk.
    bool save(const QString &filePath);
    // Queues every modified file that is still on disk (the others are passed over); returns
    // how many, the size of the batch.
    int saveAll();
    // The current batch: its size, the answers counted so far, and whether it is a Save All.
    int batchSize() const;
    int answerCount() const;
    bool isSavingAll() const;

    // Returns the file's working copy to its last saved state; false when it had no edits.
    bool undo(const QString &filePath);
    // Returns every working copy to its last saved state.
    void undoAll();
    // Empties every tag field and the cover of the file, or of every listed file. Items with
    // nothing to empty stay as they are.
    void clear(const QString &filePath);
    void clearAll();

    // Whether any listed file has edits that are not saved.
    static bool hasEdits();

    // Copies the chosen fields of source onto every other listed file, or onto those in
    // source's folder. Files whose values change are marked modified and unsaved. Reads
    // source before any change, so it may be an item of the list itself.
    static void applyAll(const ID3TagItem &source, const QVector<ApplyField> &fields, bool sameFolderOnly);

    // A listed file is missing when its path is no longer a plain file (gone, or a folder).
    static bool isMissing(const QString &filePath);
    // Takes the file off the list if it is still missing; true when it was removed.
    static bool removeMissing(const QString &filePath);

signals:
    // The worker started a run of saves; the batch's answers are counted from here.
    void saveStarted();
    // The displayed item of a saved file took the saved values; a form showing it refreshes.
    void itemAdopted(const ID3TagItem &displayed);
    // One answer of the worker, after the lists took it.
    void saveAnswered(const ID3TagItem &item, bool result);
    // Every answer of the current batch has arrived.
    void batchFinished();

private:
    void onSaveStarted();
    void onSaveFinished(const ID3TagItem &item, bool result);

    class EditSessionImpl;
    std::unique_ptr<EditSessionImpl> d;
};
