#pragma once

#include <QWidget>

#include <memory>

class QMenu;
class QValidator;

// A labelled editor of the tag form in one of five variants: a line, a number-and-total pair
// ("3/12"), a multi-line text, the search field of the file list, or an editable combo box.
class TMixEdit : public QWidget
{
    Q_OBJECT

public:
    enum Type {
        Line = 0,
        Pair = 1,      // two line edits with "/" between them, read and written as "first/second"
        MultiLine = 2, // a plain-text editor
        Search = 3,    // search icon, drop-down arrow for a menu and a line edit, in a rounded frame
        Combo = 4,     // an editable combo box
    };
    Q_ENUM(Type)

    explicit TMixEdit(Type type, QWidget *parent = nullptr);
    ~TMixEdit() override;

    Type type() const;

    // The name label's text; Search has no name label.
    QString name() const;
    void setName(const QString &name);

    QString text() const;
    void setText(const QString &text);
    void clear();

    void setFontPointSize(int pointSize);
    // Search only: the menu opened by the drop-down arrow. The previous menu is deleted; a menu
    // without a parent becomes the edit's.
    void setMenu(QMenu *menu);
    // Line, Search and both edits of Pair.
    void setValidator(const QValidator *validator);
    // Combo only.
    void addItems(const QStringList &items);

    QWidget *nameLabel();

signals:
    void textChanged(const QString &text);
    // Search only: right after every textChanged.
    void searchStarted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setupUi();
    void connectSlot();

    class TMixEditImpl;
    std::unique_ptr<TMixEditImpl> m_impl;
};
