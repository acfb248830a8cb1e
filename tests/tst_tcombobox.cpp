#include "testsupport.h"
#include "widgets/tcombobox.h"
#include "widgets/uihelper.h"

#include <QListView>
#include <QtTest>

class TestTComboBox : public QObject
{
    Q_OBJECT

private:
    static QString expectedSheet(int pointSize)
    {
        return QStringLiteral(
                   "QComboBox{border:1px solid #D7D7D7;}QComboBox:editable {    background: white;    font-size: "
                   "%1px;}QComboBox::down-arrow{image:url(:/resources/images/drop-down-16.png);}QComboBox::drop-down{  "
                   "  width: 18px;    subcontrol-origin: padding;    subcontrol-position: top right;    "
                   "border-left-width: 1px;    border-left-color: transparent;}QComboBox QAbstractItemView {outline: "
                   "0px;}QComboBox QAbstractItemView::item{height:%2px;}QComboBox QAbstractItemView::item:!selected{"
                   "color: #000000;}QComboBox QAbstractItemView::item:selected:active{background-color: #F9F9F9;}"
                   "QComboBox QAbstractItemView::item:selected{color: #000000;}")
            .arg(pointSize)
            .arg(Uihelper::scaledY(25));
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void construction()
    {
        TComboBox box;
        QCOMPARE(box.fontPointSize(), 12);
        QCOMPARE(box.styleSheet(), expectedSheet(12));
        // The item height rule only reaches a list view popup.
        QVERIFY(qobject_cast<QListView *>(box.view()));
    }

    void fontSize()
    {
        TComboBox box;
        box.setFontPointSize(14);
        QCOMPARE(box.fontPointSize(), 14);
        QCOMPARE(box.styleSheet(), expectedSheet(14));
        box.setStyleSheet(QString());
        // An unchanged size does not rebuild the sheet.
        box.setFontPointSize(14);
        QCOMPARE(box.styleSheet(), QString());
    }
};

QTEST_MAIN(TestTComboBox)
#include "tst_tcombobox.moc"
