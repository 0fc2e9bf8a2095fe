#include "app/StageTable.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<StageInfo, 5> kStages = {{
    {"NetworkCheck", "网络检测", "开始网络检测，请稍候...", "网络检测已暂停", "正在恢复网络检测..."},
    {"DNSCheck", "DNS检测", "开始DNS检测，请稍候...", "DNS检测已暂停", "正在恢复DNS检测..."},
    {"ServerCheck", "邮件服务器检测", "开始邮件服务检测，请稍候...", "邮件服务检测已暂停", "正在恢复邮件服务检测..."},
    {"MailCheck", "收发邮件检测", "开始收发邮件检测，请稍候...", "收发邮件检测已暂停", "正在恢复收发邮件检测..."},
    {"AllCheck", "检测完成", "", "", ""},
}};

}  // namespace

const StageInfo* stageInfo(int stage)
{
    return stage >= 1 && stage <= 5 ? &kStages[static_cast<size_t>(stage - 1)] : nullptr;
}

const StageInfo* stageOfSection(const std::string& sectionName)
{
    for (const StageInfo& info : kStages)
        if (sectionName == std::string(info.prefix) + "VerticalLayout")
            return &info;
    return nullptr;
}
