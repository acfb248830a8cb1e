#pragma once

#include "httptestserver.h"
#include "services/businessmanager.h"

#include <QTest>
#include <QWidget>

// The set-up shared by the tests of the program's views.
namespace viewtestsupport {

// Starts collect on 127.0.0.1 and points the program's usage events at it, sent every
// sendIntervalMs under a real-looking tracking ID (with the placeholder nothing would be
// sent). False when the server could not listen or its address was refused.
inline bool collectUsageEvents(HttpTestServer &collect, int sendIntervalMs)
{
    BusinessManager *business = BusinessManager::instance();
    if (!collect.listen() || !business->setAnalyticsBaseUrl(collect.baseUrl()))
        return false;
    business->setAnalyticsTrackingId(QStringLiteral("UA-123456789-1"));
    business->setAnalyticsSendInterval(sendIntervalMs);
    return true;
}

// Waits until collect has heard nothing new for quietMs: usage events an earlier test caused
// may still be on their way (queued to the GUI thread, then sent on the next tick) when the
// next test clears the log.
inline void settleUsageEvents(const HttpTestServer &collect, int quietMs = 100)
{
    int heard = -1;
    while (heard != collect.requests().size()) {
        heard = collect.requests().size();
        QTest::qWait(quietMs);
    }
}

// Gives the widget its size, shows it and waits until the window system has exposed it.
inline bool showExposed(QWidget *widget, int width, int height)
{
    widget->resize(width, height);
    widget->show();
    return QTest::qWaitForWindowExposed(widget);
}

} // namespace viewtestsupport
