#pragma once

#include <QCoreApplication>
#include <QString>

// The question asked when the user acts on a listed file that is no longer on disk.
class MissingFileCheck
{
    Q_DECLARE_TR_FUNCTIONS(MissingFileCheck)

public:
    // True when the file is still on disk. Otherwise asks whether to take it off the list
    // (EditSession::removeMissing on "Yes") and returns false whatever the answer.
    // GUI thread; the question is modal.
    static bool checkFileExisted(const QString &filePath);
};
