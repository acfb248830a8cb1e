#pragma once

#include "tags/id3tagabstractfileref.h"
#include "tags/rawtags.h"

#include <atomic>
#include <functional>
#include <memory>

namespace kst {

class Preferences;
class SaveBatch;

// The tag access layer's entry object: opens one music file at a time with TagLib, reads and
// writes the seven common fields, size and playing time, forwards the extended fields to the
// handler for the file's extension, and saves.
//
// Calling order: open, isOpen; then getters, or setters followed by save; then close.
// Used by one thread at a time.
class ID3TagFileRef : public ID3TagAbstractFileRef
{
public:
    ID3TagFileRef();
    explicit ID3TagFileRef(const QString &path);
    ~ID3TagFileRef() override;

    void open(const QString &path);
    bool isOpen() const;
    void close();
    // While flag (when not null; it must outlive this object) is set, an open in progress is
    // abandoned soon and leaves the file not open, and later opens fail at once.
    void setAbandonFlag(const std::atomic_bool *flag);

    // Writes the tags with the preferred ID3v2 version. The save is checked: afterwards the
    // file must open again as the same kind of file with the same audio. When it does not,
    // the file is put back as it was before the save and false is returned.
    bool save();
    // Why the last save() returned false, for the log; empty after a save that stood.
    QString saveProblem() const;
    // With a batch, a save() that returns true has written and checked the file but leaves
    // putting it in place to the batch's commit (SaveBatch), which many saves share. Null (the
    // default): every save is on disk when save() returns.
    void setSaveBatch(SaveBatch *batch);
    // Runs in every save whose written file passed the checks, on that file opened afresh,
    // before it is put in place: a caller that wants to read the saved file back reads it
    // here instead of opening it again. Empty: nothing runs.
    void setSaveInspector(const std::function<void(ID3TagFileRef &written)> &inspector);

    Preferences *settings() const;

    // Any text field of the table by its id; the named getters and setters below are these.
    // The year is its number as text, empty for none; the cover is set by its image path
    // and reads empty here (see cover() and coverData()).
    QString value(FieldId id) const;
    void setValue(FieldId id, const QString &value);

    QString title() const;
    QString artist() const;
    QString album() const;
    QString comment() const;
    QString genre() const;
    unsigned int year() const;
    QString track() const;

    void setTitle(const QString &value);
    void setArtist(const QString &value);
    void setAlbum(const QString &value);
    void setComment(const QString &value);
    void setGenre(const QString &value);
    void setYear(unsigned int value);
    void setTrack(const QString &value);

    // Every key, frame, item or atom of every tag of the open file, as stored; empty when
    // nothing is open.
    QList<RawTags::Entry> rawTags() const;

    long fileSize() const;
    QString time() const;

    QImage &cover() override;
    QByteArray coverData() override;
    QString lyrics() const override;
    QString albumArtist() const override;
    QString disc() const override;
    QString copyright() const override;
    QString composer() const override;
    QString publisher() const override;
    QString grouping() const override;
    QString releaseDate() const override;

    void setCover(const QString &imagePath) override;
    void setLyrics(const QString &value) override;
    void setAlbumArtist(const QString &value) override;
    void setDisc(const QString &value) override;
    void setCopyright(const QString &value) override;
    void setComposer(const QString &value) override;
    void setPublisher(const QString &value) override;
    void setGrouping(const QString &value) override;
    void setReleaseDate(const QString &value) override;

    // "HH:mm:ss" of a length in seconds, wrapped at 24 hours, without a leading "00:".
    static QString timeText(int seconds);

private:
    class ID3TagFileRefImpl;
    std::unique_ptr<ID3TagFileRefImpl> d;
};

} // namespace kst
