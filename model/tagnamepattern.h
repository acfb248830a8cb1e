#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class ID3TagItem;

// A file name pattern made of tag elements ("Title", "Track Number", ...) and the separator
// texts between them, and the one place that turns a pattern and an item into a file name.
// Both the rename preview and the rename/copy batch build names here, so what the preview
// shows is what the batch does.
//
// Names built from tags never leave the folder they are meant for: tag values come from
// files other people made, so a "/" (or NUL) in the result is replaced and leading dots are
// dropped (no "." or "..", no hidden files). A name may come out empty; callers then keep the
// file's current name.
class TagNamePattern
{
public:
    struct Part
    {
        bool separator = false;
        // An element's untranslated name (one of elementNames()), or a separator's text.
        QString text;
    };

    TagNamePattern() = default;
    explicit TagNamePattern(const QList<Part> &parts);

    const QList<Part> &parts() const;

    // Adds an element, preceded by a "_" separator when the pattern is not empty.
    void appendElement(const QString &element);
    void appendSeparator(const QString &text);

    // The name for item: the texts of the parts in order, then made safe. May be empty.
    QString buildName(const ID3TagItem &item) const;
    // buildName plus the extension of the item's file; empty when the name is empty.
    QString targetFileName(const ID3TagItem &item) const;

    // The selectable elements, in the order offered to the user.
    static const QStringList &elementNames();
    // What one element contributes for item; an unknown element contributes nothing.
    static QString elementText(const QString &element, const ID3TagItem &item);
    // name with "/" and NUL replaced by "-" and leading dots removed.
    static QString safeFileName(const QString &name);

private:
    QList<Part> m_parts;
};
