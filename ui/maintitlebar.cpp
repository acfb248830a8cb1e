/*
 * Draws the main window's top strip and lays out its controls: three round window buttons, a menu
 * bar with the function and help menus, a centred logo with the program's name, and a preferences
 * button. The constructor builds the widgets, then sets their texts, then connects the preferences
 * button to the UI event bus; the texts need the widgets to exist first. The logo box is not in
 * the layout: resizeEvent centres it, and retranslateUi calls resizeEvent because a new title
 * changes the box's width. Window actions go to the enclosing CFramelessWindow when the parent or
 * window is one.
 */
#include "ui/maintitlebar.h"

#include "ui/cframelesswindow.h"
#include "ui/functionmenu.h"
#include "ui/shortcutkeys.h"
#include "widgets/timagelabel.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>

namespace {

// Fill behind the whole bar; kLine draws its top and bottom edges.
const QColor kBackground(243, 243, 243);
const QColor kLine(215, 215, 215);

// The window buttons are the round coloured dots users know from the program's other home.
QToolButton *createWindowButton(QWidget *parent, const QString &objectName, const QString &color,
                                const QString &hoverColor)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    const int size = Uihelper::scaledX(12);
    button->setFixedSize(size, size);
    // No focus, so clicking a window button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    // The radius is half the side, so the square button renders as a circle; with a side of 12 the
    // radius is 6.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: %2; }"
                                         "QToolButton:hover { background: %3; }"
                                         "QToolButton:disabled { background: #DDDDDD; }")
                              .arg(size / 2)
                              .arg(color, hoverColor));
    return button;
}

} // namespace

// Holds the child widgets, all created in setupUi with a Qt parent, so the pointers are only
// usable after setupUi has run.
class MainTitlebar::MainTitlebarImpl
{
public:
    TImageLabel *logo = nullptr;
    TTextLabel *title = nullptr;
    TPushButton *preferencesButton = nullptr;
    QWidget *logoBox = nullptr;
    QToolButton *closeButton = nullptr;
    QToolButton *minimizeButton = nullptr;
    QToolButton *zoomButton = nullptr;
    QMenuBar *menuBar = nullptr;
    FunctionMenu *functionMenu = nullptr;
};

MainTitlebar::MainTitlebar(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<MainTitlebarImpl>())
{
    setupUi();
    retranslateUi();
    connectSlot();
}

MainTitlebar::~MainTitlebar() = default;

void MainTitlebar::setupUi()
{
    MainTitlebarImpl &d = *m_impl;
    // Clicking the bar gives it the keyboard, so Space and Ctrl+O work from here too.
    setFocusPolicy(Qt::ClickFocus);

    // The logo and title share a box placed by hand rather than through the layout, so it can be
    // centred on the whole bar whatever the widths of the left and right groups.
    d.logoBox = new QWidget(this);
    d.logo = new TImageLabel(d.logoBox);
    d.logo->setFixedSize(Uihelper::scaledX(22), Uihelper::scaledY(22));
    // The image is scaled once to the label's fixed size; IgnoreAspectRatio fills the square
    // exactly.
    d.logo->setImage(QImage(QStringLiteral(":/resources/images/sonnary_128.png"))
                         .scaled(d.logo->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    d.title = new TTextLabel(d.logoBox);
    d.title->setFontPointSize(14);
    auto *logoLayout = new QHBoxLayout(d.logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->setSpacing(8);
    logoLayout->addWidget(d.logo);
    logoLayout->addWidget(d.title);

    d.preferencesButton = new TPushButton(this);
    d.preferencesButton->setObjectName(QStringLiteral("preferencesButton"));
    d.preferencesButton->setFixedSize(Uihelper::scaledX(22), Uihelper::scaledY(22));
    d.preferencesButton->setImages(QStringLiteral(":/resources/images/references.png"));
    d.preferencesButton->setFocusPolicy(Qt::NoFocus);

    d.closeButton = createWindowButton(this, QStringLiteral("closeButton"), QStringLiteral("#FF5F57"),
                                       QStringLiteral("#E0443E"));
    d.minimizeButton = createWindowButton(this, QStringLiteral("minimizeButton"), QStringLiteral("#FEBC2E"),
                                          QStringLiteral("#DEA123"));
    d.zoomButton = createWindowButton(this, QStringLiteral("zoomButton"), QStringLiteral("#28C840"),
                                      QStringLiteral("#1AAB29"));

    // The application and help menus sit in the bar itself: a menu bar of its own above the
    // drawn title would look like a second title bar.
    d.menuBar = new QMenuBar(this);
    d.menuBar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; color: #333333; }"
                                            "QMenuBar::item { background: transparent; padding: 4px 8px; }"
                                            "QMenuBar::item:selected { background: #E4E4E4; }"));
    // FunctionMenu supplies both entries: itself as the application menu and its helpMenu as the
    // second.
    d.functionMenu = new FunctionMenu(this);
    d.menuBar->addMenu(d.functionMenu);
    d.menuBar->addMenu(d.functionMenu->helpMenu());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Uihelper::scaledX(5), 0, Uihelper::scaledX(5), 0);
    layout->setSpacing(0);
    // Left to right: margin, the three buttons spaced apart, the menu bar, then a stretch that
    // pushes the preferences button to the right edge.
    layout->addSpacing(Uihelper::scaledX(7));
    layout->addWidget(d.closeButton);
    layout->addSpacing(Uihelper::scaledX(8));
    layout->addWidget(d.minimizeButton);
    layout->addSpacing(Uihelper::scaledX(8));
    layout->addWidget(d.zoomButton);
    layout->addSpacing(Uihelper::scaledX(12));
    layout->addWidget(d.menuBar, 0, Qt::AlignVCenter);
    layout->addStretch();
    layout->addWidget(d.preferencesButton);
    // Lowered below its siblings so that where the centred box overlaps the menu bar or buttons on
    // a narrow bar, those stay on top and keep their clicks.
    d.logoBox->lower();

    // This runs from the constructor, so parentWidget is still the parent that was passed in,
    // before any layout can reparent the bar; only in that case does the frameless window get the
    // three buttons to drive.
    if (auto *window = qobject_cast<CFramelessWindow *>(parentWidget()))
        window->setWindowButtons(d.closeButton, d.minimizeButton, d.zoomButton);
}

void MainTitlebar::retranslateUi()
{
    MainTitlebarImpl &d = *m_impl;
    d.title->setText(tr("Sonnary"));
    d.functionMenu->setTitle(tr("Application"));
    d.closeButton->setToolTip(tr("Close"));
    d.minimizeButton->setToolTip(tr("Minimize"));
    d.zoomButton->setToolTip(tr("Zoom"));
    d.preferencesButton->setToolTip(tr("Preferences"));
    // adjustSize fits the box to the translated title before resizeEvent(nullptr) recentres it;
    // the null event tells resizeEvent to skip the base class call.
    d.logoBox->adjustSize();
    resizeEvent(nullptr);
}

void MainTitlebar::connectSlot()
{
    // The bar does not open the dialog itself; it posts the request on the shared event bus, and
    // the dialog is shown by whatever listens to eventChanged.
    connect(m_impl->preferencesButton, &QPushButton::clicked, this,
            [] { Uihelper::getSingleton()->requestEvent(Uihelper::ShowPreferencesDialog, QVariant()); });
}

FunctionMenu *MainTitlebar::functionMenu() const
{
    return m_impl->functionMenu;
}

QMenuBar *MainTitlebar::menuBar() const
{
    return m_impl->menuBar;
}

QAbstractButton *MainTitlebar::closeButton() const
{
    return m_impl->closeButton;
}

QAbstractButton *MainTitlebar::minimizeButton() const
{
    return m_impl->minimizeButton;
}

QAbstractButton *MainTitlebar::zoomButton() const
{
    return m_impl->zoomButton;
}

void MainTitlebar::changeEvent(QEvent *event)
{
    // Texts are redone on a language switch, and the base class still sees the event afterwards.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void MainTitlebar::keyPressEvent(QKeyEvent *event)
{
    // Keys the shortcut table takes stop here; the rest go to QWidget, which ignores them so they
    // travel up to the parent.
    if (ShortcutKeys::handle(event))
        return;
    QWidget::keyPressEvent(event);
}

void MainTitlebar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click toggles zoom on the frameless window the bar belongs to; in any other window
    // the default handling runs.
    if (auto *window = qobject_cast<CFramelessWindow *>(this->window())) {
        window->toggleZoom();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MainTitlebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The lines sit on the first and last pixel rows; width()-1 and height()-1 because the last
    // pixel index is one less than the size.
    painter.fillRect(rect(), kBackground);
    painter.setPen(kLine);
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void MainTitlebar::resizeEvent(QResizeEvent *event)
{
    MainTitlebarImpl &d = *m_impl;
    d.logoBox->setFixedHeight(height());
    // Centres the box horizontally: a bar 988 wide with a box 120 wide puts it at x = 434. The box
    // takes the bar's full height so its layout centres the logo vertically.
    d.logoBox->move((width() - d.logoBox->width()) / 2, 0);
    // A null event comes from retranslateUi, which only needs the recentring.
    if (event)
        QWidget::resizeEvent(event);
}
