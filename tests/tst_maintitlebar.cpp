/*
 * Tests the title bar and the application menu by recording the events they raise on the Uihelper
 * singleton's eventChanged signal. FunctionMenu is checked for the text, menu role and event of
 * each action, and for a help menu it returns but does not parent. The title bar is placed in a
 * frameless window by the Window helper. This is used to test key shortcuts, the preferences
 * button, the window buttons, and the painting of the bar and its centred logo.
 */
#include "testsupport.h"
#include "ui/cframelesswindow.h"
#include "ui/functionmenu.h"
#include "ui/maintitlebar.h"
#include "widgets/timagelabel.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QAbstractButton>
#include <QMenuBar>
#include <QtTest>

// Lets QSignalSpy store Uihelper::EventType and QVariant return it; eventsOf reads it from each
// emission's first argument.
Q_DECLARE_METATYPE(Uihelper::EventType)

namespace {

// Collects the first argument of each recorded emission in order, so a whole sequence can be
// compared with one QCOMPARE.
QList<Uihelper::EventType> eventsOf(const QSignalSpy &spy)
{
    QList<Uihelper::EventType> events;
    for (const QList<QVariant> &args : spy)
        events << args.at(0).value<Uihelper::EventType>();
    return events;
}

// A frameless window holding a title bar the way the main window does.
struct Window
{
    // The bar is the central widget at a fixed height of 38 and the window is just as tall, so the
    // bar fills the window and points clicked on it land on the bar.
    Window()
    {
        bar = new MainTitlebar(&window);
        bar->setFixedHeight(38);
        window.setCentralWidget(bar);
        window.resize(600, 38);
    }
    CFramelessWindow window;
    MainTitlebar *bar;
};

} // namespace

class TestMainTitlebar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // getSingleton is called once up front, so the spies below attach to the same instance the
        // menus emit on.
        Uihelper::getSingleton();
    }

    void applicationMenu()
    {
        FunctionMenu menu;
        const QList<QAction *> actions = menu.actions();
        QStringList texts;
        QList<QAction::MenuRole> roles;
        // Separators are skipped, so only the four named actions are compared for text and role.
        for (QAction *action : actions) {
            if (action->isSeparator())
                continue;
            texts << action->text();
            roles << action->menuRole();
        }
        QCOMPARE(texts, (QStringList{"About", "Preferences", "Check for Updates...", "Quit"}));
        QCOMPARE(roles, (QList<QAction::MenuRole>{QAction::AboutRole, QAction::PreferencesRole,
                                                   QAction::ApplicationSpecificRole, QAction::QuitRole}));

        QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
        // The first three entries of the unfiltered list are triggered, and the three expected
        // events show none of them is a separator. Quit is left out because it acts on the window,
        // as quitClosesTheWindow shows.
        for (int i = 0; i < 3; ++i)
            actions.at(i)->trigger();
        QCOMPARE(eventsOf(events), (QList<Uihelper::EventType>{Uihelper::ShowAboutDialog,
                                                               Uihelper::ShowPreferencesDialog,
                                                               Uihelper::CheckForUpdates}));
        // The signal's second argument stays invalid for these events, since they carry no data.
        for (const QList<QVariant> &args : events)
            QVERIFY(!args.at(1).isValid());
    }

    void helpMenu()
    {
        FunctionMenu menu;
        QMenu *help = menu.helpMenu();
        // A second call returns the same menu, and that menu has no QObject parent.
        QCOMPARE(menu.helpMenu(), help);
        QVERIFY(!help->parent());
        QCOMPARE(help->title(), QStringLiteral("Help"));
        QStringList texts;
        for (QAction *action : help->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{"Guide", "FAQ", "Open Log Folder"}));

        QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
        for (QAction *action : help->actions())
            action->trigger();
        QCOMPARE(eventsOf(events), (QList<Uihelper::EventType>{Uihelper::OpenGuidePage, Uihelper::OpenFaqPage,
                                                               Uihelper::OpenLogFolder}));
    }

    void quitClosesTheWindow()
    {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
        // Quit is the last action of the menu and must use the platform's standard quit key
        // sequence.
        QAction *quit = w.bar->functionMenu()->actions().last();
        QCOMPARE(quit->shortcut(), QKeySequence(QKeySequence::Quit));
        quit->trigger();
        // Quit hides the window directly, without emitting any event on the singleton.
        QVERIFY(!w.window.isVisible());
        QVERIFY(events.isEmpty());
    }

    void menusInTheBar()
    {
        Window w;
        QMenuBar *menuBar = w.bar->menuBar();
        QVERIFY(menuBar);
        QStringList titles;
        for (QAction *action : menuBar->actions())
            titles << action->text();
        // The bar holds exactly two menus: the function menu first and its help menu last.
        QCOMPARE(titles, (QStringList{"Application", "Help"}));
        QCOMPARE(menuBar->actions().first()->menu(), w.bar->functionMenu());
        QCOMPARE(menuBar->actions().last()->menu(), w.bar->functionMenu()->helpMenu());
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("event"); // -1: none
        QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << int(Uihelper::TogglePlayPause);
        QTest::newRow("ctrl+o") << int(Qt::Key_O) << int(Qt::ControlModifier) << int(Uihelper::AddMusicFiles);
        // Ctrl+Shift+O and a bare O must not fire the Ctrl+O event, so the modifiers must match
        // exactly.
        QTest::newRow("ctrl+shift+o") << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
        QTest::newRow("o") << int(Qt::Key_O) << int(Qt::NoModifier) << -1;
        QTest::newRow("enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << -1;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, event);
        Window w;
        QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
        // The key goes straight to the bar widget; the window is never shown.
        QTest::keyClick(w.bar, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (event < 0) {
            QVERIFY(events.isEmpty());
        } else {
            QCOMPARE(eventsOf(events), QList<Uihelper::EventType>{Uihelper::EventType(event)});
        }
    }

    void preferencesButton()
    {
        Window w;
        // The button is found by its object name and must be 22 scaled pixels square.
        auto *button = w.bar->findChild<TPushButton *>(QStringLiteral("preferencesButton"));
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(Uihelper::scaledX(22), Uihelper::scaledY(22)));
        QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
        button->click();
        QCOMPARE(eventsOf(events), QList<Uihelper::EventType>{Uihelper::ShowPreferencesDialog});
    }

    void windowButtonsActOnTheWindow()
    {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Zoom maximizes the window, and a double-click in the middle of the bar restores it.
        w.bar->zoomButton()->click();
        QVERIFY(w.window.isMaximized());
        QTest::mouseDClick(w.bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
        QVERIFY(!w.window.isMaximized());
        w.bar->minimizeButton()->click();
        // The minimized state is polled because it may arrive only after events are processed;
        // showNormal then restores the window so that close can be tested.
        QTRY_VERIFY(w.window.isMinimized());
        w.window.showNormal();
        w.bar->closeButton()->click();
        QVERIFY(!w.window.isVisible());
    }

    void paintingAndLogo()
    {
        Window w;
        w.window.resize(700, 38);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QImage image = w.bar->grab().toImage();
        // For a bar 700 pixels wide, x is 700/4*3 = 525.
        const int x = w.bar->width() / 4 * 3; // between the centred logo and the right-hand button
        // The top and bottom pixel rows carry the border colour, and the middle row carries the
        // fill colour.
        QCOMPARE(image.pixelColor(x, 0), QColor(215, 215, 215));
        QCOMPARE(image.pixelColor(x, w.bar->height() - 1), QColor(215, 215, 215));
        QCOMPARE(image.pixelColor(x, w.bar->height() / 2), QColor(243, 243, 243));

        auto *logo = w.bar->findChild<TImageLabel *>();
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(Uihelper::scaledX(22), Uihelper::scaledY(22)));
        // The logo's parent also holds the title; it must span the full bar height and sit centred
        // horizontally.
        QWidget *box = logo->parentWidget();
        auto *title = box->findChild<TTextLabel *>();
        QCOMPARE(title->text(), QStringLiteral("Sonnary"));
        QCOMPARE(title->font().pixelSize(), 14);
        QCOMPARE(box->height(), w.bar->height());
        QCOMPARE(box->x(), (w.bar->width() - box->width()) / 2);

        // After the window widens to 900, the box must recentre; the comparison is polled because
        // the resize may take effect only after events are processed.
        w.window.resize(900, 38);
        QTRY_COMPARE(box->x(), (w.bar->width() - box->width()) / 2);
    }
};

QTEST_MAIN(TestMainTitlebar)
#include "tst_maintitlebar.moc"
