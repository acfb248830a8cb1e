#pragma once

#include "widgets/tbasedialog.h"

#include <QMap>
#include <QVariant>

#include <memory>

// Shows the outcome of a version check: a waiting animation while the check runs, then
// whether a newer version exists with its version, size, release date and release notes.
// When one is available, "Upgrade Now" (button 2) opens its download address in the browser;
// only an https address is opened, since the address comes from the update service's answer.
class AppUpdateDialog : public TBaseDialog
{
    Q_OBJECT

public:
    explicit AppUpdateDialog(QWidget *parent = nullptr);
    ~AppUpdateDialog() override;

    // Back to the waiting state: no result, no buttons, the animation running.
    void init();
    // Shows a version check's result map ("Check Reult", "Version", "Size", "Release Date",
    // "What's New", "Download URL").
    void updateContent(const QMap<QString, QVariant> &result);

    void reLayoutButtons() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class AppUpdateDialogImpl;
    std::unique_ptr<AppUpdateDialogImpl> m_impl;
};
