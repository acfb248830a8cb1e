#pragma once

#include "widgets/timagelabel.h"

#include <memory>

class TPushButton;

// The cover picture of the tag form with its add-cover button kept in the bottom-right corner.
class CoverLabel : public TImageLabel
{
    Q_OBJECT

public:
    explicit CoverLabel(QWidget *parent = nullptr);
    ~CoverLabel() override;

    TPushButton *addCoverButton() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class CoverLabelImpl;
    std::unique_ptr<CoverLabelImpl> m_impl;
};
