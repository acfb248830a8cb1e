/*
 * Builds file names from a pattern of parts. Each element part is looked up by name in a fixed
 * table, which ties it to a tag field and to either the whole value or one side of a number/total
 * text. Separator parts are taken as they are, and the joined text is made safe before the file's
 * extension is added. The same table gives the element names offered to the user.
 */
#include "model/tagnamepattern.h"

#include "base/pathtext.h"
#include "model/id3tagitem.h"
#include "model/id3tagitemfields.h"

#include <algorithm>
#include <iterator>

namespace {

// One element a name can be built from: a field of the table, whole or one part of a
// "number/total" text.
struct Element
{
    const char *name;
    kst::FieldId id;
    enum Part { Whole, Number, Total } part;
};

const Element elements[] = {
    {"Title", kst::FieldId::Title, Element::Whole},
    {"Album", kst::FieldId::Album, Element::Whole},
    {"Artist", kst::FieldId::Artist, Element::Whole},
    {"Album Artist", kst::FieldId::AlbumArtist, Element::Whole},
    {"Year", kst::FieldId::Year, Element::Whole},
    {"Release Time", kst::FieldId::ReleaseDate, Element::Whole},
    {"Composer", kst::FieldId::Composer, Element::Whole},
    {"Grouping", kst::FieldId::Grouping, Element::Whole},
    {"Track Number", kst::FieldId::Track, Element::Number},
    {"Track Total Count", kst::FieldId::Track, Element::Total},
    {"Disc Number", kst::FieldId::Disc, Element::Number},
    {"Disc Total Count", kst::FieldId::Disc, Element::Total},
};

// The number before the first "/" of a "number/total" text, or the whole text.
QString numberPart(const QString &value)
{
    // Example: "3/12" gives "3"; "7" has no slash and is returned whole.
    const int slash = value.indexOf(QLatin1Char('/'));
    return slash < 0 ? value : value.left(slash);
}

// The text between the first and the second "/" (to the end without a second one); nothing
// when the value carries no total.
QString totalPart(const QString &value)
{
    if (!value.contains(QLatin1Char('/')))
        return QString();
    // Example: "3/12" gives "12", "3/12/x" also gives "12", and "3/" gives an empty total.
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
    // Appending Title and then Artist gives Title, "_", Artist; the first element gets no
    // separator.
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
    // Safety is applied to the whole joined name, so a separator holding "/" is replaced as well.
    return safeFileName(name);
}

QString TagNamePattern::targetFileName(const ID3TagItem &item) const
{
    const QString name = buildName(item);
    return name.isEmpty() ? QString() : name + pathtext::dottedSuffix(item.filePath);
}

const QStringList &TagNamePattern::elementNames()
{
    // Built once from the table, in the table's order.
    static const QStringList names = [] {
        QStringList list;
        for (const Element &element : elements)
            list.append(QLatin1String(element.name));
        return list;
    }();
    return names;
}

QString TagNamePattern::elementText(const QString &element, const ID3TagItem &item)
{
    const auto found = std::find_if(std::begin(elements), std::end(elements),
                                    [&](const Element &e) { return element == QLatin1String(e.name); });
    // Names are matched exactly, case included, against the untranslated names of the table.
    if (found == std::end(elements))
        return QString();
    // A missing year is 0 in a name, as it always was.
    const QString value = found->id == kst::FieldId::Year ? QString::number(item.year)
                                                          : ID3TagItemFields::value(item, found->id);
    switch (found->part) {
    case Element::Number: return numberPart(value);
    case Element::Total: return totalPart(value);
    default: return value;
    }
}

QString TagNamePattern::safeFileName(const QString &name)
{
    QString safe = name;
    // Example: "../x/y" becomes "..-x-y" here, then loses its leading dots and ends as "-x-y".
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.replace(QChar(0), QLatin1Char('-'));
    int dots = 0;
    // Only the leading run of dots is dropped, so inner dots such as in "Vol. 2" stay; a name made
    // only of dots comes out empty.
    while (dots < safe.size() && safe.at(dots) == QLatin1Char('.'))
        ++dots;
    return safe.mid(dots);
}
