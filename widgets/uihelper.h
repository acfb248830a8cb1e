#pragma once

#include <QFileInfoList>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVariant>

#include <memory>

class QColor;
class QFont;
class QLabel;
class QWidget;

// Process-wide services of the user interface: the event bus through which widgets ask the
// main window to act, the screen's dpi rate, the application style sheet, the supported file
// formats, the recursive folder listing and a few small helpers.
class Uihelper : public QObject
{
    Q_OBJECT

public:
    enum EventType {
        ShowAboutDialog,
        ShowPreferencesDialog,
        CheckForUpdates,
        OpenGuidePage,
        OpenFaqPage,
        OpenLogFolder,
        TogglePlayPause,
        AddMusicFiles
    };
    Q_ENUM(EventType)

    // Built on the first call (on the GUI thread, after the application object exists), which
    // also measures the primary screen. Lives until the process ends.
    static Uihelper *getSingleton();

    ~Uihelper() override;

    // Emits eventChanged at once, on the caller's thread.
    void requestEvent(EventType type, const QVariant &data);

    // Scale factors for widths and heights; fixed when the singleton is built, so any thread
    // may read them.
    double dpiXrate() const;
    double dpiYrate() const;
    QSize primaryScreenSize() const;

    // The rate (1.0, 1.25, 1.5, 1.75 or 2.0) for a screen of the given logical dots per inch.
    static double rateForLogicalDpi(double logicalDpi);

    // Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
    static int roundHalfAway(double value);
    // A design width or height in pixels scaled by the dpi rate and rounded half away from zero.
    static int scaledX(double designWidth);
    static int scaledY(double designHeight);

    // Installs the style sheet at path on the application, its "%1" replaced by the menu item
    // height. A missing or unreadable file is logged and leaves the application unstyled.
    void loadStyleSheet(const QString &path);

    // Upper-case suffixes without dot: "MP3", "M4A", ..., "AIF".
    static const QStringList &supportedId3FileFormats();

    // Every plain file below dirPath, hidden ones included and symbolic links to files left
    // out: a folder's files (by name, ignoring case) before the trees of its subfolders, depth
    // first. A folder reached a second time (through a link) is not entered again.
    static QFileInfoList getAllFileList(const QString &dirPath);

    // Where a file dialog starts: preferred when it is an existing folder, else the music
    // folder when it exists, else the home folder. A dialog given a folder that does not exist
    // shows its name in the file name field, as if it were the file to choose.
    static QString startFolder(const QString &preferred = QString());

    // The application's main window (a QMainWindow named "MainWindow"), or null.
    QObject *mainWindow() const;

    // Paints the widget's background in one solid colour.
    static void setBackgroundColor(QWidget *widget, const QColor &color);

    // The application font: the design's Helvetica-like face at its 12-point size. The design's
    // points are macOS points, one pixel each, so sizes are given in pixels: a 96-dpi desktop
    // would otherwise draw every text a third larger than the boxes drawn for it. Families
    // that Debian ships come first; fontconfig supplies glyphs for other scripts. Like every
    // design size, the pixel size follows the dpi rate.
    static QFont applicationFont();
    // The widget's font at another design size (in pixels, see applicationFont), or in bold
    // (weight 75) or normal (50) weight.
    static void setFontPointSize(QWidget *widget, int pointSize);
    static void setFontBold(QWidget *widget, bool bold);

    // Shows or hides a spinning waiting animation in label, centred on the label's parent and
    // moved down by yOffset. The movie belongs to the label.
    static void executeWaittingAnimation(QLabel *label, bool show, int yOffset = 0);

signals:
    void eventChanged(Uihelper::EventType type, const QVariant &data);

private:
    Uihelper();

    class UihelperImpl;
    std::unique_ptr<UihelperImpl> m_impl;
};
