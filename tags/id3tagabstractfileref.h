#pragma once

#include <QImage>
#include <QString>

namespace kst {

// The interface shared by the reference and every per-format handler: the nine extended
// fields that TagLib has no common interface for.
class ID3TagAbstractFileRef
{
public:
    explicit ID3TagAbstractFileRef(void *fileRef = nullptr) : fileRef(fileRef) {}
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

    void *fileRef = nullptr; // the TagLib::FileRef a handler works on; not owned
    QImage coverImage;       // filled by a handler's cover()
};

} // namespace kst
