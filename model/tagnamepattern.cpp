#include "model/tagnamepattern.h"

#include "model/id3tagitem.h"

namespace {

// The number before the first "/" of a "number/total" text, or the whole text.
QString numberPart(const QString &value)
{
    const int slash = value.indexOf(QLatin1Char('/'));
    return slash < 0 ? value : value.left(slash);
}

// The text between the first and the second "/" (to the end without a second one); nothing
// when the value carries no total.
QString totalPart(const QString &value)
{
    if (!value.contains(QLatin1Char('/')))
        return QString();
    return value.section(QLatin1Char('/'), 1, 1);
}

} // namespace

TagNamePattern::TagNamePattern(const QList<Part> &parts) : m_parts(parts) {}

const QList<TagNamePattern::Part> &TagNamePattern::parts() const
{
    return m_parts;
}

void TagNamePattern::appendElement(const QString &element)
{
    if (element.isEmpty())
        return;
    if (!m_parts.isEmpty())
        appendSeparator(QStringLiteral("_"));
    m_parts.append({false, element});
}

void TagNamePattern::appendSeparator(const QString &text)
{
    m_parts.append({true, text});
}

QString TagNamePattern::buildName(const ID3TagItem &item) const
{
    QString name;
    for (const Part &part : m_parts)
        name += part.separator ? part.text : elementText(part.text, item);
    return safeFileName(name);
}

QString TagNamePattern::targetFileName(const ID3TagItem &item) const
{
    const QString name = buildName(item);
    return name.isEmpty() ? QString() : name + extensionOf(item.filePath);
}

const QStringList &TagNamePattern::elementNames()
{
    static const QStringList names{
        QStringLiteral("Title"),         QStringLiteral("Album"),       QStringLiteral("Artist"),
        QStringLiteral("Album Artist"),  QStringLiteral("Year"),        QStringLiteral("Release Time"),
        QStringLiteral("Composer"),      QStringLiteral("Grouping"),    QStringLiteral("Track Number"),
        QStringLiteral("Track Total Count"), QStringLiteral("Disc Number"), QStringLiteral("Disc Total Count")};
    return names;
}

QString TagNamePattern::elementText(const QString &element, const ID3TagItem &item)
{
    if (element == QLatin1String("Title"))
        return item.title;
    if (element == QLatin1String("Album"))
        return item.album;
    if (element == QLatin1String("Artist"))
        return item.artist;
    if (element == QLatin1String("Album Artist"))
        return item.albumArtist;
    if (element == QLatin1String("Year"))
        return QString::number(item.year);
    if (element == QLatin1String("Release Time"))
        return item.releaseDate;
    if (element == QLatin1String("Composer"))
        return item.composer;
    if (element == QLatin1String("Grouping"))
        return item.grouping;
    if (element == QLatin1String("Track Number"))
        return numberPart(item.track);
    if (element == QLatin1String("Track Total Count"))
        return totalPart(item.track);
    if (element == QLatin1String("Disc Number"))
        return numberPart(item.disc);
    if (element == QLatin1String("Disc Total Count"))
        return totalPart(item.disc);
    return QString();
}

QString TagNamePattern::extensionOf(const QString &path)
{
    // Looked for in the file name only: a dot in a folder name is not an extension.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.mid(dot) : QString();
}

QString TagNamePattern::safeFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.replace(QChar(0), QLatin1Char('-'));
    int dots = 0;
    while (dots < safe.size() && safe.at(dots) == QLatin1Char('.'))
        ++dots;
    return safe.mid(dots);
}
