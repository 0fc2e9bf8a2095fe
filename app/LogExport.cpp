/*
 * Copies the program's log file to a path the user chose and turns the outcome into one message
 * line. Common file-system errors become short Chinese reasons; any other error falls back to its
 * error code and the system's text.
 */
#include "app/LogExport.h"

#include "platform/log/Log.h"
#include "platform/log/LogManager.h"

#include <filesystem>
#include <system_error>

namespace {

// Why a copy failed, in the user's words.
std::string copyFailure(const std::error_code& error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "没有写入权限";
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return "文件夹不存在";
    if (error == std::errc::no_space_on_device)
        return "磁盘空间不足";
    if (error == std::errc::read_only_file_system)
        return "磁盘为只读";
    if (error == std::errc::is_a_directory)
        return "该名称是一个文件夹";
    // Any other error shows its numeric value and the library's message, so no failure is left
    // without a reason.
    return "错误码 " + std::to_string(error.value()) + "：" + error.message();
}

// Line breaks in a path would split the message row.
std::string oneLine(std::string text)
{
    // Carriage returns and newlines become spaces, so a path holding a line break still fits on
    // one row.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

}  // namespace

LogExport exportLog(const std::string& path)
{
    std::error_code error;
    const std::string log = IM_LogManager::instance()->logFile();
    std::string failure;
    // The error_code overload of exists does not throw, and an error while checking counts as a
    // missing log.
    if (log.empty() || !std::filesystem::exists(log, error)) {
        failure = "找不到日志文件";
    } else if (copyLogFile(path, &error) != 0) {
        PG_LOG(LM_ERROR, "CMainDialog, [log export to %s failed: %s]", path.c_str(), error.message().c_str());
        failure = copyFailure(error);
    }
    LogExport result;
    result.saved = failure.empty();
    result.line = result.saved ? "日志已保存到：" + oneLine(path) : "日志未能保存到：" + oneLine(path) + "（" + failure + "）";
    return result;
}
