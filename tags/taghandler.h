#pragma once

#include "tags/id3tagabstractfileref.h"
#include "tags/tagtypes.h"

#include <QVariant>

#include <taglib/fileref.h>

namespace kst {

// What the eight per-format handlers share: the 18 extended operations as thin wrappers over
// two per-format operations, get and set, keyed by the extended field. Each handler maps the
// field to its own frame, chunk, comment field, item or atom.
class TagHandler : public ID3TagAbstractFileRef
{
public:
    explicit TagHandler(void *fileRef);
    ~TagHandler() override;

    // The file of a TagLib::FileRef as the TagLib class T; null when the reference is null,
    // failed, or holds a file of another class.
    template <class T> static T *fileOf(void *fileRef)
    {
        auto *ref = static_cast<TagLib::FileRef *>(fileRef);
        return ref && !ref->isNull() ? dynamic_cast<T *>(ref->file()) : nullptr;
    }

    // Decodes coverData() into coverImage; a file without a readable picture leaves
    // coverImage as it was.
    QImage &cover() override;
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

protected:
    // A text field's value, or a null QVariant when the file does not hold it.
    virtual QVariant get(TagPropertiesKey key) const = 0;
    // Text fields take the value; Cover takes the path of an image file.
    virtual void set(TagPropertiesKey key, const QString &value, ItemType type) = 0;

private:
    QString text(TagPropertiesKey key) const;
};

} // namespace kst
