#include "testsupport.h"
#include "widgets/tbasedialog.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

// Keeps the dialog open on button 1 and records the ids it saw.
class ValidatingDialog : public TBaseDialog
{
public:
    QList<int> seen;
    void handleButtonClicked(int id) override
    {
        seen << id;
        if (id != 1)
            TBaseDialog::handleButtonClicked(id);
    }
};

class TestTBaseDialog : public QObject
{
    Q_OBJECT

private:
    static QList<TPushButton *> textButtons(TBaseDialog &dialog)
    {
        QList<TPushButton *> result;
        const auto all = dialog.findChildren<TPushButton *>();
        for (TPushButton *button : all) {
            if (button->property("id").toInt() > 0)
                result << button;
        }
        std::sort(result.begin(), result.end(),
                  [](TPushButton *a, TPushButton *b) { return a->property("id").toInt() < b->property("id").toInt(); });
        return result;
    }

    static TPushButton *closeButton(TBaseDialog &dialog)
    {
        const auto all = dialog.findChildren<TPushButton *>();
        for (TPushButton *button : all) {
            if (button->property("id").isValid() && button->property("id").toInt() == 0)
                return button;
        }
        return nullptr;
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void frame()
    {
        TBaseDialog dialog;
        QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(dialog.styleSheet(), QStringLiteral("QDialog {   background-color: #FFFFFF;   border: 1px solid "
                                                     "#AAAAAA;   border-radius: 8px;}"));
        TPushButton *close = closeButton(dialog);
        QVERIFY(close);
        QCOMPARE(close->size(), QSize(Uihelper::scaledX(20), Uihelper::scaledX(20)));
        QVERIFY(close->styleSheet().contains(QStringLiteral("close_1.png")));
        QVERIFY(close->styleSheet().contains(QStringLiteral("rgb(220, 220, 220)")));
        QVERIFY(dialog.centralWidget());
        QCOMPARE(dialog.centralWidget()->parentWidget(), &dialog);
        QCOMPARE(dialog.mainLayout()->contentsMargins(), QMargins(0, 0, 0, Uihelper::scaledY(25)));
        QVERIFY(textButtons(dialog).isEmpty());
    }

    void buttonsGetIdsAndLastIsPrimary()
    {
        TBaseDialog dialog;
        dialog.setButtons({QStringLiteral("Cancel"), QStringLiteral("Later"), QStringLiteral("OK")});
        QCOMPARE(dialog.buttonTexts(), QStringList({"Cancel", "Later", "OK"}));
        const QList<TPushButton *> buttons = textButtons(dialog);
        QCOMPARE(buttons.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(buttons.at(i)->property("id").toInt(), i + 1);
            QCOMPARE(buttons.at(i)->text(), dialog.buttonTexts().at(i));
            QCOMPARE(buttons.at(i)->height(), Uihelper::scaledY(26));
            QCOMPARE(buttons.at(i)->minimumWidth(), Uihelper::scaledX(110));
        }
        QCOMPARE(buttons.at(2)->buttonStyle(), TPushButton::Primary);
        QVERIFY(buttons.at(2)->isDefault());
        QCOMPARE(buttons.at(0)->buttonStyle(), TPushButton::Normal);
        QVERIFY(!buttons.at(0)->isDefault());

        // A second call replaces the row; ids start at 1 again.
        dialog.setButtons({QStringLiteral("Close")});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<TPushButton *> replaced = textButtons(dialog);
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced.at(0)->text(), QStringLiteral("Close"));
        QCOMPARE(replaced.at(0)->property("id").toInt(), 1);
        QVERIFY(replaced.at(0)->isDefault());
        QCOMPARE(dialog.findChildren<TPushButton *>().size(), 2);
    }

    void defaultButtonId_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("primaryIndex");
        QTest::newRow("first") << 1 << 0;
        QTest::newRow("second") << 2 << 1;
        QTest::newRow("none") << 0 << -1;
        QTest::newRow("beyond") << 3 << -1;
    }

    void defaultButtonId()
    {
        QFETCH(int, id);
        QFETCH(int, primaryIndex);
        TBaseDialog dialog;
        dialog.setButtons({QStringLiteral("No"), QStringLiteral("Yes")});
        dialog.setDefaultButtonId(id);
        const QList<TPushButton *> buttons = textButtons(dialog);
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons.at(i)->buttonStyle(), i == primaryIndex ? TPushButton::Primary : TPushButton::Normal);
            QCOMPARE(buttons.at(i)->isDefault(), i == primaryIndex);
        }
        QCOMPARE(closeButton(dialog)->buttonStyle(), TPushButton::Normal);
        QVERIFY(closeButton(dialog)->styleSheet().contains(QStringLiteral("close_1.png")));
    }

    void execReturnsPressedId_data()
    {
        QTest::addColumn<int>("press");
        QTest::newRow("close button") << 0;
        QTest::newRow("first") << 1;
        QTest::newRow("second") << 2;
        QTest::newRow("escape") << -1;
    }

    void execReturnsPressedId()
    {
        QFETCH(int, press);
        TBaseDialog dialog;
        dialog.setButtons({QStringLiteral("No"), QStringLiteral("Yes")});
        QSignalSpy clicked(&dialog, &TBaseDialog::clicked);
        QTimer::singleShot(0, &dialog, [&dialog, press, this] {
            if (press < 0) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            TPushButton *button = press == 0 ? closeButton(dialog) : textButtons(dialog).at(press - 1);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        const int result = dialog.exec();
        QCOMPARE(result, press < 0 ? 0 : press);
        QCOMPARE(clicked.count(), press < 0 ? 0 : 1);
        if (press >= 0)
            QCOMPARE(clicked.at(0).at(0).toInt(), press);
    }

    void subclassDecidesWhenToClose()
    {
        ValidatingDialog dialog;
        dialog.setButtons({QStringLiteral("Check"), QStringLiteral("Done")});
        QTimer::singleShot(0, &dialog, [&dialog, this] {
            QTest::mouseClick(textButtons(dialog).at(0), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QTest::mouseClick(textButtons(dialog).at(1), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), 2);
        QCOMPARE(dialog.seen, QList<int>({1, 2}));
    }

    void buttonsRebuiltFromTheirOwnClick()
    {
        // A dialog that swaps its buttons when one of them is pressed (find, then remove).
        TBaseDialog dialog;
        dialog.setButtons({QStringLiteral("Find")});
        connect(&dialog, &TBaseDialog::clicked, &dialog, [&dialog](int id) {
            if (id == 1)
                dialog.setButtons({QStringLiteral("Back"), QStringLiteral("Remove")});
        });
        QTimer::singleShot(0, &dialog,
                           [&dialog, this] { QTest::mouseClick(textButtons(dialog).at(0), Qt::LeftButton); });
        QCOMPARE(dialog.exec(), 1);
        // The retired buttons go once control is back in an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(textButtons(dialog).size(), 2);
        QCOMPARE(textButtons(dialog).at(1)->text(), QStringLiteral("Remove"));
    }

    void emptyButtonListLeavesCloseButton()
    {
        TBaseDialog dialog;
        dialog.setButtons({});
        QVERIFY(textButtons(dialog).isEmpty());
        QTimer::singleShot(0, &dialog, [&dialog, this] { QTest::mouseClick(closeButton(dialog), Qt::LeftButton); });
        QCOMPARE(dialog.exec(), 0);
    }

    void autoDelete()
    {
        QPointer<TBaseDialog> dialog = new TBaseDialog;
        dialog->setAutoDeleteOnClose(true);
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        dialog->setAutoDeleteOnClose(false);
        QVERIFY(!dialog->testAttribute(Qt::WA_DeleteOnClose));
        dialog->setAutoDeleteOnClose(true);
        dialog->setButtons({QStringLiteral("OK")});
        QTimer::singleShot(0, dialog, [dialog] { dialog->done(1); });
        QCOMPARE(dialog->exec(), 1);
        QVERIFY(dialog.isNull());
    }

    void titleCentred()
    {
        TBaseDialog dialog;
        dialog.resize(400, 200);
        dialog.setTitle(QStringLiteral("Preferences"));
        auto *title = dialog.findChild<TTextLabel *>();
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Preferences"));
        QCOMPARE(title->alignment(), Qt::AlignCenter);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(title->pos(), QPoint((400 - title->width()) / 2, Uihelper::scaledY(3)));
        dialog.resize(600, 200);
        QTRY_COMPARE(title->x(), (600 - title->width()) / 2);
    }

    void dragsWithLeftButtonOnly_data()
    {
        QTest::addColumn<int>("buttonValue");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
    }

    void dragsWithLeftButtonOnly()
    {
        QFETCH(int, buttonValue);
        const auto button = static_cast<Qt::MouseButton>(buttonValue);
        QFETCH(bool, moves);
        TBaseDialog dialog;
        dialog.resize(300, 200);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const QPoint grip(150, 150);

        QMouseEvent press(QEvent::MouseButtonPress, grip, dialog.mapToGlobal(grip), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
        const QPoint to = grip + QPoint(40, 25);
        QMouseEvent move(QEvent::MouseMove, to, dialog.mapToGlobal(grip) + QPoint(40, 25), Qt::NoButton, button,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, dialog.mapToGlobal(grip) + QPoint(40, 25), button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &release);
        QCOMPARE(dialog.pos(), moves ? start + QPoint(40, 25) : start);

        // After the release further moves do nothing.
        const QPoint after = dialog.pos();
        QMouseEvent stray(QEvent::MouseMove, to, dialog.mapToGlobal(to) + QPoint(30, 30), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &stray);
        QCOMPARE(dialog.pos(), after);
    }

    void centredOnMainWindow()
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("MainWindow"));
        window.setGeometry(200, 150, 988, 598);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        TBaseDialog dialog;
        dialog.resize(400, 201);
        dialog.show();
        QCOMPARE(dialog.pos(), window.mapToGlobal(QPoint((988 - 400) / 2, (598 - 201) / 2)));
        dialog.hide();

        // With a parent the position is left alone.
        QWidget parent;
        TBaseDialog child(&parent);
        QVERIFY(child.isWindow());
        child.move(10, 20);
        child.show();
        QCOMPARE(child.pos(), QPoint(10, 20));
    }

    void keepsPositionWithoutMainWindow()
    {
        TBaseDialog dialog;
        dialog.move(33, 44);
        dialog.show();
        QCOMPARE(dialog.pos(), QPoint(33, 44));
    }
};

QTEST_MAIN(TestTBaseDialog)
#include "tst_tbasedialog.moc"
