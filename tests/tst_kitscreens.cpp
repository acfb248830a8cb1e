// Renders every control of the widget kit and both dialog kinds to PNG files in
// <build>/tests/kit-screens/ for review by eye, and checks the key colours on the pictures.
#include "testsupport.h"
#include "viewtestsupport.h"
#include "widgets/marqueelabel.h"
#include "widgets/tbasedialog.h"
#include "widgets/tcombobox.h"
#include "widgets/timagelabel.h"
#include "widgets/tlineedit.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/tslider.h"
#include "widgets/ttableview.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

class TestKitScreens : public QObject
{
    Q_OBJECT

private:
    // Folder next to the test binary where shoot saves each picture; initTestCase creates it.
    QString m_dir;

    // Shows the widget, saves its picture and returns it.
    QImage shoot(QWidget *widget, const QString &name)
    {
        // shoot returns a null image if the window is never exposed, which the isNull checks
        // catch. processEvents lets pending layout and paint events run so that the grab shows the
        // final state.
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget))
            return QImage();
        QCoreApplication::processEvents();
        // Converting every grab to ARGB32 gives one pixel format, so pixelColor and qAlpha read
        // colour and transparency the same way each time.
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        image.save(m_dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    // A widget placed on a white sheet so that it is seen as in a dialog.
    static QWidget *onSheet(QWidget *control, const QSize &size)
    {
        // The layout gives the sheet ownership of control, so the caller's scoped pointer to the
        // sheet deletes both. The 12-pixel margins leave a white border around the control.
        auto *sheet = new QWidget;
        Uihelper::setBackgroundColor(sheet, Qt::white);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(control);
        sheet->resize(size);
        return sheet;
    }

    // Compares only red, green and blue, each within tolerance, and ignores alpha. expected is a
    // colour name parsed by QColor, so the tests can pass hex strings.
    static bool near(const QColor &actual, const char *expected, int tolerance = 6)
    {
        const QColor e(QString::fromLatin1(expected));
        return qAbs(actual.red() - e.red()) <= tolerance && qAbs(actual.green() - e.green()) <= tolerance &&
               qAbs(actual.blue() - e.blue()) <= tolerance;
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The application style sheet is loaded once, before any control is built, so every
        // picture shows the final styling.
        Uihelper::getSingleton()->loadStyleSheet(QStringLiteral(":/resources/qss/appstyle.qss"));
        m_dir = QCoreApplication::applicationDirPath() + QStringLiteral("/kit-screens");
        // mkpath also succeeds when the folder already exists, so repeated runs overwrite earlier
        // pictures.
        QVERIFY(QDir().mkpath(m_dir));
    }

    void buttons()
    {
        const QSize size(Uihelper::scaledX(110), Uihelper::scaledY(26));
        auto *normal = new TPushButton(QStringLiteral("Cancel"));
        normal->setFixedSize(size);
        QScopedPointer<QWidget> normalSheet(onSheet(normal, QSize(140, 50)));
        const QImage n = shoot(normalSheet.data(), QStringLiteral("button-normal"));
        // pos is read after shoot, once the sheet's layout has placed the button.
        const QPoint at = normal->pos();
        // The top edge at mid-width is checked against the border colour with a tolerance of 20,
        // wider than the default 6. A point six pixels in from the left at mid-height must be the
        // white fill.
        QVERIFY(near(n.pixelColor(at.x() + size.width() / 2, at.y()), "#AAAAAA", 20));
        QVERIFY(near(n.pixelColor(at.x() + 6, at.y() + size.height() / 2), "#FFFFFF"));

        auto *primary = new TPushButton(QStringLiteral("Save"), TPushButton::Primary);
        primary->setFixedSize(size);
        QScopedPointer<QWidget> primarySheet(onSheet(primary, QSize(140, 50)));
        const QImage p = shoot(primarySheet.data(), QStringLiteral("button-primary"));
        const QPoint pat = primary->pos();
        // Six pixels inside the left edge at mid-height must show the primary fill colour.
        QVERIFY(near(p.pixelColor(pat.x() + 6, pat.y() + size.height() / 2), "#F59A23"));
        // The rounded corner leaves the outermost corner pixel mostly white.
        QVERIFY(!near(p.pixelColor(pat.x(), pat.y()), "#F59A23", 30));

        // The picture button gets only an image and a square size; the test checks only that the
        // grab succeeded.
        auto *picture = new TPushButton;
        picture->setFixedSize(Uihelper::scaledX(20), Uihelper::scaledX(20));
        picture->setImages(QStringLiteral(":/resources/images/close_1.png"));
        QScopedPointer<QWidget> pictureSheet(onSheet(picture, QSize(44, 44)));
        QVERIFY(!shoot(pictureSheet.data(), QStringLiteral("button-picture")).isNull());
    }

    void edits()
    {
        auto *combo = new TComboBox;
        combo->addItems({QStringLiteral("Blues"), QStringLiteral("Classical"), QStringLiteral("Jazz")});
        QScopedPointer<QWidget> comboSheet(onSheet(combo, QSize(220, 50)));
        const QImage c = shoot(comboSheet.data(), QStringLiteral("combobox"));
        // The combo box's top edge, a third of the way across, must carry the border colour.
        QVERIFY(near(c.pixelColor(combo->x() + combo->width() / 3, combo->y()), "#D7D7D7"));

        QScopedPointer<QWidget> lineSheet(onSheet(new TLineEdit(QStringLiteral("Abbey Road")), QSize(220, 50)));
        QVERIFY(!shoot(lineSheet.data(), QStringLiteral("lineedit")).isNull());

        // Each entry gives the edit type, picture name, field name, text and sheet height. The
        // multi-line edit gets 110 pixels for its two lines of text, and the search edit gets 54
        // pixels and no name.
        const struct
        {
            TMixEdit::Type type;
            const char *file;
            const char *name;
            const char *text;
            int height;
        } variants[] = {
            {TMixEdit::Line, "mixedit-line", "Title:", "Come Together", 50},
            {TMixEdit::Pair, "mixedit-pair", "Track:", "4/12", 50},
            {TMixEdit::MultiLine, "mixedit-multiline", "Lyrics:", "Here come old flat-top\nHe come grooving up", 110},
            {TMixEdit::Search, "mixedit-search", "", "beatles", 54},
            {TMixEdit::Combo, "mixedit-combo", "Genre:", "Rock", 50},
        };
        for (const auto &v : variants) {
            auto *edit = new TMixEdit(v.type);
            edit->setName(QString::fromLatin1(v.name));
            // Only the Combo type is given choices, and they are added before setText.
            if (v.type == TMixEdit::Combo)
                edit->addItems({QStringLiteral("Pop"), QStringLiteral("Rock")});
            edit->setText(QString::fromLatin1(v.text));
            QScopedPointer<QWidget> sheet(onSheet(edit, QSize(300, v.height)));
            const QImage image = shoot(sheet.data(), QString::fromLatin1(v.file));
            QVERIFY(!image.isNull());
            // Search has an empty name and is skipped; for the others, nameLabel is cast to
            // TTextLabel to read its text colour.
            if (v.type != TMixEdit::Search) {
                // The name is drawn in the light grey of field names.
                auto *label = qobject_cast<TTextLabel *>(edit->nameLabel());
                QCOMPARE(label->textColor(), QColor(QStringLiteral("#AAAAAA")));
            }
        }
    }

    void labelsAndSlider()
    {
        auto *text = new TTextLabel(QStringLiteral("Sonnary for Mac"));
        QScopedPointer<QWidget> textSheet(onSheet(text, QSize(200, 44)));
        QVERIFY(!shoot(textSheet.data(), QStringLiteral("textlabel")).isNull());

        // The image label is shot on its own, without a sheet, at 128 scaled pixels square with a
        // one-pixel border.
        TImageLabel image;
        image.resize(Uihelper::scaledX(128), Uihelper::scaledY(128));
        image.setImage(QStringLiteral(":/resources/images/cover-default.png"));
        image.setBorder(1, QColor(QStringLiteral("#D7D7D7")));
        QVERIFY(!shoot(&image, QStringLiteral("imagelabel")).isNull());

        auto *marquee = new MarqueeLabel;
        // The text is set after the label is placed on its 160-pixel sheet, and it is far longer
        // than that width.
        QScopedPointer<QWidget> marqueeSheet(onSheet(marquee, QSize(160, 40)));
        marquee->setText(QStringLiteral("Here Comes the Sun - The Beatles - Abbey Road (Remastered)"));
        QVERIFY(!shoot(marqueeSheet.data(), QStringLiteral("marqueelabel")).isNull());

        auto *slider = new TSlider;
        slider->setRange(0, 100);
        slider->setValue(40);
        QScopedPointer<QWidget> sliderSheet(onSheet(slider, QSize(300, 44)));
        QVERIFY(!shoot(sliderSheet.data(), QStringLiteral("slider")).isNull());
    }

    void table()
    {
        QStandardItemModel model(4, 3);
        model.setHorizontalHeaderLabels({QString(), QStringLiteral("File Name"), QStringLiteral("Title")});
        const char *const names[] = {"01 Come Together.mp3", "02 Something.flac", "03 Maxwell.m4a",
                                     "04 Oh! Darling.ogg"};
        for (int r = 0; r < 4; ++r) {
            // r % 3 in the decoration role gives 0, 1, 2, 0 over the four rows.
            model.setData(model.index(r, 0), r % 3, Qt::DecorationRole);
            model.setData(model.index(r, 1), QString::fromLatin1(names[r]));
            model.setData(model.index(r, 2), QStringLiteral("Track %1").arg(r + 1));
        }
        TTableView view;
        view.setModel(&model);
        view.setColumnWidth(0, 40);
        view.setColumnWidth(1, 220);
        QVERIFY(viewtestsupport::showExposed(&view, 460, 220));
        // Row 2 is selected, and a synthetic mouse move puts the pointer over row 1, so one
        // picture shows a selected, a hovered and a plain row.
        view.selectRow(2);
        QMouseEvent move(QEvent::MouseMove, QPointF(300, view.rowViewportPosition(1) + 10), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        const QImage shot = shoot(&view, QStringLiteral("tableview"));

        const int headerHeight = view.horizontalHeader()->height();
        // The probe x is 5 pixels inside the right end of the title column, plus 1 for the view's
        // frame. With column widths 40 and 220, the title column starts at viewport x 260, so x is
        // 1 + 260 + its width - 5.
        const int x = 1 + view.columnViewportPosition(2) + view.columnWidth(2) - 5;
        // Each row is probed 5 pixels below its top, offset by the frame and the header height:
        // row 1 hovered, row 2 selected, row 0 plain, each within a tolerance of 2.
        QVERIFY(near(shot.pixelColor(x, 1 + headerHeight + view.rowViewportPosition(1) + 5), "#F9F9F9", 2));
        QVERIFY(near(shot.pixelColor(x, 1 + headerHeight + view.rowViewportPosition(2) + 5), "#D4D4D4", 2));
        QVERIFY(near(shot.pixelColor(x, 1 + headerHeight + view.rowViewportPosition(0) + 5), "#FFFFFF", 2));
        // The outer border.
        QVERIFY(near(shot.pixelColor(0, shot.height() / 2), "#D7D7D7", 2));
    }

    void baseDialog()
    {
        // The label goes into the dialog's body through a layout set on centralWidget.
        TBaseDialog dialog;
        dialog.setTitle(QStringLiteral("Preferences"));
        dialog.setButtons({QStringLiteral("Cancel"), QStringLiteral("OK")});
        auto *content = new QVBoxLayout(dialog.centralWidget());
        content->addWidget(new QLabel(QStringLiteral("ID3v2 version")));
        dialog.resize(Uihelper::scaledX(480), Uihelper::scaledY(260));
        const QImage shot = shoot(&dialog, QStringLiteral("dialog-base"));
        // The left edge at half height is checked against the border colour within 12, and the
        // centre against the white body.
        QVERIFY(near(shot.pixelColor(0, shot.height() / 2), "#AAAAAA", 12));
        QVERIFY(near(shot.pixelColor(shot.width() / 2, shot.height() / 2), "#FFFFFF"));
        // Rounded corners: the very corner stays transparent.
        QVERIFY(qAlpha(shot.pixel(0, 0)) < 128);
    }

    // Dialog types pass through an int column and are cast back in messageBoxes; file names the
    // picture for each row.
    void messageBoxes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << int(TMessageBox::Plain) << "messagebox-plain";
        QTest::newRow("warning") << int(TMessageBox::Warning) << "messagebox-warning";
        QTest::newRow("progress") << int(TMessageBox::Progress) << "messagebox-progress";
        QTest::newRow("information") << int(TMessageBox::Information) << "messagebox-information";
    }

    void messageBoxes()
    {
        QFETCH(int, type);
        QFETCH(QString, file);
        TMessageBox box(static_cast<TMessageBox::DialogType>(type));
        box.setTitle(QStringLiteral("Information"));
        // Value 5 in the range 0 to 10 fills half the bar, which the two colour checks below rely
        // on.
        if (type == TMessageBox::Progress) {
            box.setMessage(QStringLiteral("Adding Files..."));
            box.setProgressRange(0, 10);
            box.setProgressValue(5);
            box.setProgressText(QStringLiteral("5/10"));
            box.setButtons({QStringLiteral("Cancel")});
        } else {
            box.setMessage(QStringLiteral("Some files have been modified. Do you want to quit without saving?"));
            box.setButtons({QStringLiteral("No"), QStringLiteral("Yes")});
        }
        const QImage shot = shoot(&box, file);
        // The box is expected at a fixed scaledX(560) by scaledY(180) whatever its text. The grab
        // is in device pixels, so at a pixel ratio of 2 the image is twice that in each direction.
        QCOMPARE(shot.size(), QSize(Uihelper::scaledX(560), Uihelper::scaledY(180)) * box.devicePixelRatioF());
        QVERIFY(near(shot.pixelColor(0, shot.height() / 2), "#AAAAAA", 12));
        if (type == TMessageBox::Progress) {
            // The probe points are placed relative to the central widget: 100 and 450 scaled
            // pixels across, and scaledY(60) plus 4 pixels down.
            const QPoint central = box.centralWidget()->pos();
            // Left half of the bar is done (green), the right half still grey.
            QVERIFY(near(shot.pixelColor(central.x() + Uihelper::scaledX(100), central.y() + Uihelper::scaledY(60) + 4),
                         "#32A770"));
            QVERIFY(near(shot.pixelColor(central.x() + Uihelper::scaledX(450), central.y() + Uihelper::scaledY(60) + 4),
                         "#D3D3D3"));
        }
    }
};

QTEST_MAIN(TestKitScreens)
#include "tst_kitscreens.moc"
