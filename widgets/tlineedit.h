#pragma once

#include <QLineEdit>

// The application's line edit: 12-point text and no platform focus ring; its frame comes from
// the application style sheet.
class TLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TLineEdit(QWidget *parent = nullptr);
    TLineEdit(const QString &text, QWidget *parent = nullptr);

    void setFontPointSize(int pointSize);
};
