/*
 * A process-wide singleton that measures the primary screen once, turns its logical dpi into a
 * stepped scale rate, and re-emits requested events. The static scaling helpers read the rate
 * through getSingleton, so the first scaledX or scaledY call builds it. The other functions stand
 * alone: installing the application style sheet, listing files below a folder without looping
 * through links, choosing a dialog's start folder, finding the main window, and setting fonts,
 * backgrounds and a waiting animation on widgets.
 */
#include "widgets/uihelper.h"

#include "base/vlog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMovie>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>

#include <cmath>

class Uihelper::UihelperImpl
{
public:
    void measureScreen();

    // Stays at -1 by -1 when there is no primary screen.
    QSize availableSize{-1, -1};
    double dpiXrate = 1.0;
    double dpiYrate = 1.0;
};

void Uihelper::UihelperImpl::measureScreen()
{
    // Without a screen (a core-only process) the standard rate applies.
    double logicalDpi = 96.0;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        availableSize = screen->availableSize();
        logicalDpi = screen->logicalDotsPerInch();
    }
    vlog::info(QStringLiteral("system dpi: %1").arg(logicalDpi));

    // ratio is only logged; the rate actually used is stepped. For example, 110 dpi gives a ratio
    // of about 1.146 and a rate of 1.25.
    const double ratio = logicalDpi / 96.0;
    dpiXrate = rateForLogicalDpi(logicalDpi);
    dpiYrate = dpiXrate;
    const auto shortest = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    vlog::info(QStringLiteral("rate: %1, dpiXrate: %2, dpiYrate: %3")
                   .arg(shortest(ratio), shortest(dpiXrate), shortest(dpiYrate)));
}

Uihelper::Uihelper() : m_impl(std::make_unique<UihelperImpl>())
{
    // Lets eventChanged travel through queued connections and signal spies.
    qRegisterMetaType<Uihelper::EventType>();
    m_impl->measureScreen();
}

Uihelper::~Uihelper() = default;

Uihelper *Uihelper::getSingleton()
{
    // A function-local static: built once on the first call and destroyed at process exit.
    static Uihelper instance;
    return &instance;
}

void Uihelper::requestEvent(EventType type, const QVariant &data)
{
    emit eventChanged(type, data);
}

double Uihelper::dpiXrate() const
{
    return m_impl->dpiXrate;
}

double Uihelper::dpiYrate() const
{
    return m_impl->dpiYrate;
}

QSize Uihelper::primaryScreenSize() const
{
    return m_impl->availableSize;
}

double Uihelper::rateForLogicalDpi(double logicalDpi)
{
    const double ratio = logicalDpi / 96.0;
    // Each ratio falls into a band: 96 dpi (1.0) gives 1.0, 144 dpi (1.5) gives 1.5, 168 dpi
    // (1.75) gives 1.75, and 192 dpi or more gives 2.0.
    if (ratio < 1.1)
        return 1.0;
    if (ratio < 1.4)
        return 1.25;
    if (ratio < 1.6)
        return 1.5;
    if (ratio < 1.8)
        return 1.75;
    return 2.0;
}

int Uihelper::roundHalfAway(double value)
{
    // std::lround rounds halves away from zero; qRound does not for negative values.
    return static_cast<int>(std::lround(value));
}

int Uihelper::scaledX(double designWidth)
{
    // At rate 1.25 a design width of 10 becomes 12.5, which rounds to 13.
    return roundHalfAway(designWidth * getSingleton()->dpiXrate());
}

int Uihelper::scaledY(double designHeight)
{
    return roundHalfAway(designHeight * getSingleton()->dpiYrate());
}

void Uihelper::loadStyleSheet(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        vlog::info(QStringLiteral("The file not exist! - %1").arg(path));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        vlog::info(QStringLiteral("Open failed! - %1").arg(path));
        return;
    }
    QByteArray bytes = file.readAll();
    // Reading stops at the first zero byte; anything after it is dropped.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString sheet = QString::fromUtf8(bytes);
    // A plain replace: the sheet's other "%" signs must not be read as placeholders.
    sheet.replace(QStringLiteral("%1"), QString::number(scaledY(25)));
    // Applies to the whole application and replaces any earlier application sheet.
    qApp->setStyleSheet(sheet);
    file.close();
    VLOG_DEBUG() << "loadStyleSheet Finished!";
}

const QStringList &Uihelper::supportedId3FileFormats()
{
    // Entries are upper case without a dot, so callers upper-case a suffix before calling
    // contains.
    static const QStringList formats{QStringLiteral("MP3"),  QStringLiteral("M4A"), QStringLiteral("M4R"),
                                     QStringLiteral("FLAC"), QStringLiteral("OGG"), QStringLiteral("WAV"),
                                     QStringLiteral("APE"),  QStringLiteral("ASF"), QStringLiteral("WMA"),
                                     QStringLiteral("AIFF"), QStringLiteral("AIF")};
    return formats;
}

QFileInfoList Uihelper::getAllFileList(const QString &dirPath)
{
    QFileInfoList result;
    // Links to folders are followed, so a tree can reach itself; each folder is entered once,
    // by its canonical path. An explicit stack keeps very deep trees off the call stack.
    QSet<QString> visited;
    QStringList pending{dirPath};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        const QString canonical = QFileInfo(current).canonicalFilePath();
        // canonicalFilePath is empty for a missing path or a broken link, so such an entry is
        // skipped.
        if (canonical.isEmpty() || visited.contains(canonical))
            continue;
        visited.insert(canonical);

        const QDir dir(current);
        // Files are listed with QDir::Hidden, but subfolders are not, so hidden folders are never
        // entered. NoSymLinks leaves out links to files, while links to folders still come from
        // the second query.
        result += dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
        const QFileInfoList subfolders =
            dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        // Pushed last-first so the first subfolder's whole tree comes out before the second's.
        for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
            pending.append(it->filePath());
    }
    return result;
}

QString Uihelper::startFolder(const QString &preferred)
{
    // preferred is used only when it names an existing folder; a file path or a missing folder
    // falls through.
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return preferred;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

QObject *Uihelper::mainWindow() const
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        // Scans every widget of the application and returns the first QMainWindow with that object
        // name.
        if (qobject_cast<QMainWindow *>(widget) && widget->objectName() == QLatin1String("MainWindow"))
            return widget;
    }
    return nullptr;
}

void Uihelper::setBackgroundColor(QWidget *widget, const QColor &color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // Set for all colour groups, so the colour holds when the window is inactive;
    // autoFillBackground makes the widget paint it.
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFont Uihelper::applicationFont()
{
    QFont font = QApplication::font();
    // The families are tried in order, and the first one installed is used.
    font.setFamilies({QStringLiteral("Helvetica Neue"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(scaledY(12));
    return font;
}

void Uihelper::setFontPointSize(QWidget *widget, int pointSize)
{
    QFont font = widget->font();
    // The design size becomes a pixel size: 14 stays 14 at rate 1.0 and becomes 21 at rate 1.5.
    font.setPixelSize(scaledY(pointSize));
    widget->setFont(font);
}

void Uihelper::setFontBold(QWidget *widget, bool bold)
{
    QFont font = widget->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    widget->setFont(font);
}

void Uihelper::executeWaittingAnimation(QLabel *label, bool show, int yOffset)
{
    if (!label)
        return;
    if (show) {
        // The label is sized, placed and given its movie only once. Later shows just restart the
        // movie, so a parent resized in between does not recentre it.
        if (!label->movie()) {
            label->setFixedSize(scaledX(80), scaledY(80));
            if (const QWidget *parent = label->parentWidget()) {
                // Halves rounded down, also when the parent is smaller than the label.
                const auto half = [](int v) { return static_cast<int>(std::floor(v / 2.0)); };
                // A 300 by 200 parent and an 80 by 80 label give (110, 60) before yOffset. A
                // 71-wide parent gives floor(-9 / 2) = -5, where integer division would give -4.
                label->move(half(parent->width() - label->width()), half(parent->height() - label->height()) + yOffset);
            }
            // The label is the movie's parent, so the movie is freed with the label.
            label->setMovie(new QMovie(QStringLiteral(":/resources/images/loading.gif"), QByteArray(), label));
        }
        label->movie()->start();
    } else if (label->movie()) {
        label->movie()->stop();
    }
    // Hiding keeps the stopped movie on the label for the next show.
    label->setVisible(show);
}
