/*
 * Builds one of five editor layouts in a horizontal layout, choosing the child widgets once from
 * the type in setupUi. connectSlot then forwards each variant's own change signal to textChanged.
 * The impl holds a pointer for every possible child; those not built stay null, and the methods
 * check for null or the type before using them. Calls meant for another variant therefore do
 * nothing. Pair text is split on "/" into two line edits and joined back by pairText. Search draws
 * its own rounded frame in paintEvent; the other variants paint like a plain QWidget.
 */
#include "widgets/tmixedit.h"

#include "widgets/tcombobox.h"
#include "widgets/tlineedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTextEdit>

class TMixEdit::TMixEditImpl
{
public:
    explicit TMixEditImpl(Type t) : type(t) {}

    QString pairText() const;
    void setPairText(const QString &text);

    Type type;
    // Null for Search, which is why name() and setName() check it.
    TTextLabel *nameLabel = nullptr;
    TLineEdit *lineEdit = nullptr;
    // Only Pair creates this; the other variants leave it null.
    TLineEdit *secondLineEdit = nullptr;
    QTextEdit *textEdit = nullptr;
    TPushButton *searchIconButton = nullptr;
    TPushButton *dropDownButton = nullptr;
    TComboBox *comboBox = nullptr;
};

QString TMixEdit::TMixEditImpl::pairText() const
{
    const QString first = lineEdit->text();
    const QString second = secondLineEdit->text();
    // Examples: "3" with "" gives "3", "3" with "12" gives "3/12", and two empty fields give "".
    if (second.isEmpty())
        return first;
    // Only a total given: the number reads 0 ("0/2" for a disc field with only a total).
    if (first.isEmpty())
        return QStringLiteral("0/%1").arg(second);
    return first + QLatin1Char('/') + second;
}

void TMixEdit::TMixEditImpl::setPairText(const QString &text)
{
    if (text.isEmpty()) {
        lineEdit->clear();
        secondLineEdit->clear();
        return;
    }
    // Only the first two parts are used, so "1/2/3" sets 1 and 2 and drops the rest. "3" clears
    // the total, and "/12" gives "" and "12", which pairText reads back as "0/12".
    const QStringList parts = text.split(QLatin1Char('/'));
    lineEdit->setText(parts.at(0));
    if (parts.size() > 1)
        secondLineEdit->setText(parts.at(1));
    else
        secondLineEdit->clear();
}

TMixEdit::TMixEdit(Type type, QWidget *parent) : QWidget(parent), m_impl(std::make_unique<TMixEditImpl>(type))
{
    setupUi();
    connectSlot();
}

TMixEdit::~TMixEdit() = default;

void TMixEdit::setupUi()
{
    TMixEditImpl &d = *m_impl;
    auto *layout = new QHBoxLayout(this);
    // Returns the editor so the call can sit directly inside addWidget.
    const auto expanding = [](QWidget *editor) {
        editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return editor;
    };

    if (d.type == Search) {
        layout->setContentsMargins(5, 3, 5, 3);
        layout->setSpacing(0);
        d.searchIconButton = new TPushButton(this);
        d.searchIconButton->setFixedSize(Uihelper::scaledX(16), Uihelper::scaledY(16));
        d.searchIconButton->setImages(QStringLiteral(":/resources/images/search-32.png"));
        // Disabled so the icon takes no clicks and acts only as a marker.
        d.searchIconButton->setEnabled(false);
        d.dropDownButton = new TPushButton(this);
        d.dropDownButton->setFixedSize(Uihelper::scaledX(14), Uihelper::scaledY(14));
        d.dropDownButton->setImages(QStringLiteral(":/resources/images/drop-down-32.png"));
        d.lineEdit = new TLineEdit(this);
        // Borderless, so only the rounded frame painted by paintEvent surrounds the field.
        d.lineEdit->setStyleSheet(QStringLiteral("QLineEdit {border: none; color: #333333;}"));
        expanding(d.lineEdit);
        layout->addWidget(d.searchIconButton);
        layout->addWidget(d.dropDownButton);
        layout->addSpacing(5);
        layout->addWidget(d.lineEdit);
        return;
    }

    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    d.nameLabel = new TTextLabel(this);
    d.nameLabel->setTextColor(QColor(QStringLiteral("#AAAAAA")));
    d.nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed horizontal policy lets the expanding editors take all spare width.
    d.nameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(d.nameLabel);

    // Search has already returned above. Line and any type value not listed fall to default, which
    // builds a single line edit.
    switch (d.type) {
    case Pair:
        d.lineEdit = new TLineEdit(this);
        d.secondLineEdit = new TLineEdit(this);
        layout->addWidget(expanding(d.lineEdit));
        layout->addWidget(new TTextLabel(QStringLiteral("/"), this));
        layout->addWidget(expanding(d.secondLineEdit));
        break;
    case MultiLine:
        d.textEdit = new QTextEdit(this);
        // Pasted markup would come in with its pictures, read from wherever they point.
        d.textEdit->setAcceptRichText(false);
        d.textEdit->setStyleSheet(QStringLiteral("QTextEdit {  border: 1px solid #D7D7D7;}"));
        layout->addWidget(expanding(d.textEdit));
        break;
    case Combo:
        d.comboBox = new TComboBox(this);
        // Editable so a value not in the list can be typed; text() reads it through currentText.
        d.comboBox->setEditable(true);
        d.comboBox->setMinimumWidth(Uihelper::scaledX(30));
        d.comboBox->setMaxVisibleItems(5);
        layout->addWidget(expanding(d.comboBox));
        break;
    default:
        d.lineEdit = new TLineEdit(this);
        layout->addWidget(expanding(d.lineEdit));
        break;
    }
}

void TMixEdit::connectSlot()
{
    TMixEditImpl &d = *m_impl;
    switch (d.type) {
    case Search:
        // Every change, including one made by setText, emits textChanged with the new text and
        // then searchStarted.
        connect(d.lineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
            emit textChanged(text);
            emit searchStarted();
        });
        break;
    case Pair:
        // A change in either half emits the joined text from text(), not the changed half alone.
        // Typing 5 into the total after "3" emits "3/5".
        connect(d.lineEdit, &QLineEdit::textChanged, this, [this] { emit textChanged(text()); });
        connect(d.secondLineEdit, &QLineEdit::textChanged, this, [this] { emit textChanged(text()); });
        break;
    case MultiLine:
        // QTextEdit::textChanged carries no text, so the lambda reads the plain text through
        // text().
        connect(d.textEdit, &QTextEdit::textChanged, this, [this] { emit textChanged(text()); });
        break;
    case Combo:
        connect(d.comboBox, &QComboBox::currentTextChanged, this, &TMixEdit::textChanged);
        break;
    default:
        connect(d.lineEdit, &QLineEdit::textChanged, this, &TMixEdit::textChanged);
        break;
    }
}

TMixEdit::Type TMixEdit::type() const
{
    return m_impl->type;
}

QString TMixEdit::name() const
{
    return m_impl->nameLabel ? m_impl->nameLabel->text() : QString();
}

void TMixEdit::setName(const QString &name)
{
    if (m_impl->nameLabel)
        m_impl->nameLabel->setText(name);
}

QString TMixEdit::text() const
{
    const TMixEditImpl &d = *m_impl;
    switch (d.type) {
    case Line:
    case Search:
        return d.lineEdit->text();
    case Pair:
        return d.pairText();
    case MultiLine:
        return d.textEdit->toPlainText();
    case Combo:
        return d.comboBox->currentText();
    }
    return QString();
}

void TMixEdit::setText(const QString &text)
{
    TMixEditImpl &d = *m_impl;
    switch (d.type) {
    case Line:
        d.lineEdit->setText(text);
        // Shows the start of a long text rather than its end.
        d.lineEdit->setCursorPosition(0);
        break;
    case Search:
        d.lineEdit->setText(text);
        break;
    case Pair:
        // setPairText sets the number before the total. Each changed half emits textChanged, so a
        // listener may first see the new number with the old total.
        d.setPairText(text);
        break;
    case MultiLine:
        d.textEdit->setPlainText(text);
        break;
    case Combo:
        d.comboBox->setCurrentText(text);
        break;
    }
}

void TMixEdit::clear()
{
    TMixEditImpl &d = *m_impl;
    if (d.lineEdit)
        d.lineEdit->clear();
    if (d.secondLineEdit)
        d.secondLineEdit->clear();
    if (d.textEdit)
        d.textEdit->clear();
    // clearEditText empties only the typed text; the item list stays.
    if (d.comboBox)
        d.comboBox->clearEditText();
}

void TMixEdit::setFontPointSize(int pointSize)
{
    TMixEditImpl &d = *m_impl;
    if (d.nameLabel)
        d.nameLabel->setFontPointSize(pointSize);
    if (d.lineEdit)
        d.lineEdit->setFontPointSize(pointSize);
    if (d.secondLineEdit)
        d.secondLineEdit->setFontPointSize(pointSize);
    // QTextEdit has no setFontPointSize of its own here, so the helper sets its font directly.
    if (d.textEdit)
        Uihelper::setFontPointSize(d.textEdit, pointSize);
    if (d.comboBox)
        d.comboBox->setFontPointSize(pointSize);
}

void TMixEdit::setMenu(QMenu *menu)
{
    TPushButton *button = m_impl->dropDownButton;
    if (!button)
        return;
    // The old menu is deleted only when it differs from the new one, so passing the same menu
    // again keeps it alive. Passing null deletes the old menu and clears the button's menu.
    if (QMenu *previous = button->menu()) {
        if (previous != menu)
            delete previous;
    }
    // Keeps the popup window flags: a plain setParent would turn the menu into a child widget.
    if (menu && !menu->parent())
        menu->setParent(button, menu->windowFlags());
    button->setMenu(menu);
}

void TMixEdit::setValidator(const QValidator *validator)
{
    TMixEditImpl &d = *m_impl;
    // MultiLine and Combo ignore the validator.
    if (d.type != Line && d.type != Search && d.type != Pair)
        return;
    d.lineEdit->setValidator(validator);
    if (d.secondLineEdit)
        d.secondLineEdit->setValidator(validator);
}

void TMixEdit::addItems(const QStringList &items)
{
    if (m_impl->comboBox)
        m_impl->comboBox->addItems(items);
}

QWidget *TMixEdit::nameLabel()
{
    return m_impl->nameLabel;
}

void TMixEdit::paintEvent(QPaintEvent *event)
{
    if (m_impl->type != Search) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(QStringLiteral("#D7D7D7")));
    painter.setBrush(QColor(QStringLiteral("#FFFFFF")));
    // The rect is inset by one pixel so the antialiased 1-pixel pen is not clipped at the widget's
    // edges.
    painter.drawRoundedRect(QRect(1, 1, width() - 2, height() - 2), 3, 3);
}
