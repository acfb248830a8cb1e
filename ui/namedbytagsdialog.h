#pragma once

#include "model/filehelper.h"
#include "widgets/tbasedialog.h"

#include <QList>

#include <memory>

class ID3TagItem;

// "File Named by Tags": renames files after a pattern of tag elements and separators, or
// copies them under the new names into another folder. The scope is the files handed over by
// loadData (the selection), every loaded file, or the loaded files in the current file's
// folder. The work runs in a FileHelper with a progress box; each successful rename reaches
// the tag manager. Built once and kept, so the pattern and the options persist.
//
// A name is built from tag values but never leaves the file's folder (or the chosen folder):
// see TagNamePattern. The batch is planned first (RenamePlan, CopyPlan) and the plan is
// handed to the FileHelper; this dialog shows the plan's outcome. A file whose tags give no
// name keeps its current name (it is not renamed, or it is copied under that name), and a
// file that already has the name it would get is left alone; both are reported in the
// progress box.
class NamedByTagsDialog : public TBaseDialog
{
    Q_OBJECT

public:
    explicit NamedByTagsDialog(QWidget *parent = nullptr);
    ~NamedByTagsDialog() override;

    // The selected items (copies) and the position of the current one among them, whose new
    // name the preview shows. currentIndex must be valid.
    void loadData(const QList<ID3TagItem> &items, int currentIndex);

public slots:
    // 2 ("Rename") starts the batch and keeps the dialog open until it runs; any other id
    // closes the dialog.
    void handleButtonClicked(int id) override;

    void onRename();
    void onRenameStarted();
    void onRenameFinished(const QString &oldPath, const QString &newPath, bool ok);
    void onCopyStarted();
    void onCopyFinished(const QString &path, bool ok);
    void onCopyErrored(FileHelper::ErrorType type, const QString &message);

private:
    class NamedByTagsDialogImpl;
    std::unique_ptr<NamedByTagsDialogImpl> m_impl;
};
