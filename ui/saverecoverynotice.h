#pragma once

#include "tags/savejournal.h"

#include <QString>

// Tells the user, after the main window shows, what the start-up recovery did about saves an
// earlier run could not finish (the process was killed or the machine stopped).
class SaveRecoveryNotice
{
public:
    // The message; empty when there is nothing to tell.
    static QString message(const kst::SaveJournal::Report &report);
    // A modal information box with the message; nothing when it is empty.
    static void show(const kst::SaveJournal::Report &report);
};
