#pragma once

#include "widgets/tbasedialog.h"

#include <memory>

class ID3TagItem;

// "Apply All": copies the ticked tag values of the item shown in the editor to the working
// copies of every other listed file, or of the files in the same folder. Nothing is written
// to disk here; the changed items are marked as edited and announced through the tag
// manager's itemChanged. Built once and kept, so the ticks and the scope persist.
class ApplyAllDialog : public TBaseDialog
{
    Q_OBJECT

public:
    explicit ApplyAllDialog(QWidget *parent = nullptr);
    ~ApplyAllDialog() override;

    // The item whose values Apply copies; not owned, read when Apply is pressed.
    void loadID3TagItem(ID3TagItem *item);

private:
    class ApplyAllDialogImpl;
    std::unique_ptr<ApplyAllDialogImpl> m_impl;
};
