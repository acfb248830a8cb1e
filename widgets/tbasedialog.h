#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QVBoxLayout;

// The frame of every dialog: a frameless white panel with rounded corners, a close button in
// the top-left corner, a centred title, a central widget for the content and a row of text
// buttons at the bottom right. Buttons carry ids (the close button 0, the text buttons 1..n in
// list order, the last one primary and default); exec() returns the id of the button pressed,
// and 0 for Escape. The dialog is moved by dragging its background with the left button.
class TBaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TBaseDialog(QWidget *parent = nullptr);
    ~TBaseDialog() override;

    QWidget *centralWidget() const;
    QStringList &buttonTexts();
    QVBoxLayout *mainLayout();

    void setTitle(const QString &title);
    // Replaces the whole button row; ids restart at 1 and the last button becomes the default.
    void setButtons(const QStringList &texts);
    void setAutoDeleteOnClose(bool autoDelete);
    // The text button with this id gets the primary look and becomes the default; an id of 0
    // or beyond the count leaves every text button in the normal look.
    void setDefaultButtonId(int id);

signals:
    void clicked(int buttonId);

public slots:
    // Emits clicked(id) and ends the dialog with id as its result. Subclasses that act on a
    // button first call this base version when the dialog is to close.
    virtual void handleButtonClicked(int id);
    virtual void reLayoutButtons();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void onButtonClicked();

private:
    void setupUi();
    void connectSlot();

    class TBaseDialogImpl;
    std::unique_ptr<TBaseDialogImpl> m_impl;
};
