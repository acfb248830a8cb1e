/*
 * Checks a listed file before use; if it is gone, a modal warning asks, and the second button
 * ("Yes") removes it from the list.
 */
#include "ui/missingfilecheck.h"

#include "model/editsession.h"
#include "widgets/tmessagebox.h"

bool MissingFileCheck::checkFileExisted(const QString &filePath)
{
    if (!EditSession::isMissing(filePath))
        return true;
    const int answer = TMessageBox::warn(tr("Information"),
                                         tr("The file does not exist. Do you want to remove it from the list?"),
                                         {tr("No"), tr("Yes")});
    if (answer == 2)
        EditSession::removeMissing(filePath);
    return false;
}
