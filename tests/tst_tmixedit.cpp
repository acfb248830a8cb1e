/*
 * Exercises TMixEdit in its Line, Pair, Search, MultiLine and Combo variants, mostly by finding
 * the child widgets it builds and typing into them or reading their styles. Pair joins its two
 * line edits into one "first/second" text: a missing first number becomes "0", and an empty second
 * part is dropped. setText splits text the other way. Search emits textChanged and then
 * searchStarted on every keystroke and carries an icon button and a drop-down menu button. The
 * remaining tests cover the name label, validators, the combo box, long text in Line and the
 * rounded frame that Search paints.
 */
#include "testsupport.h"
#include "widgets/tcombobox.h"
#include "widgets/tlineedit.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QIntValidator>
#include <QMenu>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

class TestTMixEdit : public QObject
{
    Q_OBJECT

private:
    // The line edits in layout order (the first, then the total of a Pair).
    static QList<TLineEdit *> lineEdits(TMixEdit &edit)
    {
        // FindDirectChildrenOnly keeps line edits nested deeper, if any, out of the list.
        return edit.findChildren<TLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void pairReads_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("text");
        // When reading, a lone first number stays bare, a lone total gets "0/" in front, and two
        // empty edits read as empty.
        QTest::newRow("number only") << "3"
                                     << ""
                                     << "3";
        QTest::newRow("total only") << ""
                                    << "12"
                                    << "0/12";
        QTest::newRow("both") << "4"
                              << "12"
                              << "4/12";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }

    void pairReads()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, text);
        TMixEdit edit(TMixEdit::Pair);
        const QList<TLineEdit *> edits = lineEdits(edit);
        QCOMPARE(edits.size(), 2);
        edits.at(0)->setText(first);
        edits.at(1)->setText(second);
        QCOMPARE(edit.text(), text);
    }

    void pairWrites_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("readBack");
        // When writing, the text is split at slashes into the first and second edits, and any part
        // after the second is dropped. A missing part clears its edit, so the "old" text does not
        // stay.
        QTest::newRow("three parts") << "4/12/2"
                                     << "4"
                                     << "12"
                                     << "4/12";
        QTest::newRow("no slash") << "7"
                                  << "7"
                                  << ""
                                  << "7";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
        QTest::newRow("total only") << "/9"
                                    << ""
                                    << "9"
                                    << "0/9";
        QTest::newRow("trailing slash") << "5/"
                                        << "5"
                                        << ""
                                        << "5";
    }

    void pairWrites()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, readBack);
        TMixEdit edit(TMixEdit::Pair);
        const QList<TLineEdit *> edits = lineEdits(edit);
        // Both edits start as "old" to show that setText overwrites them even with empty parts.
        edits.at(0)->setText(QStringLiteral("old"));
        edits.at(1)->setText(QStringLiteral("old"));
        edit.setText(text);
        QCOMPARE(edits.at(0)->text(), first);
        QCOMPARE(edits.at(1)->text(), second);
        QCOMPARE(edit.text(), readBack);
    }

    void pairSignalsWholeText()
    {
        TMixEdit edit(TMixEdit::Pair);
        QSignalSpy spy(&edit, &TMixEdit::textChanged);
        QTest::keyClicks(lineEdits(edit).at(1), QStringLiteral("8"));
        // One key in the total edit gives one textChanged that carries the whole joined text, not
        // only that edit's text.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("0/8"));
        QTest::keyClicks(lineEdits(edit).at(0), QStringLiteral("2"));
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("2/8"));
        // The slash between the two edits.
        const auto labels = edit.findChildren<TTextLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](const TTextLabel *l) { return l->text() == QLatin1String("/"); }));
    }

    void searchSignalsEveryCharacter()
    {
        TMixEdit edit(TMixEdit::Search);
        TLineEdit *line = lineEdits(edit).value(0);
        QVERIFY(line);
        QStringList events;
        connect(&edit, &TMixEdit::textChanged, this, [&events](const QString &t) { events << "text:" + t; });
        connect(&edit, &TMixEdit::searchStarted, this, [&events] { events << QStringLiteral("search"); });

        QTest::keyClicks(line, QStringLiteral("ab"));
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClick(line, Qt::Key_Backspace);
        // Each character typed or erased emits textChanged with the new text and then
        // searchStarted, so erasing down to nothing still emits searchStarted.
        QCOMPARE(events, QStringList({"text:a", "search", "text:ab", "search", "text:a", "search", "text:", "search"}));
        QCOMPARE(edit.text(), QString());
    }

    void searchLayout()
    {
        TMixEdit edit(TMixEdit::Search);
        // Search has no name label, and setName leaves its name empty.
        QVERIFY(!edit.nameLabel());
        edit.setName(QStringLiteral("ignored"));
        QVERIFY(edit.name().isEmpty());
        const QList<TPushButton *> buttons = edit.findChildren<TPushButton *>();
        QCOMPARE(buttons.size(), 2);
        // The first button, the search icon, is disabled; the second is the 14x14 drop-down arrow.
        QVERIFY(!buttons.at(0)->isEnabled());
        QVERIFY(buttons.at(0)->styleSheet().contains(QStringLiteral("search-32.png")));
        QCOMPARE(buttons.at(1)->size(), QSize(Uihelper::scaledX(14), Uihelper::scaledY(14)));
        QVERIFY(buttons.at(1)->styleSheet().contains(QStringLiteral("drop-down-32.png")));
        QCOMPARE(lineEdits(edit).at(0)->styleSheet(), QStringLiteral("QLineEdit {border: none; color: #333333;}"));
    }

    void searchMenuReplacesPrevious()
    {
        TMixEdit edit(TMixEdit::Search);
        auto *first = new QMenu;
        edit.setMenu(first);
        QPointer<QMenu> firstGuard(first);
        TPushButton *dropDown = edit.findChildren<TPushButton *>().at(1);
        // setMenu hands the menu to the drop-down button and gives it a parent, and the menu keeps
        // the Popup window flag.
        QCOMPARE(dropDown->menu(), first);
        QVERIFY(first->parent());
        QVERIFY(first->windowFlags() & Qt::Popup);

        auto *second = new QMenu;
        edit.setMenu(second);
        // Setting a second menu deletes the first, which the QPointer sees as null.
        QVERIFY(firstGuard.isNull());
        QCOMPARE(dropDown->menu(), second);

        // Other variants have no arrow to open a menu.
        TMixEdit line(TMixEdit::Line);
        QMenu stray;
        // The stack menu is destroyed at the end of scope, so setMenu on a Line edit must not take
        // ownership of it.
        line.setMenu(&stray);
    }

    void searchPaintsRoundedFrame()
    {
        TMixEdit edit(TMixEdit::Search);
        edit.resize(200, 30);
        const QImage shot = edit.grab().toImage();
        // The antialiased 1-pixel border line falls half on pixel 0 and half on pixel 1.
        const auto darkest = [&shot](int x0, int y0, int dx, int dy) {
            int value = 255;
            for (int i = 0; i < 3; ++i)
                value = qMin(value, shot.pixelColor(x0 + i * dx, y0 + i * dy).red());
            return value;
        };
        // The left edge must be darker than the white fill, and no pixel there may fall below 0xD7
        // in red.
        QVERIFY(darkest(0, 15, 1, 0) < 0xF0);
        QVERIFY(darkest(0, 15, 1, 0) >= 0xD7);
        // The right edge covers x 197 to 199 of the 200-pixel width, and the top edge covers y 0
        // to 2 in the middle column.
        QVERIFY(darkest(197, 15, 1, 0) < 0xF0);
        QVERIFY(darkest(100, 0, 0, 1) < 0xF0);
        // Inside the frame the background is plain white.
        QCOMPARE(shot.pixelColor(100, 5), QColor(Qt::white));
    }

    void lineShowsStartOfLongText()
    {
        TMixEdit edit(TMixEdit::Line);
        QSignalSpy spy(&edit, &TMixEdit::textChanged);
        const QString longText(300, QLatin1Char('x'));
        edit.setText(longText);
        QCOMPARE(edit.text(), longText);
        // After setText the cursor is at 0, so a 300-character text shows from its start.
        QCOMPARE(lineEdits(edit).at(0)->cursorPosition(), 0);
        // On Line, one setText emits exactly one textChanged, carrying the full text.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), longText);
    }

    void multiLine()
    {
        TMixEdit edit(TMixEdit::MultiLine);
        auto *textEdit = edit.findChild<QTextEdit *>();
        QVERIFY(textEdit);
        QCOMPARE(textEdit->styleSheet(), QStringLiteral("QTextEdit {  border: 1px solid #D7D7D7;}"));
        QSignalSpy spy(&edit, &TMixEdit::textChanged);
        edit.setText(QStringLiteral("line one\nline two"));
        QCOMPARE(edit.text(), QStringLiteral("line one\nline two"));
        // Only the last emission is checked for the full two-line text.
        QVERIFY(spy.count() >= 1);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("line one\nline two"));
        edit.clear();
        QVERIFY(edit.text().isEmpty());
    }

    void combo()
    {
        TMixEdit edit(TMixEdit::Combo);
        auto *box = edit.findChild<TComboBox *>();
        QVERIFY(box);
        QVERIFY(box->isEditable());
        // The combo box is editable, shows five items at most and has a scaled minimum width of
        // 30.
        QCOMPARE(box->maxVisibleItems(), 5);
        QCOMPARE(box->minimumWidth(), Uihelper::scaledX(30));
        edit.addItems({QStringLiteral("Blues"), QStringLiteral("Jazz")});
        QCOMPARE(box->count(), 2);
        QSignalSpy spy(&edit, &TMixEdit::textChanged);
        edit.setText(QStringLiteral("Jazz"));
        QCOMPARE(edit.text(), QStringLiteral("Jazz"));
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Jazz"));
        edit.setText(QStringLiteral("Krautrock"));
        // Because the combo box is editable, setText accepts a text that is not in the list.
        QCOMPARE(edit.text(), QStringLiteral("Krautrock"));
        edit.clear();
        QVERIFY(edit.text().isEmpty());
        // clear() empties the text but keeps the items.
        QCOMPARE(box->count(), 2);
        edit.setFontPointSize(15);
        // setFontPointSize is passed on to the combo box.
        QCOMPARE(box->fontPointSize(), 15);
    }

    void nameLabel_data()
    {
        QTest::addColumn<TMixEdit::Type>("type");
        QTest::newRow("Line") << TMixEdit::Line;
        QTest::newRow("Pair") << TMixEdit::Pair;
        QTest::newRow("MultiLine") << TMixEdit::MultiLine;
        QTest::newRow("Combo") << TMixEdit::Combo;
    }

    void nameLabel()
    {
        QFETCH(TMixEdit::Type, type);
        TMixEdit edit(type);
        edit.setName(QStringLiteral("Artist:"));
        QCOMPARE(edit.name(), QStringLiteral("Artist:"));
        auto *label = qobject_cast<TTextLabel *>(edit.nameLabel());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Artist:"));
        // The name label is grey, right-aligned and of fixed width; its font size follows
        // setFontPointSize as a pixel size.
        QCOMPARE(label->textColor(), QColor(QStringLiteral("#AAAAAA")));
        QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        edit.setFontPointSize(10);
        QCOMPARE(label->font().pixelSize(), 10);
    }

    void validators()
    {
        QIntValidator validator(0, 99);
        TMixEdit pair(TMixEdit::Pair);
        pair.setValidator(&validator);
        // Pair gives the same validator to both of its edits.
        for (TLineEdit *line : lineEdits(pair))
            QCOMPARE(line->validator(), &validator);
        QTest::keyClicks(lineEdits(pair).at(0), QStringLiteral("1x2"));
        // The validator rejects "x", so only "1" and "2" are typed, and a lone first number reads
        // back without a slash.
        QCOMPARE(pair.text(), QStringLiteral("12"));

        TMixEdit multi(TMixEdit::MultiLine);
        multi.setValidator(&validator);
        multi.setText(QStringLiteral("free text"));
        // MultiLine does not apply the validator, so letters pass.
        QCOMPARE(multi.text(), QStringLiteral("free text"));
    }
};

QTEST_MAIN(TestTMixEdit)
#include "tst_tmixedit.moc"
