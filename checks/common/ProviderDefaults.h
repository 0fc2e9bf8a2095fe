#pragma once

// The provider's own servers and service number: the defaults of the MAILCHECK keys and
// the number that ends the failure texts pointing at the provider.
namespace provider {

inline constexpr char kDefaultPop3Server[] = "pop.postgauge.example";
inline constexpr char kDefaultSmtpServer[] = "smtp.postgauge.example";
inline constexpr char kDefaultImapServer[] = "imap.postgauge.example";

inline constexpr int kDefaultPop3Port = 110;
inline constexpr int kDefaultSmtpPort = 25;
inline constexpr int kDefaultImapPort = 143;

}  // namespace provider

// The provider's customer-service hotline, shown after "请致电客服电话".
inline constexpr char SERVICE_HOTLINE[] = "400-000-0000";
