#pragma once

#include "model/filehelper.h"
#include "widgets/tbasedialog.h"

#include <memory>

// "Manage Files": copies every loaded file into a subfolder of a chosen folder named after
// one tag (album, artist, album artist or genre); a file without that tag goes into the
// chosen folder itself. The originals and the application's lists stay as they are. A "/" in
// the tag nests folders, but the copies never land outside the chosen folder (CopyPlan plans
// the copies; this dialog shows them). Built once and kept, so the chosen tag and folder persist.
class ManageFilesDialog : public TBaseDialog
{
    Q_OBJECT

public:
    explicit ManageFilesDialog(QWidget *parent = nullptr);
    ~ManageFilesDialog() override;

public slots:
    // 2 ("Apply") starts the copies, or points at the folder field when it is invalid; the
    // dialog stays open until the copies run. Any other id closes the dialog.
    void handleButtonClicked(int id) override;

    void onCopyStarted();
    void onCopyFinished(const QString &path, bool ok);
    void onCopyErrored(FileHelper::ErrorType type, const QString &message);

private:
    class ManageFilesDialogImpl;
    std::unique_ptr<ManageFilesDialogImpl> m_impl;
};
