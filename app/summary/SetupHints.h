#pragma once

#include "platform/net/TlsReport.h"

#include <string>

// What the closing hints of a full pass are built from.
struct SetupHintsInput {
    std::string domain;         // the mailbox's domain
    bool imapUse = true;        // [MAILCHECK] imapUse: list the IMAP server and the help address
    std::string configHelpUrl;  // [MAILCHECK] configHelpUrl: replaces the webmail help page when set
    // The port lines' values: the well-known plain ports, or, when a service's security key
    // is set, its effective port followed by the encryption.
    std::string pop3Port = "110";
    std::string smtpPort = "25";
    std::string imapPort = "143";
    // Shown in a terminal: the help address is to be visited, not clicked.
    bool inTerminal = false;
};

// "995（SSL/TLS）", "587（STARTTLS）", or the bare port for none.
std::string portWithSecurity(int port, TransportSecurity security);

// The line that announces a full pass, shown before the hints.
inline constexpr char kAllStagesPassedText[] = "您的邮箱已检测完成，没有发现任何异常！";

// The input for a mailbox address (the domain is the part after its first "@") with the
// [MAILCHECK] keys of the configuration.
SetupHintsInput setupHintsFor(const std::string& mailAddress);

// How to set up a mail client for the domain: the help address, then the servers and ports,
// lines separated by "\r\n" (the text begins with one).
std::string composeSetupHints(const SetupHintsInput& input);
