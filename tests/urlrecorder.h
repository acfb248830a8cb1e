#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace testsupport {

// Stands in for the browser and the file manager: install it with
// QDesktopServices::setUrlHandler(scheme, &recorder, "open") and it records every address the
// program asks the desktop to open, so that no test starts a real one.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace testsupport
