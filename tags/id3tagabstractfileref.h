#pragma once

#include "tags/tagfieldtable.h"

#include <QImage>
#include <QString>
#include <QVariant>

namespace kst {

// The interface shared by the reference and every per-format handler: the nine extended
// fields that TagLib has no common interface for.
class ID3TagAbstractFileRef
{
public:
    explicit ID3TagAbstractFileRef(void *ref = nullptr) : fileRef(ref) {}
    virtual ~ID3TagAbstractFileRef() = default;

    ID3TagAbstractFileRef(const ID3TagAbstractFileRef &) = delete;
    ID3TagAbstractFileRef &operator=(const ID3TagAbstractFileRef &) = delete;

    virtual QImage &cover() = 0;
    virtual QString lyrics() const = 0;
    virtual QString albumArtist() const = 0;
    virtual QString disc() const = 0;
    virtual QString copyright() const = 0;
    virtual QString composer() const = 0;
    virtual QString publisher() const = 0;
    virtual QString grouping() const = 0;
    virtual QString releaseDate() const = 0;

    virtual void setCover(const QString &imagePath) = 0;
    virtual void setLyrics(const QString &) = 0;
    virtual void setAlbumArtist(const QString &) = 0;
    virtual void setDisc(const QString &) = 0;
    virtual void setCopyright(const QString &) = 0;
    virtual void setComposer(const QString &) = 0;
    virtual void setPublisher(const QString &) = 0;
    virtual void setGrouping(const QString &) = 0;
    virtual void setReleaseDate(const QString &) = 0;

    // The front cover's bytes exactly as the file stores them (JPEG, PNG, ...), empty when
    // there is none. cover() is these bytes decoded; callers that only need a thumbnail or
    // the size decode them themselves, at the size they need.
    virtual QByteArray coverData() { return QByteArray(); }

    // Any field of the table by its id: what the file holds for it, null when nothing (for
    // the common fields: nothing beyond what TagLib's common tag gives). The cover is not a
    // text field and reads null here.
    virtual QVariant fieldValue(FieldId) const { return QVariant(); }
    virtual void setFieldValue(FieldId, const QString &) {}
    // The handler keeps the field under its own key, so the common tag is not asked for it
    // (a track with a separate total).
    virtual bool ownsField(FieldId) const { return false; }
    // A common field was written through TagLib's common tag; a format that keeps a copy of
    // it elsewhere (the RIFF INFO chunk of a WAV file) keeps that copy in step.
    virtual void followCommonField(FieldId, const QString &) {}

    void *fileRef = nullptr; // the TagLib::FileRef a handler works on; not owned
    QImage coverImage;       // filled by a handler's cover()
};

} // namespace kst
