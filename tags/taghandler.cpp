#include "tags/taghandler.h"

#include "tags/picturerules.h"

namespace kst {

TagHandler::TagHandler(void *fileRef) : ID3TagAbstractFileRef(fileRef) {}

TagHandler::~TagHandler() = default;

QImage &TagHandler::cover()
{
    PictureRules::decodeInto(coverData(), coverImage);
    return coverImage;
}

QString TagHandler::text(TagPropertiesKey key) const
{
    const QVariant value = get(key);
    return value.isNull() ? QString() : value.toString();
}

QString TagHandler::lyrics() const { return text(Lyrics); }
QString TagHandler::albumArtist() const { return text(AlbumArtist); }
QString TagHandler::disc() const { return text(Disc); }
QString TagHandler::copyright() const { return text(Copyright); }
QString TagHandler::composer() const { return text(Composer); }
QString TagHandler::publisher() const { return text(Publisher); }
QString TagHandler::grouping() const { return text(Grouping); }
QString TagHandler::releaseDate() const { return text(ReleaseDate); }

void TagHandler::setCover(const QString &imagePath) { set(Cover, imagePath, Picture); }
void TagHandler::setLyrics(const QString &value) { set(Lyrics, value, Text); }
void TagHandler::setAlbumArtist(const QString &value) { set(AlbumArtist, value, Text); }
void TagHandler::setDisc(const QString &value) { set(Disc, value, Text); }
void TagHandler::setCopyright(const QString &value) { set(Copyright, value, Text); }
void TagHandler::setComposer(const QString &value) { set(Composer, value, Text); }
void TagHandler::setPublisher(const QString &value) { set(Publisher, value, Text); }
void TagHandler::setGrouping(const QString &value) { set(Grouping, value, Text); }
void TagHandler::setReleaseDate(const QString &value) { set(ReleaseDate, value, Text); }

} // namespace kst
