/*
 * Turns listed items into queued source and target pairs under one chosen folder. byPattern names
 * each copy by a pattern, and byField nests it in a subfolder taken from one tag value. apply
 * later hands all queued sources and targets to FileHelper in one call. Every target is the
 * slash-ended root followed by a name or a cleaned subfolder.
 */
#include "model/copyplan.h"

#include "model/filehelper.h"
#include "model/id3tagitem.h"
#include "model/id3tagitemfields.h"
#include "model/tagnamepattern.h"

#include <QDir>
#include <QStringList>

bool CopyPlan::isUsableFolder(const QString &folder)
{
    return !folder.isEmpty() && QDir(folder).exists();
}

CopyPlan CopyPlan::byPattern(const QList<ID3TagItem> &items, const TagNamePattern &pattern, const QString &folder)
{
    CopyPlan plan;
    const QString root = withSlash(folder);
    for (const ID3TagItem &item : items) {
        const QString fileName = pattern.targetFileName(item);
        // A pattern that yields no name falls back to the current file name, and Note::NoName
        // marks that entry.
        if (fileName.isEmpty())
            plan.queue(item.filePath, root + ID3TagItem::fileNameOf(item.filePath), folder, Note::NoName);
        else
            plan.queue(item.filePath, root + fileName, folder);
    }
    return plan;
}

CopyPlan CopyPlan::byField(const QList<ID3TagItem> &items, kst::FieldId field, const QString &folder)
{
    CopyPlan plan;
    const QString root = withSlash(folder);
    for (const ID3TagItem &item : items) {
        const QString subfolder = subfolderFor(ID3TagItemFields::value(item, field));
        plan.queue(item.filePath, root + subfolder + ID3TagItem::fileNameOf(item.filePath), folder);
    }
    return plan;
}

QString CopyPlan::subfolderFor(const QString &tagValue)
{
    // Tag values come from files other people made: "/" may nest folders, but no component
    // may climb out of the chosen folder or name it again.
    QStringList components;
    const QStringList parts = tagValue.split(QLatin1Char('/'));
    for (QString part : parts) {
        part.replace(QChar(0), QLatin1Char('-'));
        // For example "../Pop//Live/." splits into "..", "Pop", "", "Live" and ".", and only
        // "Pop/Live/" is kept.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        components << part;
    }
    // An empty result makes byField put the file directly in the chosen folder.
    return components.isEmpty() ? QString() : components.join(QLatin1Char('/')) + QLatin1Char('/');
}

void CopyPlan::apply(FileHelper &helper) const
{
    helper.copy(queuedSources(), queuedTargets());
}

QString CopyPlan::withSlash(const QString &folder)
{
    // For example "/music" becomes "/music/", while "/music/" stays as it is.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
