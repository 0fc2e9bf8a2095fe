#pragma once

#include <string>

// The terminal client's own texts (usage, prompts, the frame around the events) in the
// user's language, through gettext: English in the C and English locales, Chinese under
// zh_* (catalogue app/cli/po/zh.po). The events' texts are the stages' own and JSON output
// never changes.
inline constexpr char kMessagesDomain[] = "postgauge-cli";

// Follows the environment's language for messages and finds the catalogue: "locale" beside
// the executable (the build folder), else the installed locale folder relative to it. A
// language whose locale is not installed on the machine is still followed.
void setUpMessages();

// `english` in the user's language (itself when there is no translation).
const char* tr(const char* english);

// Marks a text that is translated later, where it is shown (for the catalogue's extraction).
constexpr const char* N_(const char* english) { return english; }
