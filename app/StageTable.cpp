#include "app/StageTable.h"

#include <array>
#include <cctype>

namespace {

constexpr std::array<StageInfo, 5> kStages = {{
    {"NetworkCheck", "网络检测", "开始网络检测，请稍候...", "网络检测已暂停", "正在恢复网络检测..."},
    {"DNSCheck", "DNS检测", "开始DNS检测，请稍候...", "DNS检测已暂停", "正在恢复DNS检测..."},
    {"ServerCheck", "邮件服务器检测", "开始邮件服务检测，请稍候...", "邮件服务检测已暂停", "正在恢复邮件服务检测..."},
    {"MailCheck", "收发邮件检测", "开始收发邮件检测，请稍候...", "收发邮件检测已暂停", "正在恢复收发邮件检测..."},
    {"AllCheck", "检测完成", "", "", ""},
}};

bool isAddressByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (std::isalnum(byte) || c == '-' || c == '.' || c == '_');
}

bool allAddressBytes(const std::string& text)
{
    for (char c : text)
        if (!isAddressByte(c))
            return false;
    return true;
}

}  // namespace

const StageInfo* stageInfo(int stage)
{
    return stage >= 1 && stage <= 5 ? &kStages[static_cast<size_t>(stage - 1)] : nullptr;
}

bool isValidMailAddress(const std::string& address)
{
    if (address.size() < 2 || address.size() > 64)
        return false;
    for (const char* pair : {"..", ".-", "._", "--", "-.", "-_", "__", "_.", "_-"})
        if (address.find(pair) != std::string::npos)
            return false;
    const auto at = address.find('@');
    const auto lastDot = address.rfind('.');
    if (at == std::string::npos || at == 0 || lastDot == std::string::npos || at >= lastDot)
        return false;
    if (!allAddressBytes(address.substr(0, at)))
        return false;
    const std::string domain = address.substr(at + 1, lastDot - at - 1);
    if (domain.empty() || domain.back() == '.' || !std::isalnum(static_cast<unsigned char>(domain.front())) ||
        static_cast<unsigned char>(domain.front()) >= 0x80 || !allAddressBytes(domain))
        return false;
    return lastDot + 1 < address.size();  // the top level: present, not examined
}
