#pragma once

#include "widgets/tbasedialog.h"

#include <memory>

class TImageLabel;
class TTextLabel;

// The program's icon, name and version, a few words about its maker and a link to the
// maker's product page. It has no text buttons: only the close button ends it.
class AboutDialog : public TBaseDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    // The maker's product page the link points to.
    static QString productPageUrl();

    // The program's icon and name as the small dialogs show them in their top row; the name
    // label gets its text from the caller's retranslateUi.
    static TImageLabel *createAppIcon(QWidget *parent);
    static TTextLabel *createAppNameLabel(QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void setupUi();
    void retranslateUi();

    class AboutDialogImpl;
    std::unique_ptr<AboutDialogImpl> m_impl;
};
