#pragma once

#include <string>

// What the closing hints of a full pass are built from.
struct SetupHintsInput {
    std::string domain;         // the mailbox's domain
    bool imapUse = true;        // [MAILCHECK] imapUse: list the IMAP server and the help address
    std::string configHelpUrl;  // [MAILCHECK] configHelpUrl: replaces the webmail help page when set
};

// The line that announces a full pass, shown before the hints.
inline constexpr char kAllStagesPassedText[] = "您的邮箱已检测完成，没有发现任何异常！";

// The input for a mailbox address (the domain is the part after its first "@") with the
// [MAILCHECK] keys of the configuration.
SetupHintsInput setupHintsFor(const std::string& mailAddress);

// How to set up a mail client for the domain: the help address, then the servers and ports,
// lines separated by "\r\n" (the text begins with one).
std::string composeSetupHints(const SetupHintsInput& input);
