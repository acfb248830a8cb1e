#pragma once

#include "widgets/tbasedialog.h"

#include <memory>

// "Remove duplicates": groups the loaded files that agree on the ticked properties (title,
// artist, album, duration, size), proposes one file of each group to keep and the others to
// remove, lets the user change the marks by clicking rows, and moves the files marked for
// removal to the trash. Removed files leave the application's lists. Built once and kept, so
// the ticked properties persist; every opening rescans.
class DuplicateDialog : public TBaseDialog
{
    Q_OBJECT

public:
    explicit DuplicateDialog(QWidget *parent = nullptr);
    ~DuplicateDialog() override;

    // Scans the tag manager's original list with the ticked properties.
    void startScan();

public slots:
    // 2 ("Remove") asks, then trashes the rows marked for removal; the dialog stays open
    // until the removal starts. Any other id closes the dialog.
    void handleButtonClicked(int id) override;

    void onRemoveStarted();
    void onRemoveFinished(const QString &path, bool ok);

private:
    class DuplicateDialogImpl;
    std::unique_ptr<DuplicateDialogImpl> m_impl;
};
