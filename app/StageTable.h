#pragma once

#include "platform/ui/UIDefs.h"

#include <optional>
#include <string>

// What the window shows of each stage (currentStage 1 to 5).
struct StageInfo {
    const char* prefix;       // names the stage's controls: prefix + "Layout", "Label", ...
    const char* displayName;
    const char* startText;
    const char* pauseText;
    const char* resumeText;
};

// The row of `stage`, or null outside 1 to 5 (stage 5, all done, has no texts).
const StageInfo* stageInfo(int stage);

// The stage whose message section is named `sectionName` (prefix + "VerticalLayout"); null
// for none.
const StageInfo* stageOfSection(const std::string& sectionName);

// Text colours: darker shades of the skin's green and orange (#70B218, #FF9D1F, kept for icons
// and bars), which reach 4.5:1 on white.
constexpr DWORD kPassedText = 0xFF528212;
constexpr DWORD kFailedText = 0xFFAD6200;
constexpr DWORD kCheckingText = 0xFF1F6FEB;
constexpr DWORD kWaitingText = 0xFF5F6B7A;

// The states a stage's row shows.
enum class StageRowState { Waiting, Checking, Passed, Failed, Paused };

// How a stage's row looks in one state.
struct StageRowLook {
    const char* pictureSuffix;  // the row's picture: ..\Components\<prefix><suffix>.png
    const char* mark;           // the state icon's picture; null: the icon gives way to the spinner
    const char* state;          // the state word
    const char* line;           // the progress line's picture
    DWORD stateColour;          // the state word's colour
};

inline constexpr const char* kSpinnerPicture = "..\\images\\circumrotate.gif";

// The state an event code puts the row in; `resetting` while check again puts the rows back to
// waiting (they get the pause code). None for a code the window does not know.
std::optional<StageRowState> stageRowState(int code, bool resetting);

const StageRowLook& stageRowLook(StageRowState state);

// The row picture of stage `prefix` in `look`, as a skin image attribute; the plain picture when
// there is no look.
std::string stageRowPicture(const std::string& prefix, const StageRowLook* look);
