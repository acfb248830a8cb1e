#pragma once

#include "widgets/tbasedialog.h"

#include <memory>

// Where the user chooses how tags are written (the ID3v2 version of saved MP3 tags and the
// kind of tag that holds the text fields of FLAC files) and what the program may do on the
// network (send anonymous usage statistics, check for updates at start). Apply (button 2)
// stores the choices in the settings; Cancel and the close button store nothing. The tag
// workers pick the stored values up at the start of their next run.
class PreferencesDialog : public TBaseDialog
{
    Q_OBJECT

public:
    explicit PreferencesDialog(QWidget *parent = nullptr);
    ~PreferencesDialog() override;

    // Puts the controls back to the stored settings; call before every showing.
    void updateContent();

protected:
    void changeEvent(QEvent *event) override;

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class PreferencesDialogImpl;
    std::unique_ptr<PreferencesDialogImpl> m_impl;
};
