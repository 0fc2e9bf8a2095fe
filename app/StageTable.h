#pragma once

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
