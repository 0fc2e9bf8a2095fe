/*
 * Sends every ACE log record of each thread that has been wired to it into one file, through
 * LogFileSink. The file's directory comes from POSTGAUGE_LOG_DIR, XDG_STATE_HOME or HOME. The file
 * is opened lazily on the first write or path query, and it is rolled when the next line would
 * pass the roll size. logFormat puts a local timestamp, milliseconds, the kernel thread id and %M
 * before each format. The level gate is the atomic logLevel_, compared against each line's
 * priority before anything is formatted.
 */
#include "platform/log/LogManager.h"

#include "platform/util/AsciiCase.h"

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Callback.h>
#include <ace/Log_Record.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

// Read with relaxed ordering by pglog::enabled. A line is written only when its priority is not
// below this value.
std::atomic<ACE_Log_Priority> IM_LogManager::logLevel_{LM_INFO};

namespace {

constexpr std::uintmax_t kDefaultRollSize = 5u * 1024 * 1024;
// A roll shifts .2 to .3, .1 to .2 and the current file to .1. So at most three old files are kept
// besides postgauge.log, and the old .3 is replaced.
constexpr int kKeptFiles = 3;

std::string defaultDirectory()
{
    if (const char* dir = std::getenv("POSTGAUGE_LOG_DIR"); dir && *dir)
        return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/postgauge";
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the log goes under /tmp/.local/state/postgauge.
    return std::string(home && *home ? home : "/tmp") + "/.local/state/postgauge";
}

}  // namespace

// Receives every formatted record of every thread and appends it to the file.
class LogFileSink : public ACE_Log_Msg_Callback {
public:
    void log(ACE_Log_Record& record) override
    {
        std::lock_guard guard(lock_);
        // When the file cannot be opened, the record is dropped, and the open is tried again on
        // the next record.
        if (!openLocked())
            return;
        std::string line = record.msg_data();
        if (line.empty() || line.back() != '\n')
            line += '\n';
        // Roll before a line that would take the file past its size, so that the
        // newest line is always in the current file.
        const auto size = static_cast<std::uintmax_t>(out_.tellp());
        // The size > 0 test keeps a line longer than rollSize_ from rolling an empty file: the
        // line is written whole instead. With a 5 MiB limit and a file 10 bytes short of it, a
        // 20-byte line first rolls, then starts the fresh file.
        if (size > 0 && size + line.size() > rollSize_)
            rollLocked();
        out_ << line;
        out_.flush();
    }

    std::string path()
    {
        std::lock_guard guard(lock_);
        return openLocked() ? path_ : std::string();
    }

    void setDirectory(const std::string& directory)
    {
        std::lock_guard guard(lock_);
        // Closing makes the next openLocked reopen under the new directory. path_ stays empty
        // until then.
        out_.close();
        directory_ = directory;
        path_.clear();
    }

    void setRollSize(std::uintmax_t bytes)
    {
        std::lock_guard guard(lock_);
        rollSize_ = bytes;
    }

private:
    bool openLocked()
    {
        if (out_.is_open())
            return true;
        if (directory_.empty())
            directory_ = defaultDirectory();
        std::error_code ec;
        fs::create_directories(directory_, ec);
        // Errors from create_directories are ignored here; a directory that cannot be used shows
        // up as a failed open just below.
        path_ = fs::absolute(directory_ + "/postgauge.log", ec).string();
        out_.open(path_, std::ios::app | std::ios::binary);
        if (!out_.is_open()) {
            path_.clear();
            return false;
        }
        return true;
    }

    void rollLocked()
    {
        out_.close();
        std::error_code ec;
        for (int n = kKeptFiles - 1; n >= 1; --n)
            fs::rename(path_ + "." + std::to_string(n), path_ + "." + std::to_string(n + 1), ec);
        fs::rename(path_, path_ + ".1", ec);
        // If the reopen fails, out_ stays closed, and the next log call reopens the file in append
        // mode through openLocked.
        out_.open(path_, std::ios::trunc | std::ios::binary);
    }

    std::mutex lock_;
    std::ofstream out_;
    std::string directory_;
    std::string path_;
    std::uintmax_t rollSize_ = kDefaultRollSize;
};

IM_LogManager::IM_LogManager() : sink_(std::make_unique<LogFileSink>()) {}

IM_LogManager::~IM_LogManager() = default;

IM_LogManager* IM_LogManager::instance()
{
    // Never destroyed: threads may log until the very end of the process.
    static IM_LogManager* manager = new IM_LogManager();
    return manager;
}

int IM_LogManager::initLog4NoACEThread()
{
    ACE_Log_Msg* msg = ACE_Log_Msg::instance();
    if (msg == nullptr)
        return -1;
    // ACE_Log_Msg::instance is per thread. pglog::write therefore calls this for every thread
    // whose log object does not yet point at the sink.
    msg->msg_callback(sink_.get());
    msg->set_flags(ACE_Log_Msg::MSG_CALLBACK);
    msg->clr_flags(ACE_Log_Msg::STDERR | ACE_Log_Msg::OSTREAM | ACE_Log_Msg::LOGGER
                   | ACE_Log_Msg::SYSLOG | ACE_Log_Msg::VERBOSE | ACE_Log_Msg::VERBOSE_LITE);
    // ACE's own mask passes everything; the program's gate is logLevel_.
    msg->priority_mask(~0u, ACE_Log_Msg::THREAD);
    return 0;
}

bool IM_LogManager::writesThrough(const ACE_Log_Msg& msg) const
{
    return msg.msg_callback() == sink_.get();
}

void IM_LogManager::logFormat(std::string& out, const char* format)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    const size_t used = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // The prefix takes the form "<date> <time>.042 [1234] ", followed by %M and the caller's
    // format.
    std::snprintf(stamp + used, sizeof stamp - used, ".%03d [%ld] ", static_cast<int>(millis),
                  static_cast<long>(::syscall(SYS_gettid)));
    out.assign(stamp);
    out += "%M ";  // ACE expands it to the priority name
    out += format ? format : "";
}

std::string IM_LogManager::logFile() const
{
    return sink_->path();
}

void IM_LogManager::setDirectory(const std::string& directory)
{
    sink_->setDirectory(directory);
}

void IM_LogManager::setRollSize(std::uintmax_t bytes)
{
    sink_->setRollSize(bytes);
}

bool IM_LogManager::setLevelFromText(const std::string& value)
{
    static const struct {
        const char* name;
        ACE_Log_Priority priority;
    } names[] = {
        {"trace", LM_TRACE},     {"debug", LM_DEBUG},         {"info", LM_INFO},
        {"notice", LM_NOTICE},   {"warning", LM_WARNING},     {"startup", LM_STARTUP},
        {"error", LM_ERROR},     {"critical", LM_CRITICAL},   {"alert", LM_ALERT},
        {"emergency", LM_EMERGENCY}, {"shutdown", LM_SHUTDOWN},
    };
    std::string name = asciiLower(value);
    // Both "LM_Error" and "error" choose LM_ERROR, since the name is lowercased and a leading
    // "lm_" is dropped.
    if (name.rfind("lm_", 0) == 0)
        name.erase(0, 3);
    for (const auto& entry : names) {
        if (name == entry.name) {
            logLevel_ = entry.priority;
            return true;
        }
    }
    // Fewer than nine digits keeps std::stoul within range. A number such as "64" is taken as the
    // priority value as it stands.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 9) {
        logLevel_ = static_cast<ACE_Log_Priority>(std::stoul(name));
        return true;
    }
    return false;
}

int copyLogFile(const std::string& destination, std::error_code* error)
{
    const std::string path = IM_LogManager::instance()->logFile();
    if (path.empty())
        return -1;
    std::error_code ec;
    fs::copy_file(path, destination, fs::copy_options::overwrite_existing, ec);
    // The error code is stored on success too, so the caller sees it cleared.
    if (error != nullptr)
        *error = ec;
    return ec ? -1 : 0;
}

std::string maskedSecret(const std::string& secret)
{
    // Every non-empty secret shows as six asterisks, whatever its length; an empty one stays
    // empty.
    return secret.empty() ? std::string() : std::string("******");
}
