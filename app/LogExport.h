#pragma once

#include <string>

// The log copied to a place the user chose, and what the message list then says about it.
struct LogExport {
    bool saved = false;
    // "日志已保存到：PATH", or "日志未能保存到：PATH（REASON）"; one line whatever the path holds.
    std::string line;
};

LogExport exportLog(const std::string& path);
