#pragma once

#include <QDateTime>
#include <QDebug>
#include <QString>

// The application log: a coloured console copy and a daily file "app.txt" in the log folder.
namespace vlog {

// Builds the two sinks and registers the logger "sonnary". Call once, after the application
// identity is set and before any other log call.
void initLogger();

// Logs the text verbatim at level info; braces and percent signs are not placeholders.
// Callable from any thread. Dropped when no logger is registered.
void info(const QString &message);

// Writes out what the sinks hold (the periodic flush does this every 5 seconds).
void flush();

// "[date time] [qDebug] [function signature] [line: n]", the prefix of a diagnostic line
// written to Qt's debug output (never to the log file).
QByteArray debugLinePrefix(const char *function, int line);

} // namespace vlog

// Writes a diagnostic line: VLOG_DEBUG() << "message";
#define VLOG_DEBUG() qDebug() << vlog::debugLinePrefix(Q_FUNC_INFO, __LINE__).constData()
