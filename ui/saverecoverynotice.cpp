/*
 * Turns a SaveJournal report into text for the user and shows it in a modal box. message builds up
 * to three paragraphs: a fixed lead, the restored and removed files, and the failed files together
 * with the journal folder. show skips the box when message returns empty text. listOf cuts each
 * list of files to ten names.
 */
#include "ui/saverecoverynotice.h"

#include "widgets/tmessagebox.h"

#include <QCoreApplication>

namespace {

// Puts the strings in the "SaveRecoveryNotice" translation context; n selects the plural form for
// %n.
QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("SaveRecoveryNotice", text, nullptr, n);
}

// At most ten names; the log has them all.
QString listOf(const QStringList &paths)
{
    constexpr int shown = 10;
    QStringList lines;
    for (int i = 0; i < paths.size() && i < shown; ++i)
        lines.append(QStringLiteral("  ") + paths.at(i));
    if (paths.size() > shown)
        lines.append(QStringLiteral("  ") + tr("and %n more", int(paths.size() - shown)));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString SaveRecoveryNotice::message(const kst::SaveJournal::Report &report)
{
    if (report.isEmpty())
        return QString();
    QStringList parts;
    parts.append(tr("Sonnary was stopped while it was saving tags. No file was left half-written."));
    // Restored and removed files are reported alike, as back to their earlier tags.
    const QStringList kept = report.restored + report.removed;
    if (!kept.isEmpty())
        parts.append(tr("These files keep the tags they had before that save; save them again if needed:\n%1")
                         .arg(listOf(kept)));
    if (!report.failed.isEmpty())
        parts.append(tr("These files could not be put back as they were; their copies from before the save "
                        "are kept in %1:\n%2")
                         .arg(kst::SaveJournal::folder(), listOf(report.failed)));
    return parts.join(QStringLiteral("\n\n"));
}

void SaveRecoveryNotice::show(const kst::SaveJournal::Report &report)
{
    const QString text = message(report);
    if (text.isEmpty())
        return;
    TMessageBox::information(tr("Interrupted Save"), text, {tr("OK")});
}
