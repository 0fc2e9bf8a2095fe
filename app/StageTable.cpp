/*
 * Holds the fixed tables behind the stage rows: names and texts for each stage, indexed by stage
 * number, and one look for each row state. Lookups lead from event codes and section names to
 * these entries.
 */
#include "app/StageTable.h"

#include "framework/CheckEventCode.h"

#include <array>
#include <cstddef>

namespace {

// Order matters: stageInfo maps stage n to entry n - 1, so NetworkCheck is stage 1 and AllCheck is
// stage 5.
constexpr std::array<StageInfo, 5> kStages = {{
    {"NetworkCheck", "网络检测", "开始网络检测，请稍候...", "网络检测已暂停", "正在恢复网络检测..."},
    {"DNSCheck", "DNS检测", "开始DNS检测，请稍候...", "DNS检测已暂停", "正在恢复DNS检测..."},
    {"ServerCheck", "邮件服务器检测", "开始邮件服务检测，请稍候...", "邮件服务检测已暂停", "正在恢复邮件服务检测..."},
    {"MailCheck", "收发邮件检测", "开始收发邮件检测，请稍候...", "收发邮件检测已暂停", "正在恢复收发邮件检测..."},
    {"AllCheck", "检测完成", "", "", ""},
}};

constexpr StageRowLook kWaitingLook{"", "", "等待检测", "file='..\\images\\waitline.png'", kWaitingText};
// A null mark lets the spinner show instead of a state icon while the stage runs.
constexpr StageRowLook kCheckingLook{"2", nullptr, "正在检测", "file='..\\images\\CheckLine.png'", kCheckingText};
constexpr StageRowLook kPassedLook{"0", "file='..\\images\\complete.png'", "检测完成",
                                   "file='..\\images\\CompleteLine.png'", kPassedText};
constexpr StageRowLook kFailedLook{"1", "file='..\\images\\exclamation.png'", "检测失败",
                                   "file='..\\images\\ErrorLine.png'", kFailedText};
constexpr StageRowLook kPausedLook{"", "", "已暂停", "file='..\\images\\waitline.png'", kFailedText};

}  // namespace

const StageInfo* stageInfo(int stage)
{
    // Stage 3 gives kStages[2], ServerCheck; 0, 6 or a negative stage give null.
    return stage >= 1 && stage <= 5 ? &kStages[static_cast<size_t>(stage - 1)] : nullptr;
}

const StageInfo* stageOfSection(const std::string& sectionName)
{
    for (const StageInfo& info : kStages)
        if (sectionName == std::string(info.prefix) + "VerticalLayout")
            return &info;
    return nullptr;
}

std::optional<StageRowState> stageRowState(int code, bool resetting)
{
    switch (code) {
    case CHECK_EVENT_PASSED: return StageRowState::Passed;
    case CHECK_EVENT_FAILED:
    case CHECK_EVENT_LOGIN_FAILED: return StageRowState::Failed;
    // While check again resets, the pause code sent to each row shows it as waiting rather than
    // paused.
    case CHECK_EVENT_PAUSED: return resetting ? StageRowState::Waiting : StageRowState::Paused;
    case CHECK_EVENT_PROGRESS: return StageRowState::Checking;
    default: return std::nullopt;
    }
}

const StageRowLook& stageRowLook(StageRowState state)
{
    switch (state) {
    case StageRowState::Waiting: return kWaitingLook;
    case StageRowState::Checking: return kCheckingLook;
    case StageRowState::Passed: return kPassedLook;
    case StageRowState::Failed: return kFailedLook;
    case StageRowState::Paused: break;
    }
    // Reached for Paused and for any value outside the listed states.
    return kPausedLook;
}

std::string stageRowPicture(const std::string& prefix, const StageRowLook* look)
{
    // Prefix DNSCheck with the passed look gives file='..\Components\DNSCheck0.png'. With no look,
    // or with the waiting look whose suffix is empty, it gives file='..\Components\DNSCheck.png'.
    return "file='..\\Components\\" + prefix + (look != nullptr ? look->pictureSuffix : "") + ".png'";
}
