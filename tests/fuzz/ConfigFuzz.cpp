// libFuzzer target: the configuration reader on arbitrary file contents (UTF-8, or GBK that
// it converts), then reads of keys it may hold; and the two conversions on the same bytes.
#include "platform/util/Config.h"
#include "platform/util/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Config config;
    config.load(text);
    // Without a BOM (which declares UTF-8), a file that is UTF-8 or converts from GBK gives
    // only UTF-8 values.
    const bool utf8Values = text.rfind("\xEF\xBB\xBF", 0) != 0 && (textenc::isValidUtf8(text) || textenc::gbkToUtf8(text));
    for (const char* section : {"COMMON", "MAILCHECK", "DnsCheck", "NETWORKCHECK"}) {
        for (const char* key : {"appName", "logLevel", "pop3Server", "pop3Port", "imapUse", "txt", "server1"}) {
            const std::string value = config.getStrValue(section, key, "\x01");
            if (utf8Values && !textenc::isValidUtf8(value))
                __builtin_trap();
            [[maybe_unused]] const int number = config.getIntValue(section, key, -1);
            [[maybe_unused]] const bool flag = config.getBoolValue(section, key, false);
        }
    }
    if (const auto utf8 = textenc::gbkToUtf8(text); utf8 && !textenc::isValidUtf8(*utf8))
        __builtin_trap();
    if (textenc::isValidUtf8(text))
        textenc::utf8ToGbk(text);
    return 0;
}
