#pragma once

#include <ace/Log_Priority.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

class ACE_Log_Msg;
class LogFileSink;

// The program's log: one file written through ACE_Log_Msg by every thread.
//
// The file is $POSTGAUGE_LOG_DIR/postgauge.log, else $XDG_STATE_HOME/postgauge/postgauge.log,
// else ~/.local/state/postgauge/postgauge.log. It rolls at 5 MiB, keeping three old files
// (postgauge.log.1 ... .3). Each line: local time with milliseconds, thread id, priority
// name, text. Lines from several threads never interleave.
class IM_LogManager {
public:
    // Threshold: a line of priority P is written only when logLevel_ <= P.
    static std::atomic<ACE_Log_Priority> logLevel_;

    static IM_LogManager* instance();

    // Points the calling thread's ACE_Log_Msg at the program's log (opening the file
    // on first use). 0 or -1.
    int initLog4NoACEThread();

    // True when `msg` (a thread's ACE_Log_Msg) writes into the program's log. A thread that
    // ACE spawns copies some settings of its parent's ACE_Log_Msg but not this one, so every
    // thread is tested on its own.
    bool writesThrough(const ACE_Log_Msg& msg) const;

    // `out` becomes `format` with the line prefix (time, thread, priority) around it.
    void logFormat(std::string& out, const char* format);

    // Full path of the current log file, or "" when none is open.
    std::string logFile() const;

    // Uses `directory` (created when missing) instead of the default location; closes the
    // current file so that the next line opens the new one. For start-up code and tests.
    void setDirectory(const std::string& directory);

    // Sets logLevel_ from a "[COMMON] logLevel" value: a number or a priority name such
    // as "LM_DEBUG" or "debug". Unknown values leave the level unchanged; returns false then.
    static bool setLevelFromText(const std::string& value);

    // Size at which the file rolls; for tests.
    void setRollSize(std::uintmax_t bytes);

private:
    IM_LogManager();
    ~IM_LogManager();

    std::unique_ptr<LogFileSink> sink_;
};

// Copies the current log file to `destination`, overwriting it. 0 on success, -1 when
// there is no log file or the copy fails (then `error`, when given, says why).
int copyLogFile(const std::string& destination, std::error_code* error = nullptr);

// Text written in a log line in place of a secret such as a mailbox password.
std::string maskedSecret(const std::string& secret);
