/*
 * Checks how TTableViewItemDelegate paints. In column 0, an integer decoration of 0, 1 or 2 draws
 * a status picture centred in the cell. Other values and other columns draw nothing, no focus
 * frame is drawn, and hover appearance follows the row set by onHoverChaned instead of the
 * option's state. paintCell renders one cell into a white image with a standalone delegate.
 * expectedIcon builds what that image should look like from the resource picture, so the two are
 * compared pixel for pixel.
 */
#include "testsupport.h"
#include "widgets/ttableviewitemdelegate.h"
#include "widgets/uihelper.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class TestTTableViewItemDelegate : public QObject
{
    Q_OBJECT

private:
    // Paints cell (row, column) of a one-column-wide 2x2 model into a white 60x40 image.
    static QImage paintCell(const QVariant &decoration, int row = 0, int column = 0,
                            QStyle::State extraState = QStyle::State_None, int hoveredRow = -1)
    {
        // 2x2 so both the row and the column can vary, with only the painted cell carrying the
        // decoration.
        QStandardItemModel model(2, 2);
        model.setData(model.index(row, column), decoration, Qt::DecorationRole);
        TTableViewItemDelegate delegate;
        // Sets the hovered row before painting, where -1 means none.
        delegate.onHoverChaned(hoveredRow);
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 40);
        option.state = QStyle::State_Enabled | extraState;
        // A white palette keeps the cell background the same as the image fill, so only the icon
        // differs.
        option.palette = QPalette(Qt::white);
        delegate.paint(&painter, option, model.index(row, column));
        painter.end();
        return image;
    }

    // The status picture as the delegate shows it, centred in a 60x40 white cell.
    static QImage expectedIcon(const QString &path)
    {
        // The picture is scaled to 20x20 design pixels adjusted for dpi. At rate 1 it is drawn at
        // ((60 - 20) / 2, (40 - 20) / 2) = (20, 10).
        const QSize size(Uihelper::scaledX(20), Uihelper::scaledY(20));
        const QImage icon = QImage(path).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawImage((60 - size.width()) / 2, (40 - size.height()) / 2, icon);
        return image;
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void statusIcons_data()
    {
        QTest::addColumn<QVariant>("decoration");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0 question") << QVariant(0) << ":/resources/images/question_32.png";
        QTest::newRow("1 tick") << QVariant(1) << ":/resources/images/yes_32.png";
        QTest::newRow("2 cross") << QVariant(2) << ":/resources/images/wrong_32.png";
    }

    void statusIcons()
    {
        QFETCH(QVariant, decoration);
        QFETCH(QString, icon);
        const QImage painted = paintCell(decoration);
        const QImage expected = expectedIcon(icon);
        // Only the 20x20 centre is compared, the area the icon covers at rate 1.
        const QRect centre(20, 10, 20, 20);
        QCOMPARE(painted.copy(centre), expected.copy(centre));
    }

    void noIconForOtherValues_data()
    {
        QTest::addColumn<QVariant>("decoration");
        QTest::addColumn<int>("column");
        QTest::newRow("3") << QVariant(3) << 0;
        QTest::newRow("-1") << QVariant(-1) << 0;
        QTest::newRow("text") << QVariant(QStringLiteral("tick")) << 0;
        QTest::newRow("unset") << QVariant() << 0;
        // A valid status value outside column 0 must still draw nothing.
        QTest::newRow("1 outside column 0") << QVariant(1) << 1;
    }

    void noIconForOtherValues()
    {
        QFETCH(QVariant, decoration);
        QFETCH(int, column);
        const QImage painted = paintCell(decoration, 0, column);
        const QRect centre(20, 10, 20, 20);
        QImage white(centre.size(), painted.format());
        white.fill(Qt::white);
        QCOMPARE(painted.copy(centre), white);
    }

    // Painting with State_HasFocus must give exactly the same image as without it, so no focus
    // rectangle is drawn.
    void noFocusFrame() { QCOMPARE(paintCell(QVariant(), 0, 0, QStyle::State_HasFocus), paintCell(QVariant())); }

    void hoverStateFollowsRow()
    {
        QTableView view;
        // A pure red hover background makes the hover state readable from a single pixel.
        view.setStyleSheet(QStringLiteral("QTableView::item:hover { background-color: #FF0000; }"));
        QStandardItemModel model(2, 2);
        view.setModel(&model);
        auto *delegate = new TTableViewItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const auto paint = [&view, delegate](const QModelIndex &index, QStyle::State state) {
            QImage image(60, 30, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            // initFrom and widget tie the option to the view, so the view's style sheet applies to
            // the delegate's painting.
            option.initFrom(view.viewport());
            option.widget = &view;
            option.rect = QRect(0, 0, 60, 30);
            option.state = QStyle::State_Enabled | state;
            delegate->paint(&painter, option, index);
            painter.end();
            // Samples the cell centre, away from any border.
            return image.pixelColor(30, 15);
        };

        delegate->onHoverChaned(1);
        QCOMPARE(delegate->hoveredRow(), 1);
        // Any cell of the hovered row looks hovered, even when the option says otherwise.
        QCOMPARE(paint(model.index(1, 1), QStyle::State_None), QColor(Qt::red));
        // Other rows never look hovered, even the cell the style thinks is under the mouse.
        QVERIFY(paint(model.index(0, 1), QStyle::State_MouseOver) != QColor(Qt::red));
    }
};

QTEST_MAIN(TestTTableViewItemDelegate)
#include "tst_ttableviewitemdelegate.moc"
