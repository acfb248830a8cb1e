/*
 * Qt Test suite that drives a tag file area toolbar through real clicks and key presses and checks
 * the signals it emits. Before each test a new toolbar is created and shown, and after each test
 * it is deleted. Tests reach the toolbar's parts by child lookup: the button mix, the search
 * field, its inner line edit and its scope menu. QSignalSpy records requested, which carries a
 * command string, and searchStarted, which carries a text and a column. Choosing a scope sets the
 * column: 1 to 4 for the named scopes and -1 for All.
 */
#include "shortcutkeyscheck.h"
#include "testsupport.h"
#include "ui/buttonmix.h"
#include "ui/tagfileareatoolbar.h"
#include "viewtestsupport.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/uihelper.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The picture button whose style sheet names the picture.
TPushButton *pictureButton(QWidget *parent, const QString &picture)
{
    // Matches on a substring of each button's style sheet and returns the first button that
    // matches, or nullptr if none does. This is how buttons that show only a picture are found.
    const auto buttons = parent->findChildren<TPushButton *>();
    for (TPushButton *button : buttons) {
        if (button->styleSheet().contains(QStringLiteral("url(:/resources/images/%1)").arg(picture)))
            return button;
    }
    return nullptr;
}

// Needs an exact text match and returns the first matching action, or nullptr.
QAction *actionWithText(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestTagFileAreaToolbar : public QObject
{
    Q_OBJECT

private:
    TagFileAreaToolbar *m_toolbar = nullptr;

    // Each lookup returns the first child of that type found under the toolbar. The search line
    // and scope menu are looked up under the search field.
    ButtonMix *buttonMix() const { return m_toolbar->findChild<ButtonMix *>(); }
    TMixEdit *searchEdit() const { return m_toolbar->findChild<TMixEdit *>(); }
    QLineEdit *searchLine() const { return searchEdit()->findChild<QLineEdit *>(); }
    QMenu *scopeMenu() const { return searchEdit()->findChild<QMenu *>(); }

    // Chooses a scope entry through the menu the search field's arrow opens.
    void chooseScope(const QString &text)
    {
        // When QVERIFY fails it records the failure and returns from this helper only. The calling
        // test then goes on.
        QAction *action = actionWithText(scopeMenu(), text);
        QVERIFY(action);
        // trigger() fires the entry as if it were chosen, without the menu having to be open.
        action->trigger();
    }

    // Turns each recorded searchStarted call into a (text, column) pair, keeping emission order.
    static QList<QPair<QString, int>> searches(const QSignalSpy &spy)
    {
        QList<QPair<QString, int>> out;
        for (const QList<QVariant> &args : spy)
            out.append({args.at(0).toString(), args.at(1).toInt()});
        return out;
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void init()
    {
        m_toolbar = new TagFileAreaToolbar;
        // Tests click and type into the toolbar, so init fails unless the toolbar is shown and
        // exposed.
        QVERIFY(viewtestsupport::showExposed(m_toolbar, 700, 60));
    }

    // Deleting the toolbar after every test means no scope or text carries over into the next
    // test.
    void cleanup() { delete m_toolbar; }

    void construction()
    {
        QCOMPARE(m_toolbar->focusPolicy(), Qt::ClickFocus);
        // -1 is the column used while the scope is All.
        QCOMPARE(m_toolbar->filterColumn(), -1);
        ButtonMix *mix = buttonMix();
        QVERIFY(mix);
        QCOMPARE(mix->saveAllButton()->text(), QStringLiteral("Save All"));
        QCOMPARE(mix->undoAllButton()->text(), QStringLiteral("Undo All"));
        QCOMPARE(mix->duplicateButton()->text(), QStringLiteral("Duplicate"));
        QCOMPARE(mix->moreButton()->text(), QStringLiteral("More"));
        // InstantPopup makes a single click on More open its menu.
        QCOMPARE(mix->moreButton()->popupMode(), QToolButton::InstantPopup);
        QStringList moreTexts;
        for (const QAction *action : mix->moreMenu()->actions())
            moreTexts << action->text();
        // The order of the entries is part of the check.
        QCOMPARE(moreTexts, (QStringList{"File Named by Tags", "Clear All Tags", "Manage by Tags"}));

        QCOMPARE(searchEdit()->type(), TMixEdit::Search);
        QStringList scopeTexts;
        for (const QAction *action : scopeMenu()->actions())
            scopeTexts << action->text();
        QCOMPARE(scopeTexts, (QStringList{"All", "File Name", "Title", "Artist", "Album"}));
        // Only "All" carries the check mark at the start.
        QVERIFY(!actionWithText(scopeMenu(), QStringLiteral("All"))->icon().isNull());
        for (const char *text : {"File Name", "Title", "Artist", "Album"})
            QVERIFY(actionWithText(scopeMenu(), QString::fromLatin1(text))->icon().isNull());
    }

    void buttonsSendCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::newRow("add") << "add.png"
                             << "Add";
        QTest::newRow("remove") << "delete.png"
                                << "Remove";
        QTest::newRow("save all") << "Save All"
                                  << "SaveAll";
        QTest::newRow("undo all") << "Undo All"
                                  << "UndoAll";
        QTest::newRow("duplicate") << "Duplicate"
                                   << "Duplicate";
    }

    void buttonsSendCommands()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        // The add and remove rows are found by picture. The other rows fall back to matching
        // button text inside the button mix, and the last button with that text wins.
        QPushButton *target = pictureButton(m_toolbar, button);
        if (!target) {
            const auto buttons = buttonMix()->findChildren<TPushButton *>();
            for (TPushButton *candidate : buttons) {
                if (candidate->text() == button)
                    target = candidate;
            }
        }
        QVERIFY(target);
        QSignalSpy spy(m_toolbar, &TagFileAreaToolbar::requested);
        QSignalSpy searchSpy(m_toolbar, &TagFileAreaToolbar::searchStarted);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), command);
        // A button click must not also start a search.
        QCOMPARE(searchSpy.count(), 0);
    }

    // One click on "More" opens its menu at once; choosing an entry sends its command once.
    void moreMenuEntriesSendCommands_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("command");
        QTest::newRow("named by tags") << "File Named by Tags"
                                       << "NamedByTags";
        QTest::newRow("clear all tags") << "Clear All Tags"
                                        << "ClearAllTags";
        QTest::newRow("manage by tags") << "Manage by Tags"
                                        << "ManageTags";
    }

    void moreMenuEntriesSendCommands()
    {
        QFETCH(QString, entry);
        QFETCH(QString, command);
        QSignalSpy spy(m_toolbar, &TagFileAreaToolbar::requested);
        bool menuWasOpen = false;
        // The popup menu stays open inside the mouse click below, so this zero-delay timer runs
        // while it is shown. It clicks the entry at the centre of its geometry, and it closes the
        // menu if it is still visible so that the click can return.
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuWasOpen = menu == buttonMix()->moreMenu();
            QAction *action = actionWithText(menu, entry);
            if (action)
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            if (menu->isVisible())
                menu->close();
        });
        QTest::mouseClick(buttonMix()->moreButton(), Qt::LeftButton);
        // menuWasOpen proves that the popup which opened was the More menu and not some other
        // popup.
        QTRY_VERIFY(menuWasOpen);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), command);
        // Waiting briefly and counting again checks that the entry's command was sent only once.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 1);
    }

    void typingSearchesWithTrimmedText()
    {
        QSignalSpy spy(m_toolbar, &TagFileAreaToolbar::searchStarted);
        QTest::keyClicks(searchLine(), QStringLiteral("ab"));
        // Each keystroke emits the text so far, with column -1 under the All scope.
        QCOMPARE(searches(spy), (QList<QPair<QString, int>>{{"a", -1}, {"ab", -1}}));
        spy.clear();
        searchLine()->clear();
        // Clearing the field still emits one search, with empty text.
        QCOMPARE(searches(spy), (QList<QPair<QString, int>>{{"", -1}}));
        spy.clear();
        QTest::keyClicks(searchLine(), QStringLiteral("  x y "));
        // "  x y " has six characters, so there are six emissions. The last one carries the
        // trimmed text "x y".
        QCOMPARE(spy.count(), 6);
        QCOMPARE(searches(spy).last(), (QPair<QString, int>{"x y", -1}));
    }

    void scopeDecidesTheColumn_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("column");
        QTest::newRow("File Name") << "File Name" << 1;
        QTest::newRow("Title") << "Title" << 2;
        QTest::newRow("Artist") << "Artist" << 3;
        QTest::newRow("Album") << "Album" << 4;
    }

    void scopeDecidesTheColumn()
    {
        QFETCH(QString, scope);
        QFETCH(int, column);
        QSignalSpy spy(m_toolbar, &TagFileAreaToolbar::searchStarted);
        chooseScope(scope);
        // Choosing a scope starts no search; the next change of the text uses it.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(m_toolbar->filterColumn(), column);
        // A lone space trims to empty text, so the emission isolates the column. For File Name the
        // recorded pair is ("", 1).
        QTest::keyClicks(searchLine(), QStringLiteral(" "));
        QCOMPARE(searches(spy), (QList<QPair<QString, int>>{{"", column}}));

        // The check mark moved to the chosen entry and only that one.
        for (QAction *action : scopeMenu()->actions())
            QCOMPARE(!action->icon().isNull(), action->text() == scope);

        // Going back to All resets the column to -1 and moves the check mark back to All.
        chooseScope(QStringLiteral("All"));
        QCOMPARE(m_toolbar->filterColumn(), -1);
        QVERIFY(actionWithText(scopeMenu(), scope)->icon().isNull());
        QVERIFY(!actionWithText(scopeMenu(), QStringLiteral("All"))->icon().isNull());
    }

    void keysGoToTheEventBus()
    {
        verifyShortcutKeys(m_toolbar);
    }
};

// QTEST_MAIN builds the application and runs each private slot. The Q_OBJECT class is defined in
// this .cpp file, so its moc output must be included here.
QTEST_MAIN(TestTagFileAreaToolbar)
#include "tst_tagfileareatoolbar.moc"
