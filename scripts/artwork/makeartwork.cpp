// Draws the program's pictures. Run through scripts/make-artwork.sh, which builds this file,
// writes every picture into resources/images/ and assembles the animated loading.gif.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Draws the interface pictures with QPainter and writes them as PNG files, then a numbered series
// of spinner frames. main takes both output folders from its arguments, keeps the first in outDir
// for save and calls one drawer per picture. Several drawers paint another's returned image scaled
// into their own: note into coverDefault, logo and background, and chevron into arrowButton.
// Shapes are placed as fractions of the size, so one drawer serves several sizes.
const QColor kGreen(0x32, 0xA7, 0x70);
const QColor kOrange(0xF5, 0x9A, 0x23);
const QColor kText(0x33, 0x33, 0x33);
const QColor kGrey(0xAA, 0xAA, 0xAA);
const QColor kLight(0xD7, 0xD7, 0xD7);
const QColor kRed(0xE0, 0x4B, 0x4B);

QString outDir;

// A new QImage's pixels are uninitialised, so the transparent fill gives every drawer a clear
// background to paint on.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The extension of name picks the file format; qFatal ends the process, so nothing more is written
// after a failed picture.
void save(const QImage &img, const QString &name)
{
    if (!img.save(outDir + QLatin1Char('/') + name))
        qFatal("cannot write %s", qPrintable(name));
}

void begin(QPainter &p, QImage &img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
}

// The ring is inset by the 8% margin m, running from 2.88 to 33.12 at size 36. Its pen never goes
// below 1.5 px, so 36/26 ≈ 1.38 becomes 1.5, while size 52 gives 2.0.
QImage plusIcon(int size, const QColor &ring, const QColor &fill, const QColor &sign)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal m = size * 0.08;
    p.setPen(QPen(ring, qMax(1.5, size / 26.0)));
    p.setBrush(fill);
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    p.setPen(QPen(sign, size / 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.3, size / 2.0), QPointF(size * 0.7, size / 2.0));
    p.drawLine(QPointF(size / 2.0, size * 0.3), QPointF(size / 2.0, size * 0.7));
    return img;
}

QImage minusIcon(int size, const QColor &ring, const QColor &fill, const QColor &sign)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal m = size * 0.08;
    p.setPen(QPen(ring, qMax(1.5, size / 26.0)));
    p.setBrush(fill);
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    p.setPen(QPen(sign, size / 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.3, size / 2.0), QPointF(size * 0.7, size / 2.0));
    return img;
}

// One stroke through three points given as fractions of w and h; at 20×20 it runs (4, 10.4) to
// (8.4, 14.8) to (16, 5.6).
QImage checkMark(int w, int h, const QColor &color, qreal width)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(w * 0.2, h * 0.52);
    path.lineTo(w * 0.42, h * 0.74);
    path.lineTo(w * 0.8, h * 0.28);
    p.drawPath(path);
    return img;
}

// The white symbol is chosen by kind: yes draws a tick, wrong a cross and info a bar under a dot.
// Any other string, not only question, draws a question mark.
QImage badge(int size, const QColor &color, const QString &kind)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal m = size * 0.06;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    p.setPen(QPen(Qt::white, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (kind == QLatin1String("yes")) {
        QPainterPath path;
        path.moveTo(size * 0.28, size * 0.52);
        path.lineTo(size * 0.44, size * 0.68);
        path.lineTo(size * 0.73, size * 0.35);
        p.drawPath(path);
    } else if (kind == QLatin1String("wrong")) {
        p.drawLine(QPointF(size * 0.34, size * 0.34), QPointF(size * 0.66, size * 0.66));
        p.drawLine(QPointF(size * 0.66, size * 0.34), QPointF(size * 0.34, size * 0.66));
    } else if (kind == QLatin1String("info")) {
        p.drawLine(QPointF(size * 0.5, size * 0.45), QPointF(size * 0.5, size * 0.72));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(size * 0.5, size * 0.3), size * 0.06, size * 0.06);
    } else { // question
        // The pixel size is 62% of the picture, truncated by int: 19 px at size 32. The glyph
        // comes from the default font, so its shape depends on the installed fonts.
        QFont f;
        f.setPixelSize(int(size * 0.62));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    }
    return img;
}

// Two ellipse note heads, a stem beside each and a four-sided beam whose corners meet the stem
// tops at 22% and 14% of the height.
QImage note(int size, const QColor &color)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal s = size;
    p.drawEllipse(QPointF(s * 0.32, s * 0.72), s * 0.13, s * 0.1);
    p.drawEllipse(QPointF(s * 0.68, s * 0.64), s * 0.13, s * 0.1);
    p.drawRect(QRectF(s * 0.41, s * 0.22, s * 0.05, s * 0.5));
    p.drawRect(QRectF(s * 0.77, s * 0.14, s * 0.05, s * 0.5));
    QPainterPath beam;
    beam.moveTo(s * 0.41, s * 0.22);
    beam.lineTo(s * 0.82, s * 0.14);
    beam.lineTo(s * 0.82, s * 0.24);
    beam.lineTo(s * 0.41, s * 0.32);
    beam.closeSubpath();
    p.drawPath(beam);
    return img;
}

QImage coverDefault()
{
    QImage img = canvas(128, 128);
    QPainter p;
    begin(p, img);
    QLinearGradient g(0, 0, 0, 128);
    g.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
    g.setColorAt(1, QColor(0xE2, 0xE2, 0xE2));
    p.setPen(QPen(kLight, 1));
    p.setBrush(g);
    // The half-pixel offset puts the 1 px border on pixel centres. The 144 px note is scaled into
    // 72×72 at (28, 28), which centres it since 28 + 72 + 28 = 128.
    p.drawRoundedRect(QRectF(0.5, 0.5, 127, 127), 8, 8);
    p.drawImage(QRectF(28, 28, 72, 72), note(144, kGrey));
    return img;
}

QImage logo(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, kGreen.lighter(120));
    g.setColorAt(1, kGreen.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(size * 0.04, size * 0.04, size * 0.92, size * 0.92), size * 0.22, size * 0.22);
    p.drawImage(QRectF(size * 0.18, size * 0.16, size * 0.64, size * 0.64), note(size, Qt::white));
    // A tag corner: the program edits tags.
    p.setBrush(kOrange);
    // Only the brush changes, so the corner is filled with no outline; its curve roughly follows
    // the square's rounded corner.
    QPainterPath tag;
    tag.moveTo(size * 0.62, size * 0.96);
    tag.lineTo(size * 0.96, size * 0.62);
    tag.lineTo(size * 0.96, size * 0.78);
    tag.quadTo(size * 0.96, size * 0.96, size * 0.78, size * 0.96);
    tag.closeSubpath();
    p.drawPath(tag);
    return img;
}

// down wins over left, and with both false the chevron points right. The pen is at least 1.5 px:
// 16 px gives 1.6 and 32 px gives 3.2.
QImage chevron(int size, bool down, bool left, const QColor &color)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    p.setPen(QPen(color, qMax(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    const qreal s = size;
    if (down) {
        path.moveTo(s * 0.25, s * 0.38);
        path.lineTo(s * 0.5, s * 0.63);
        path.lineTo(s * 0.75, s * 0.38);
    } else if (left) {
        path.moveTo(s * 0.6, s * 0.25);
        path.lineTo(s * 0.35, s * 0.5);
        path.lineTo(s * 0.6, s * 0.75);
    } else {
        path.moveTo(s * 0.4, s * 0.25);
        path.lineTo(s * 0.65, s * 0.5);
        path.lineTo(s * 0.4, s * 0.75);
    }
    p.drawPath(path);
    return img;
}

QImage arrowButton(int size, bool left)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    p.setPen(QPen(kLight, 1.5));
    p.setBrush(Qt::white);
    // Inset by 2 px so the 1.5 px ring stays inside the picture; the chevron gets down false, so
    // left alone picks the direction.
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    p.drawImage(QRectF(0, 0, size, size), chevron(size, false, left, kGreen));
    return img;
}

QImage search(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal s = size;
    // The handle starts on the lens ring's lower right edge, at centre 0.425 + radius 0.225·cos
    // 45° ≈ 0.584.
    p.setPen(QPen(kGrey, s / 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(s * 0.2, s * 0.2, s * 0.45, s * 0.45));
    p.drawLine(QPointF(s * 0.58, s * 0.58), QPointF(s * 0.8, s * 0.8));
    return img;
}

QImage closeIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal s = size;
    p.setPen(QPen(kGrey, s / 16.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.7, s * 0.7));
    p.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.3, s * 0.7));
    return img;
}

QImage playPause(int size, bool play, const QColor &color)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal s = size;
    p.setPen(QPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset by 1.5 px so the pen is not clipped. The triangle's centroid is at (0.4 + 0.72 +
    // 0.4)/3 ≈ 0.51 of the width, and the pause bars leave an 8% gap between 0.46 and 0.54.
    p.drawEllipse(QRectF(1.5, 1.5, s - 3, s - 3));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (play) {
        QPainterPath tri;
        tri.moveTo(s * 0.4, s * 0.3);
        tri.lineTo(s * 0.72, s * 0.5);
        tri.lineTo(s * 0.4, s * 0.7);
        tri.closeSubpath();
        p.drawPath(tri);
    } else {
        p.drawRoundedRect(QRectF(s * 0.36, s * 0.3, s * 0.1, s * 0.4), 1, 1);
        p.drawRoundedRect(QRectF(s * 0.54, s * 0.3, s * 0.1, s * 0.4), 1, 1);
    }
    return img;
}

QImage gear(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal s = size;
    const QPointF c(s / 2, s / 2);
    QPainterPath path;
    const int teeth = 8;
    // There are 16 steps of π/8. Step i spans angles (i − 0.5)·π/8 to (i + 0.5)·π/8 at radius 0.42
    // for even i (a tooth) or 0.32 for odd i (a gap), so step 0 is a tooth centred on the positive
    // x axis. Each step's first lineTo draws the flank between them.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal r = (i % 2 == 0) ? s * 0.42 : s * 0.32;
        const qreal a0 = (i - 0.5) * M_PI / teeth;
        const qreal a1 = (i + 0.5) * M_PI / teeth;
        const QPointF p0 = c + QPointF(qCos(a0) * r, qSin(a0) * r);
        const QPointF p1 = c + QPointF(qCos(a1) * r, qSin(a1) * r);
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    // With OddEvenFill, the area inside both the outline and this circle stays unfilled, whichever
    // direction either path runs.
    path.addEllipse(c, s * 0.13, s * 0.13);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x66, 0x66, 0x66));
    p.drawPath(path);
    return img;
}

QImage radio(bool selected, bool hover)
{
    QImage img = canvas(33, 32);
    QPainter p;
    begin(p, img);
    // The centre sits at 16.5 of the 33 px width. The ring turns kGreen when selected or hovered,
    // and only selected adds the inner dot.
    p.setPen(QPen(selected || hover ? kGreen : kGrey, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16.5, 16), 13, 13);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(16.5, 16), 7, 7);
    }
    return img;
}

QImage background()
{
    QImage img = canvas(900, 324);
    QPainter p;
    begin(p, img);
    // Soft sound waves behind the home view's prompt.
    for (int k = 0; k < 5; ++k) {
        QPainterPath wave;
        // Wave k has amplitude 26 + 9k around y = 162 + 14(k − 2), with 1.5 + 0.25k periods and
        // phase k. Wave 0 is 26 around 134 with 1.5 periods, and wave 4 is 62 around 190 with 2.5.
        const qreal amp = 26 + k * 9;
        const qreal base = 162 + (k - 2) * 14;
        for (int x = 0; x <= 900; x += 6) {
            const QPointF point(x, base + amp * qSin(x / 900.0 * 2 * M_PI * (1.5 + k * 0.25) + k));
            if (x == 0)
                wave.moveTo(point);
            else
                wave.lineTo(point);
        }
        // Fade the waves out towards both edges so the picture has no hard border.
        QLinearGradient fade(0, 0, 900, 0);
        QColor c = kGreen;
        c.setAlpha(0);
        fade.setColorAt(0, c);
        fade.setColorAt(1, c);
        // Alpha rises from 0 at both edges to 22 + 6k of 255 between 20% and 80% of the width, so
        // later waves are stronger.
        c.setAlpha(22 + k * 6);
        fade.setColorAt(0.2, c);
        fade.setColorAt(0.8, c);
        p.setPen(QPen(QBrush(fade), 2.2));
        p.drawPath(wave);
    }
    // The 240 px note scaled to 120×120 at (390, 102) is centred on the picture, since 390 + 60 =
    // 450 and 102 + 60 = 162.
    p.drawImage(QRectF(390, 102, 120, 120), note(240, QColor(0x32, 0xA7, 0x70, 70)));
    return img;
}

QImage loadingFrame(int frame, int frames)
{
    // Unlike the other pictures, these frames are filled white, so every pixel is opaque.
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p;
    begin(p, img);
    const int dots = 12;
    for (int i = 0; i < dots; ++i) {
        const qreal a = 2 * M_PI * i / dots - M_PI / 2;
        // age counts dots clockwise from the head, which is dot frame·dots/frames; adding dots
        // keeps % non-negative while frame < frames. At frame 3 of 12, dot 3 has age 0 and alpha
        // 1.0, dot 4 has age 1 and alpha about 0.93, and dot 2 has age 11 and alpha about 0.22.
        const int age = (i - frame * dots / frames + dots) % dots;
        QColor c = kGreen;
        c.setAlphaF(0.15 + 0.85 * (1.0 - age / qreal(dots)));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(32 + qCos(a) * 22, 32 + qSin(a) * 22), 4, 4);
    }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // QGuiApplication is needed, not QCoreApplication, because QFont and the text drawn in badge
    // need the GUI font system.
    QGuiApplication app(argc, argv);
    if (argc < 3)
        qFatal("usage: makeartwork <images dir> <loading frames dir>");
    outDir = QString::fromLocal8Bit(argv[1]);
    const QString framesDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    QDir().mkpath(framesDir);

    save(plusIcon(36, kLight, Qt::white, kGrey), QStringLiteral("add-cover.png"));
    save(plusIcon(36, kGreen, Qt::white, kGreen), QStringLiteral("add-cover-hover.png"));
    save(plusIcon(52, kLight, QColor(0xF2, 0xF2, 0xF2), kLight), QStringLiteral("add_grey.png"));
    save(plusIcon(52, kLight, Qt::white, kText), QStringLiteral("add.png"));
    save(plusIcon(52, kGreen, Qt::white, kGreen), QStringLiteral("add_hover.png"));
    save(minusIcon(52, kLight, Qt::white, kText), QStringLiteral("delete.png"));
    save(minusIcon(52, kRed, Qt::white, kRed), QStringLiteral("delete_hover.png"));
    save(checkMark(20, 20, kGreen, 2.2), QStringLiteral("gou_20.png"));
    save(checkMark(32, 32, kGreen, 3.5), QStringLiteral("gou_32.png"));
    save(coverDefault(), QStringLiteral("cover-default.png"));
    save(closeIcon(64), QStringLiteral("close_1.png"));
    save(badge(64, kOrange, QStringLiteral("info")), QStringLiteral("info.png"));
    save(badge(64, kGreen, QStringLiteral("yes")), QStringLiteral("success-icon.png"));
    save(chevron(16, true, false, kGrey), QStringLiteral("drop-down-16.png"));
    save(chevron(32, true, false, kGrey), QStringLiteral("drop-down-32.png"));
    save(search(32), QStringLiteral("search-32.png"));
    save(badge(32, kOrange, QStringLiteral("question")), QStringLiteral("question_32.png"));
    save(badge(32, kGreen, QStringLiteral("yes")), QStringLiteral("yes_32.png"));
    save(badge(32, kRed, QStringLiteral("wrong")), QStringLiteral("wrong_32.png"));
    {
        QImage dot = canvas(8, 8);
        QPainter p;
        begin(p, dot);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
        // Ends painting before save, since this painter would otherwise stay active on dot until
        // the block closes.
        p.end();
        save(dot, QStringLiteral("dot.png"));
    }
    save(playPause(32, true, kText), QStringLiteral("play-32.png"));
    save(playPause(32, true, kGreen), QStringLiteral("play_hover-32.png"));
    save(playPause(32, false, kText), QStringLiteral("pause-32.png"));
    save(playPause(32, false, kGreen), QStringLiteral("pause_hover-32.png"));
    save(arrowButton(48, true), QStringLiteral("left-48.png"));
    save(arrowButton(48, false), QStringLiteral("right-48.png"));
    save(background(), QStringLiteral("music-bg.png"));
    save(gear(64), QStringLiteral("references.png"));
    save(logo(128), QStringLiteral("sonnary_128.png"));
    save(radio(true, false), QStringLiteral("radio-button-select.png"));
    save(radio(false, false), QStringLiteral("radio-button-unselect.png"));
    save(radio(false, true), QStringLiteral("radio-button-unselect-hover.png"));

    // With 12 frames and 12 dots, the head moves one dot per frame; the two-digit names, frame00
    // to frame11, sort in order.
    const int frames = 12;
    for (int i = 0; i < frames; ++i)
        loadingFrame(i, frames).save(framesDir + QStringLiteral("/frame%1.png").arg(i, 2, 10, QLatin1Char('0')));
    return 0;
}
