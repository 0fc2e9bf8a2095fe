#include "app/cli/Messages.h"

#include "framework/config/ConfigSearch.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <libintl.h>

namespace {

// The locale that names the language of messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string messagesLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return std::string();
}

std::string catalogueDirectory()
{
    const std::string program = application::executableDirectory();
    const std::string beside = program + "/locale";
    return std::filesystem::is_directory(beside) ? beside : program + "/" + PG_LOCALE_FROM_BIN;
}

}  // namespace

void setUpMessages()
{
    if (std::setlocale(LC_MESSAGES, "") == nullptr) {
        // The locale is not generated on this machine: gettext would fall back to English.
        // C.UTF-8 always exists and, unlike C, lets LANGUAGE name the catalogue.
        const std::string wanted = messagesLocale();
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        ::setenv("LANGUAGE", wanted.c_str(), 0);
    }
    ::bindtextdomain(kMessagesDomain, catalogueDirectory().c_str());
    ::bind_textdomain_codeset(kMessagesDomain, "UTF-8");
}

const char* tr(const char* english)
{
    return ::dgettext(kMessagesDomain, english);
}

