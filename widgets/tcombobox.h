#pragma once

#include <QComboBox>

#include <memory>

// The application's combo box: a flat white field with a grey border and a list whose items
// are 25 pixels high (scaled).
class TComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TComboBox(QWidget *parent = nullptr);
    ~TComboBox() override;

    int fontPointSize() const;
    void setFontPointSize(int pointSize);
    void updateStyle();

private:
    class TComboBoxImpl;
    std::unique_ptr<TComboBoxImpl> m_impl;
};
