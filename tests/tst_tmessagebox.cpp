/*
 * Drives TMessageBox through its static warn() and information() calls and through direct
 * construction. warn() and information() block in a modal loop, so each such test first queues a
 * zero-delay timer. That timer runs inside the dialog's loop, finds the visible box among the
 * top-level widgets, checks it, and then clicks or presses a key to end the loop. Buttons are
 * found by an integer "id" property: 0 is the close button, and the text buttons take 1, 2 and so
 * on in the order given. Other tests check the fixed, screen-scaled geometry of each type, how the
 * box grows for long messages, and that progress setters change nothing on other types.
 */
#include "testsupport.h"
#include "widgets/timagelabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

namespace {
// The message box that warn() or information() has open, or null.
TMessageBox *openBox()
{
    // Only a visible TMessageBox counts, so hidden boxes among the top-level widgets are skipped.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *box = qobject_cast<TMessageBox *>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TPushButton *buttonWithId(TMessageBox *box, int id)
{
    const auto buttons = box->findChildren<TPushButton *>();
    for (TPushButton *button : buttons) {
        // toInt() gives 0 for a button without an "id" property, so such a button would also match
        // id 0.
        if (button->property("id").toInt() == id)
            return button;
    }
    return nullptr;
}

bool hasLabelWithText(TMessageBox *box, const QString &text)
{
    const auto labels = box->findChildren<TTextLabel *>();
    // Every TTextLabel descendant is searched, so the title and the message both count.
    return std::any_of(labels.cbegin(), labels.cend(), [&text](const TTextLabel *l) { return l->text() == text; });
}
} // namespace

class TestTMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void warnReturnsPressedId_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("expected");
        // press is the id of the button to click, or -1 for Escape and -2 for Return. expected is
        // what warn() must return: Escape gives 0 like the close button, and Return gives 2, the
        // id of "Yes".
        QTest::newRow("Yes") << 2 << 2;
        QTest::newRow("No") << 1 << 1;
        QTest::newRow("close button") << 0 << 0;
        QTest::newRow("Escape") << -1 << 0;
        QTest::newRow("Enter takes the default") << -2 << 2;
    }

    void warnReturnsPressedId()
    {
        QFETCH(int, press);
        QFETCH(int, expected);
        QPointer<TMessageBox> seen;
        bool checked = false;
        // The timer fires only once warn()'s modal loop is handling events, which is the first
        // point at which the box exists and can be clicked.
        QTimer::singleShot(0, this, [&] {
            TMessageBox *box = openBox();
            // A failing QVERIFY here leaves only the lambda, so checked stays false and the check
            // after warn() fails as well.
            QVERIFY(box);
            seen = box;
            QCOMPARE(box->type(), TMessageBox::Warning);
            QVERIFY(box->isModal());
            QVERIFY(hasLabelWithText(box, QStringLiteral("Information")));
            QVERIFY(hasLabelWithText(box, QStringLiteral("Remove the file?")));
            QCOMPARE(buttonWithId(box, 1)->text(), QStringLiteral("No"));
            QCOMPARE(buttonWithId(box, 2)->text(), QStringLiteral("Yes"));
            checked = true;
            if (press == -1)
                QTest::keyClick(box, Qt::Key_Escape);
            else if (press == -2)
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::mouseClick(buttonWithId(box, press), Qt::LeftButton);
        });
        // This call blocks until the timer's click or key press ends the dialog.
        const int result = TMessageBox::warn(QStringLiteral("Information"), QStringLiteral("Remove the file?"),
                                             {QStringLiteral("No"), QStringLiteral("Yes")});
        QVERIFY(checked);
        QCOMPARE(result, expected);
        // The box deleted itself when exec() returned.
        QVERIFY(seen.isNull());
    }

    void informationWithoutButtons()
    {
        TMessageBox::DialogType type = TMessageBox::Plain;
        // Starting at -1 makes a callback that never ran show up as a mismatch against 0.
        int textButtons = -1;
        QTimer::singleShot(0, this, [&] {
            TMessageBox *box = openBox();
            QVERIFY(box);
            type = box->type();
            textButtons = 0;
            for (TPushButton *button : box->findChildren<TPushButton *>())
                textButtons += button->property("id").toInt() > 0 ? 1 : 0;
            QTest::mouseClick(buttonWithId(box, 0), Qt::LeftButton);
        });
        // With no text buttons, the close button is the only way out, and it returns 0.
        QCOMPARE(TMessageBox::information(QStringLiteral("Done"), QStringLiteral("Saved."), {}), 0);
        QCOMPARE(type, TMessageBox::Information);
        QCOMPARE(textButtons, 0);
    }

    void layouts_data()
    {
        QTest::addColumn<TMessageBox::DialogType>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("progress");
        QTest::newRow("Plain") << TMessageBox::Plain << QString() << false;
        QTest::newRow("Warning") << TMessageBox::Warning << ":/resources/images/info.png" << false;
        QTest::newRow("Progress") << TMessageBox::Progress << QString() << true;
        QTest::newRow("Information") << TMessageBox::Information << ":/resources/images/success-icon.png" << false;
        // 9 is not one of the enumerators; such a box shows neither an icon nor a progress bar,
        // the same as Plain.
        QTest::newRow("unknown") << static_cast<TMessageBox::DialogType>(9) << QString() << false;
    }

    void layouts()
    {
        QFETCH(TMessageBox::DialogType, type);
        QFETCH(QString, icon);
        QFETCH(bool, progress);
        TMessageBox box(type);
        // Every type gets the same 560x180 design size, scaled for the screen and fixed by equal
        // minimum and maximum sizes.
        QCOMPARE(box.size(), QSize(Uihelper::scaledX(560), Uihelper::scaledY(180)));
        QCOMPARE(box.minimumSize(), box.maximumSize());

        auto *iconLabel = box.centralWidget()->findChild<TImageLabel *>();
        // An icon label exists exactly when the row names an icon resource.
        QCOMPARE(iconLabel != nullptr, !icon.isEmpty());
        if (iconLabel) {
            QCOMPARE(iconLabel->geometry(),
                     QRect(Uihelper::scaledX(70), Uihelper::scaledY(30), Uihelper::scaledX(60), Uihelper::scaledY(60)));
            // The expected image is converted to the pixmap's own format so that pixels are
            // compared, not formats.
            QCOMPARE(iconLabel->pixmap().toImage(),
                     QImage(icon).convertToFormat(iconLabel->pixmap().toImage().format()));
        }

        auto *bar = box.centralWidget()->findChild<QProgressBar *>();
        QCOMPARE(bar != nullptr, progress);
        box.setMessage(QStringLiteral("Adding Files..."));
        QVERIFY(hasLabelWithText(&box, QStringLiteral("Adding Files...")));
        const auto labels = box.centralWidget()->findChildren<TTextLabel *>();
        // A progress box has a second label, the counter; every other type has only the message
        // label.
        QCOMPARE(labels.size(), progress ? 2 : 1);
        QVERIFY(labels.at(0)->wordWrap());
        if (progress) {
            // The counter's column holds "20000/20000" in the program's font.
            QCOMPARE(labels.at(0)->geometry(), QRect(Uihelper::scaledX(30), Uihelper::scaledY(25),
                                                     Uihelper::scaledX(400), Uihelper::scaledY(30)));
            QCOMPARE(labels.at(1)->geometry(), QRect(Uihelper::scaledX(440), Uihelper::scaledY(25),
                                                     Uihelper::scaledX(90), Uihelper::scaledY(30)));
            QCOMPARE(labels.at(1)->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            // The bar's height is a literal 8 pixels, while the other values are scaled.
            QCOMPARE(bar->geometry(), QRect(Uihelper::scaledX(30), Uihelper::scaledY(60), Uihelper::scaledX(500), 8));
            QVERIFY(!bar->isTextVisible());
            QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar {   background-color: #D3D3D3;   border-radius: "
                                                       "4px;}QProgressBar::chunk {   background-color: #32A770;}"));
        } else {
            // Without a counter, the message starts at x 140, right of the icon area that spans x
            // 70 to 130.
            QCOMPARE(labels.at(0)->geometry(), QRect(Uihelper::scaledX(140), Uihelper::scaledY(35),
                                                     Uihelper::scaledX(350), Uihelper::scaledY(50)));
        }
    }

    // A message longer than the designed lines makes the box taller, so that none of it is cut;
    // a short one brings the design size back.
    void growsToItsMessage_data()
    {
        QTest::addColumn<TMessageBox::DialogType>("type");
        QTest::newRow("Warning") << TMessageBox::Warning;
        QTest::newRow("Progress") << TMessageBox::Progress;
    }

    void growsToItsMessage()
    {
        QFETCH(TMessageBox::DialogType, type);
        TMessageBox box(type);
        auto *message = box.centralWidget()->findChildren<TTextLabel *>().at(0);
        const QRect designed = message->geometry();
        const QSize designSize = box.size();
        // Five copies of the sentence must need more height than the designed label gives, which
        // the next check requires.
        box.setMessage(QStringLiteral("A file changed on disk after it was read and was not saved. ").repeated(5));
        const int needed = message->heightForWidth(designed.width());
        QVERIFY(needed > designed.height());
        // Only the bottom edge moves: the label keeps its top-left corner and width and grows by
        // needed minus the design height, and the box grows by the same amount.
        QCOMPARE(message->geometry(), designed.adjusted(0, 0, 0, needed - designed.height()));
        QCOMPARE(box.size(), designSize + QSize(0, needed - designed.height()));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        if (auto *bar = box.findChild<QProgressBar *>())
            QCOMPARE(bar->y(), Uihelper::scaledY(60) + needed - designed.height());

        // A question's box fits each message; a progress box, which names one file after
        // another, keeps the height it grew to instead of jumping.
        const QSize grown = box.size();
        box.setMessage(QStringLiteral("Adding Files..."));
        if (type == TMessageBox::Progress) {
            // The progress box keeps its grown height.
            QCOMPARE(box.size(), grown);
        } else {
            QCOMPARE(message->geometry(), designed);
            QCOMPARE(box.size(), designSize);
        }
    }

    void progressSetters()
    {
        TMessageBox box(TMessageBox::Progress);
        // The range, value and counter text each go straight to the bar and the counter label.
        box.setProgressRange(0, 40);
        box.setProgressValue(13);
        box.setProgressText(QStringLiteral("13/40"));
        auto *bar = box.findChild<QProgressBar *>();
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 40);
        QCOMPARE(bar->value(), 13);
        QVERIFY(hasLabelWithText(&box, QStringLiteral("13/40")));
    }

    void progressSettersIgnoredOnOtherTypes()
    {
        TMessageBox box(TMessageBox::Warning);
        box.setMessage(QStringLiteral("Careful"));
        // Counting every QObject child before and after shows that the setters add no bar or label
        // to a Warning box.
        const int childrenBefore = box.findChildren<QObject *>().size();
        box.setProgressRange(0, 10);
        box.setProgressValue(5);
        box.setProgressText(QStringLiteral("5/10"));
        QVERIFY(!box.findChild<QProgressBar *>());
        QVERIFY(!hasLabelWithText(&box, QStringLiteral("5/10")));
        QVERIFY(hasLabelWithText(&box, QStringLiteral("Careful")));
        QCOMPARE(box.findChildren<QObject *>().size(), childrenBefore);
    }

    void modelessProgressClosesItself()
    {
        QPointer<TMessageBox> box = new TMessageBox(TMessageBox::Progress);
        // With auto-delete on, close() deletes the box, and the QPointer becomes null when that
        // happens. QTRY_VERIFY keeps processing events while it waits, so a deletion that comes
        // later from the event loop is still seen.
        box->setAutoDeleteOnClose(true);
        box->setTitle(QStringLiteral("Adding Files..."));
        // An empty button list leaves the progress box with no text buttons.
        box->setButtons({});
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        box->setProgressRange(0, 2);
        box->setProgressValue(2);
        box->close();
        QTRY_VERIFY(box.isNull());
    }
};

QTEST_MAIN(TestTMessageBox)
#include "tst_tmessagebox.moc"
