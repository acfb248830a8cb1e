#include "ui/appupdatedialog.h"

#include "base/vlog.h"
#include "ui/aboutdialog.h"
#include "widgets/timagelabel.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kCheckResultKey = QStringLiteral("Check Reult");
const QString kStatusAvailable = QStringLiteral("available");
const QString kStatusUpToDate = QStringLiteral("uptodate");
const QString kStatusFailed = QStringLiteral("failed");

const int kUpgradeButtonId = 2;

// The address to download comes from the update service's answer: only a well-formed https
// address with a host goes to the browser, never a local file or another scheme.
bool isOpenableDownloadUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Version, size and release date are one line of the dialog: a longer value is cut.
constexpr int kMaxFieldLength = 64;

QString field(const QMap<QString, QVariant> &result, const QString &key)
{
    const QString value = result.value(key).toString().simplified();
    return value.size() > kMaxFieldLength ? value.left(kMaxFieldLength - 1) + QChar(0x2026) : value;
}

// The release notes are the update service's text, shown as it is: no markup, and nothing
// fetched for it, not even from a file it names.
class ReleaseNotesView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

class AppUpdateDialog::AppUpdateDialogImpl
{
public:
    explicit AppUpdateDialogImpl(AppUpdateDialog *dialog) : owner(dialog) {}

    QList<TPushButton *> textButtons() const;
    void showButtons(bool show);
    void showStatusTexts();
    void openDownloadUrl();

    AppUpdateDialog *owner;
    TImageLabel *icon = nullptr;
    TTextLabel *nameLabel = nullptr;
    TTextLabel *statusLabel = nullptr;
    TTextLabel *infoLabel = nullptr;
    QTextBrowser *notes = nullptr;
    QString downloadUrl;
    QLabel *waitingLabel = nullptr;

    // What is shown, kept so that the texts can be rebuilt in another language: the result's
    // status (empty while waiting) and its version, size and release date.
    QString status;
    QString version;
    QString size;
    QString releaseDate;
};

QList<TPushButton *> AppUpdateDialog::AppUpdateDialogImpl::textButtons() const
{
    // The base dialog appends the row of text buttons to its main layout as the last item;
    // buttons of an earlier row may still exist, waiting for deletion, but are no longer in it.
    QList<TPushButton *> buttons;
    QVBoxLayout *mainLayout = owner->mainLayout();
    QLayoutItem *last = mainLayout->count() > 0 ? mainLayout->itemAt(mainLayout->count() - 1) : nullptr;
    QLayout *row = last ? last->layout() : nullptr;
    if (!row)
        return buttons;
    for (int i = 0; i < row->count(); ++i) {
        if (auto *button = qobject_cast<TPushButton *>(row->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void AppUpdateDialog::AppUpdateDialogImpl::showButtons(bool show)
{
    const QList<TPushButton *> buttons = textButtons();
    for (TPushButton *button : buttons)
        button->setVisible(show);
}

void AppUpdateDialog::AppUpdateDialogImpl::showStatusTexts()
{
    if (status.isEmpty())
        statusLabel->setText(AppUpdateDialog::tr("Waiting for checking..."));
    else if (status == kStatusAvailable)
        statusLabel->setText(AppUpdateDialog::tr("A new version is available!"));
    else if (status == kStatusUpToDate)
        statusLabel->setText(AppUpdateDialog::tr("Current version is up to date."));
    else
        statusLabel->setText(AppUpdateDialog::tr("Fetch update info failed. Please retry later."));

    if (version.isEmpty()) {
        infoLabel->clear();
        infoLabel->hide();
    } else {
        infoLabel->setText(
            AppUpdateDialog::tr("Version: %1 | Size: %2 | Release Date: %3").arg(version, size, releaseDate));
        infoLabel->show();
    }
}

void AppUpdateDialog::AppUpdateDialogImpl::openDownloadUrl()
{
    const QUrl url(downloadUrl.trimmed(), QUrl::StrictMode);
    if (!isOpenableDownloadUrl(url)) {
        vlog::info(QStringLiteral("Download URL refused: %1").arg(downloadUrl));
        return;
    }
    QDesktopServices::openUrl(url);
}

AppUpdateDialog::AppUpdateDialog(QWidget *parent)
    : TBaseDialog(parent), m_impl(std::make_unique<AppUpdateDialogImpl>(this))
{
    setupUi();
    retranslateUi();
    connectSlot();
    init();
}

AppUpdateDialog::~AppUpdateDialog() = default;

void AppUpdateDialog::setupUi()
{
    AppUpdateDialogImpl &d = *m_impl;
    setFixedSize(Uihelper::scaledX(480), Uihelper::scaledY(400));

    d.icon = AboutDialog::createAppIcon(centralWidget());
    d.nameLabel = AboutDialog::createAppNameLabel(centralWidget());

    d.statusLabel = new TTextLabel(centralWidget());
    d.statusLabel->setFontPointSize(15);
    d.statusLabel->setBold(true);

    d.infoLabel = new TTextLabel(centralWidget());

    d.notes = new ReleaseNotesView(centralWidget());
    d.notes->setStyleSheet(QStringLiteral("QTextBrowser {border: none;}"));
    // Release notes come from the update service; a link in them must not make the browser
    // widget load whatever it names.
    d.notes->setOpenLinks(false);

    auto *line = new QWidget(centralWidget());
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("QWidget {background: #D7D7D7;}"));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(Uihelper::scaledX(15));
    header->addWidget(d.icon);
    header->addWidget(d.nameLabel);
    header->addStretch();

    auto *layout = new QVBoxLayout(centralWidget());
    layout->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(20), Uihelper::scaledX(50),
                               Uihelper::scaledY(20));
    layout->setSpacing(Uihelper::scaledY(10));
    layout->addLayout(header);
    layout->addSpacing(Uihelper::scaledY(25));
    layout->addWidget(d.statusLabel);
    layout->addSpacing(Uihelper::scaledY(10));
    layout->addWidget(d.infoLabel);
    layout->addWidget(line);
    layout->addWidget(d.notes);

    // Created last so that it lies above the content it is centred on.
    d.waitingLabel = new QLabel(this);
    d.waitingLabel->hide();
}

void AppUpdateDialog::retranslateUi()
{
    setTitle(tr("Upgrade"));
    setButtons({tr("Remined Me Later"), tr("Upgrade Now")});
    m_impl->nameLabel->setText(tr("Sonnary"));
    m_impl->showStatusTexts();
}

void AppUpdateDialog::connectSlot()
{
    // The base dialog closes itself right after emitting clicked.
    connect(this, &TBaseDialog::clicked, this, [this](int buttonId) {
        if (buttonId == kUpgradeButtonId)
            m_impl->openDownloadUrl();
    });
}

void AppUpdateDialog::reLayoutButtons()
{
    TBaseDialog::reLayoutButtons();
    const QList<TPushButton *> buttons = m_impl->textButtons();
    for (TPushButton *button : buttons)
        button->setMinimumWidth(Uihelper::scaledX(126));
    // A rebuilt row keeps the state shown: buttons only for an available version.
    m_impl->showButtons(m_impl->status == kStatusAvailable);
}

void AppUpdateDialog::init()
{
    AppUpdateDialogImpl &d = *m_impl;
    d.status.clear();
    d.version.clear();
    d.size.clear();
    d.releaseDate.clear();
    d.showStatusTexts();
    d.notes->clear();
    d.downloadUrl.clear();
    d.showButtons(false);
    Uihelper::executeWaittingAnimation(d.waitingLabel, true, 30);
}

void AppUpdateDialog::updateContent(const QMap<QString, QVariant> &result)
{
    AppUpdateDialogImpl &d = *m_impl;
    Uihelper::executeWaittingAnimation(d.waitingLabel, false, 0);

    d.status = result.value(kCheckResultKey, kStatusFailed).toString();
    // An empty status would read as "still waiting"; it is a failed check like any other.
    if (d.status.isEmpty())
        d.status = kStatusFailed;
    d.version = field(result, QStringLiteral("Version"));
    d.size = field(result, QStringLiteral("Size"));
    d.releaseDate = field(result, QStringLiteral("Release Date"));
    d.showStatusTexts();

    d.notes->setPlainText(result.value(QStringLiteral("What's New")).toString());
    d.downloadUrl = result.value(QStringLiteral("Download URL")).toString();
    d.showButtons(d.status == kStatusAvailable);
}

void AppUpdateDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    TBaseDialog::changeEvent(event);
}
