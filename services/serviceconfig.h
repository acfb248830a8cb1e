#pragma once

#include <QString>
#include <QUrl>

// Where the online services live and what the program tells them about itself. Every web
// address the services use is named here and nowhere else.
namespace services {

// The application version reported to analytics and to the update service.
inline constexpr char kAppVersion[] = "2.0.0";

// Measurement Protocol (version 1) collect endpoint: base address and path.
inline constexpr char kAnalyticsBaseUrl[] = "https://www.google-analytics.com";
inline constexpr char kAnalyticsCollectPath[] = "/collect";

// The analytics property the hits are counted under; set by whoever deploys the program.
// This placeholder is no property: as long as it stands, no usage statistics are sent.
inline constexpr char kAnalyticsTrackingId[] = "UA-000000000-1";

// The user's two switches in the settings, both on unless turned off.
inline constexpr char kSendUsageStatisticsKey[] = "SendUsageStatistics";
inline constexpr char kCheckForUpdatesAtStartKey[] = "CheckForUpdatesAtStart";

// The maker's update service: base address, path and the query values that name us.
inline constexpr char kUpdateServiceBaseUrl[] = "https://update.kestrane.com";
inline constexpr char kUpdateInfoPath[] = "/v1/upgradeinfo";
inline constexpr char kUpdateProduct[] = "sonnary";
inline constexpr char kUpdatePlatform[] = "linux";

// True for an https address with a host, and for a plain http address only when its host is
// a loopback IP literal (a server on this machine, such as a test's). Nothing else may carry
// the program's requests.
bool isAllowedServiceUrl(const QUrl &url);

// base with path appended to base's own path; base's query and fragment are dropped.
QUrl serviceUrl(const QUrl &base, const QString &path);

// True for a tracking ID of the form "UA-", account digits, "-", property digits, whose
// account is not all zeros (the placeholder's).
bool isRealTrackingId(const QString &trackingId);

// True when the environment asks programs not to report usage: DO_NOT_TRACK set to 1 (or
// "true", "yes").
bool doNotTrackRequested();

} // namespace services
