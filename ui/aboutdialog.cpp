#include "ui/aboutdialog.h"

#include "base/utils.h"
#include "services/serviceconfig.h"
#include "widgets/timagelabel.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

// Holds the dialog's labels. Each is parented to the central widget, which deletes it, so these
// pointers only borrow the labels and stay null until setupUi runs.
class AboutDialog::AboutDialogImpl
{
public:
    TImageLabel *icon = nullptr;
    TTextLabel *nameLabel = nullptr;
    TTextLabel *versionCaption = nullptr;
    TTextLabel *versionLabel = nullptr;
    TTextLabel *aboutLabel = nullptr;
    TTextLabel *privacyLabel = nullptr;
    TTextLabel *visitCaption = nullptr;
    TTextLabel *linkLabel = nullptr;
    TTextLabel *noticeLabel = nullptr;
};

AboutDialog::AboutDialog(QWidget *parent) : TBaseDialog(parent), m_impl(std::make_unique<AboutDialogImpl>())
{
    setupUi();
    retranslateUi();
}

AboutDialog::~AboutDialog() = default;

QString AboutDialog::productPageUrl()
{
    // The base address is Latin-1 text joined to a fixed path with no trailing slash; the link
    // markup in setupUi adds a slash to the href only, not to the shown text.
    return QString::fromLatin1(utils::kWebSiteBaseUrl) + QStringLiteral("/sonnary");
}

TImageLabel *AboutDialog::createAppIcon(QWidget *parent)
{
    auto *icon = new TImageLabel(parent);
    // Width and height are scaled separately, so the box need not be square. The image is
    // stretched to exactly that size rather than letterboxed, which is why the aspect ratio is
    // ignored.
    icon->setFixedSize(Uihelper::scaledX(50), Uihelper::scaledY(50));
    icon->setImage(QImage(QStringLiteral(":/resources/images/sonnary_128.png"))
                       .scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return icon;
}

TTextLabel *AboutDialog::createAppNameLabel(QWidget *parent)
{
    auto *name = new TTextLabel(parent);
    name->setFontPointSize(30);
    name->setBold(true);
    name->setAlignment(Qt::AlignCenter);
    return name;
}

void AboutDialog::setupUi()
{
    AboutDialogImpl &d = *m_impl;
    // Taller than the first design: the paragraph on usage statistics needs its own lines.
    setFixedSize(Uihelper::scaledX(480), Uihelper::scaledY(450));

    d.icon = createAppIcon(centralWidget());
    d.nameLabel = createAppNameLabel(centralWidget());

    d.versionCaption = new TTextLabel(centralWidget());
    d.versionCaption->setFixedHeight(Uihelper::scaledY(25));
    // The version is set once from the build constant and is left out of retranslateUi, since it
    // is not a translated text.
    d.versionLabel = new TTextLabel(QString::fromLatin1(services::kAppVersion), centralWidget());
    d.versionLabel->setFixedHeight(Uihelper::scaledY(25));

    d.aboutLabel = new TTextLabel(centralWidget());
    d.aboutLabel->setWordWrap(true);
    // Expanding vertically lets the description take the height left over by the fixed-height rows
    // around it.
    d.aboutLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    d.aboutLabel->setTextColor(QColor(QStringLiteral("#555555")));

    d.privacyLabel = new TTextLabel(centralWidget());
    d.privacyLabel->setObjectName(QStringLiteral("privacyLabel"));
    d.privacyLabel->setWordWrap(true);
    d.privacyLabel->setTextColor(QColor(QStringLiteral("#555555")));
    d.privacyLabel->setFontPointSize(11);

    d.visitCaption = new TTextLabel(centralWidget());

    d.linkLabel = new TTextLabel(centralWidget());
    d.linkLabel->setTextFormat(Qt::RichText);
    d.linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label itself opens a clicked link in the system browser, so the dialog needs no handler
    // for it.
    d.linkLabel->setOpenExternalLinks(true);
    // The address is ours, not a translatable text.
    d.linkLabel->setText(QStringLiteral("<a style='color: #32A770;' href=\"%1/\">%1</a>").arg(productPageUrl()));

    d.noticeLabel = new TTextLabel(centralWidget());
    d.noticeLabel->setTextColor(QColor(QStringLiteral("#7F7F7F")));
    d.noticeLabel->setFontPointSize(11);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(d.icon);
    header->addSpacing(Uihelper::scaledX(15));
    header->addWidget(d.nameLabel);
    header->addStretch();

    auto *versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(0, 0, 0, 0);
    versionRow->setSpacing(Uihelper::scaledX(2));
    versionRow->addWidget(d.versionCaption);
    versionRow->addWidget(d.versionLabel);
    versionRow->addStretch();

    auto *layout = new QVBoxLayout(centralWidget());
    layout->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(20), Uihelper::scaledX(50),
                               Uihelper::scaledY(20));
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addSpacing(Uihelper::scaledY(10));
    layout->addLayout(versionRow);
    layout->addSpacing(Uihelper::scaledY(25));
    layout->addWidget(d.aboutLabel);
    layout->addSpacing(Uihelper::scaledY(10));
    layout->addWidget(d.privacyLabel);
    layout->addSpacing(Uihelper::scaledY(15));
    layout->addWidget(d.visitCaption);
    layout->addWidget(d.linkLabel);
    layout->addStretch();
    layout->addWidget(d.noticeLabel);
}

void AboutDialog::retranslateUi()
{
    AboutDialogImpl &d = *m_impl;
    setTitle(tr("About"));
    d.nameLabel->setText(tr("Sonnary"));
    d.versionCaption->setText(tr("Version:"));
    d.aboutLabel->setText(
        tr("Kestrane Technology Limited. is a technology company that makes audio and video software: "
           "programs for downloading, converting, recording and editing music and video. Many customers "
           "around the world use our programs on desktop and mobile systems as well as our online tools. "
           "Whatever we build, we aim at one thing: to make the digital life of our users easier."));
    d.privacyLabel->setText(
        tr("While \"Send anonymous usage statistics\" is on in Preferences, Sonnary sends a random "
           "installation ID, its version, the operating system, language, country and screen size, and "
           "which functions are used, with the file types: never file names, paths or tags. DO_NOT_TRACK=1 "
           "turns it off too. The update check sends only the program's version."));
    d.visitCaption->setText(tr("To learn more please visit:"));
    d.noticeLabel->setText(tr("Copyright \u00A9 Kestrane Technology Limited. All rights reserved."));
}

void AboutDialog::changeEvent(QEvent *event)
{
    // Only a language change rebuilds the texts; every event, including that one, is still passed
    // on to the base dialog.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    TBaseDialog::changeEvent(event);
}
