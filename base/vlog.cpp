#include "base/vlog.h"

#include "base/utils.h"

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlog {

namespace {
const char *const kLoggerName = "sonnary";
}

void initLogger()
{
    try {
        auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
        console->set_level(spdlog::level::debug);
        console->set_pattern("%^[%Y-%m-%d %H:%M:%S:%e] [%n] [%t] [%l] %v%$");

        const std::string fileName = (utils::getLogPath() + QStringLiteral("/app.txt")).toLocal8Bit().toStdString();
        // The log names the user's files: each day's file is made for the user alone, before
        // spdlog opens it, and one left more open by an earlier version is closed.
        spdlog::file_event_handlers privateFiles;
        privateFiles.before_open = [](const spdlog::filename_t &name) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0)
                ::close(fd);
        };
        privateFiles.after_open = [](const spdlog::filename_t &, std::FILE *stream) { ::fchmod(::fileno(stream), 0600); };
        auto file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(fileName, 0, 0, false, 0, privateFiles);
        file->set_level(spdlog::level::info);
        file->set_pattern("[%Y-%m-%d %H:%M:%S:%e] [%n] [%t] [%l] %v");

        spdlog::flush_every(std::chrono::seconds(5));

        auto logger = std::make_shared<spdlog::logger>(kLoggerName, spdlog::sinks_init_list{console, file});
        logger->set_level(spdlog::level::debug);
        // A second initialisation (tests) replaces the earlier logger instead of throwing.
        spdlog::drop(kLoggerName);
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex &ex) {
        std::printf("Log initialization failed: %s\n", ex.what());
    }
}

void info(const QString &message)
{
    auto logger = spdlog::get(kLoggerName);
    if (!logger)
        return;
    const QByteArray text = message.toLocal8Bit();
    // Passed as a plain string view, so "{}" in the text is never read as a placeholder.
    logger->info(spdlog::string_view_t(text.constData(), static_cast<size_t>(text.size())));
}

void flush()
{
    if (auto logger = spdlog::get(kLoggerName))
        logger->flush();
}

QByteArray debugLinePrefix(const char *function, int line)
{
    return QStringLiteral("[%1] [qDebug] [%2] [line: %3]")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")),
             QString::fromLatin1(function), QString::number(line))
        .toLatin1();
}

} // namespace vlog
