#pragma once

// Codes passed with every event of a stage; the window switches on the values.
enum CheckEventCode {
    CHECK_EVENT_PASSED = 0,        // the stage ended without a fault; its last event
    CHECK_EVENT_FAILED = 1,        // the stage found a fault; as a rule its last event
    CHECK_EVENT_LOGIN_FAILED = 2,  // the POP3 server refused the user name or password
    CHECK_EVENT_PAUSED = 3,        // used by the window only, never sent by a stage
    CHECK_EVENT_PROGRESS = 4,      // a progress or information line; the stage goes on
};

// The code's name in log lines.
constexpr const char* checkEventName(int code)
{
    switch (code) {
    case CHECK_EVENT_PASSED: return "passed";
    case CHECK_EVENT_FAILED: return "failed";
    case CHECK_EVENT_LOGIN_FAILED: return "login failed";
    case CHECK_EVENT_PAUSED: return "paused";
    case CHECK_EVENT_PROGRESS: return "progress";
    default: return "unknown code";
    }
}
