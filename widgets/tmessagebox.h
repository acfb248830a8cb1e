#pragma once

#include "widgets/tbasedialog.h"

#include <memory>

// The message box of the application: a message, with an icon for warnings and confirmations,
// or above a progress bar. warn() and information() ask a modal question and return the id of
// the pressed button (0 for the close button and Escape, then 1..n in list order).
class TMessageBox : public TBaseDialog
{
    Q_OBJECT

public:
    enum DialogType {
        Plain = 0,
        Warning = 1,
        Progress = 2,
        Information = 3,
    };
    Q_ENUM(DialogType)

    // Any other type value gives the Plain look.
    explicit TMessageBox(DialogType type, QWidget *parent = nullptr);
    ~TMessageBox() override;

    DialogType type() const;

    void setMessage(const QString &message);
    // Progress boxes only; ignored for the other types.
    void setProgressRange(int minimum, int maximum);
    void setProgressValue(int value);
    void setProgressText(const QString &text);

    static int warn(const QString &title, const QString &message, QStringList buttons);
    static int information(const QString &title, const QString &message, QStringList buttons);

private:
    void setupUi();
    static int ask(DialogType type, const QString &title, const QString &message, const QStringList &buttons);

    class TMessageBoxImpl;
    std::unique_ptr<TMessageBoxImpl> m_impl;
};
