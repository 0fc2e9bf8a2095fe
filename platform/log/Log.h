#pragma once

// The one log statement of the program.
//
//   PG_LOG(LM_INFO, "NetworkCheckTask, [connect http server host=%s]", host.c_str());
//   PG_LOG_TEXT(LM_ERROR, "DnsChecker, [domainName is null]");
//
// The format follows ACE_Log_Msg::log conventions, which differ from printf's (LogFormat.h
// lists them); a format ACE would misread, or that does not fit its arguments, does not
// compile. A line below IM_LogManager::logLevel_ costs one comparison and sets nothing up.

#include "platform/log/LogFormat.h"
#include "platform/log/LogManager.h"

#include <ace/Log_Msg.h>
#include <ace/OS_NS_errno.h>

#include <cerrno>
#include <string>
#include <type_traits>

namespace pglog {

inline const char* cstr(const char* text) { return text; }
inline const char* cstr(const std::string& text) { return text.c_str(); }

inline bool enabled(ACE_Log_Priority priority)
{
    return IM_LogManager::logLevel_.load(std::memory_order_relaxed) <= priority;
}

template <typename... Args>
void write(ACE_Log_Priority priority, const char* file, int line, Format<std::type_identity_t<Args>...> format,
           Args... args)
{
    if (!enabled(priority))
        return;
    const int savedErrno = errno;
    ACE_Log_Msg* msg = ACE_Log_Msg::instance();
    if (!IM_LogManager::instance()->writesThrough(*msg))
        IM_LogManager::instance()->initLog4NoACEThread();
    msg->conditional_set(file, line, 0, ACE_OS::last_error());
    std::string expanded;
    IM_LogManager::instance()->logFormat(expanded, format.text());
    msg->log(priority, expanded.c_str(), args...);
    errno = savedErrno;  // logging never disturbs the caller's error number
}

// The error number shown in log lines: errno when set, else the system's last error.
inline int lastErrorNumber()
{
    return errno != 0 ? errno : ACE_OS::last_error();
}

}  // namespace pglog

#define PG_LOG(priority, ...) ::pglog::write((priority), __FILE__, __LINE__, __VA_ARGS__)
#define PG_LOG_TEXT(priority, text) PG_LOG((priority), "%s", ::pglog::cstr(text))
