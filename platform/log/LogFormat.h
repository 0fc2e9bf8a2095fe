#pragma once

// The formats of ACE_Log_Msg::log checked while compiling. ACE reads a format its own way:
// "%l" is the source line, "%z" a wide character, and it takes no printf length modifier, so
// "(%ld)" prints "(286d)" and a long passed for "%d" loses its upper half. Every PG_LOG
// format is a pglog::Format, built at compile time from a string literal; a format that ACE
// would misread, or whose conversions do not fit the arguments, does not compile.
//
// The conversions taken (with the flags "-+ #0", a width and a precision; "*" takes an int):
//   %d %i %u %o %x %X %c   int or a smaller integer (an enum of that size too)
//   %q %b                  64-bit signed integer (long, ssize_t);  %Q %B  64-bit unsigned (size_t)
//   %f %F %e %E %g %G %A   double
//   %s %C                  const char*;  %p  const char*, then ": " and the errno text
//   %@                     any pointer
//   %M %m %N %n %P %t %D %T  priority, errno text, file, program, pid, thread, date, time
//   %%                     a percent sign

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace pglog {

enum class ArgKind : unsigned char { Int, Int64, UInt64, Double, Text, Pointer, Unsupported };

template <typename T>
constexpr ArgKind argKind()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)
        return ArgKind::Text;
    else if constexpr (std::is_pointer_v<U>)
        return ArgKind::Pointer;
    else if constexpr (std::is_enum_v<U>)
        return argKind<std::underlying_type_t<U>>();
    else if constexpr (std::is_integral_v<U>)
        return sizeof(U) <= sizeof(int) ? ArgKind::Int : std::is_signed_v<U> ? ArgKind::Int64 : ArgKind::UInt64;
    else if constexpr (std::is_same_v<U, double> || std::is_same_v<U, float>)
        return ArgKind::Double;
    else
        return ArgKind::Unsupported;
}

enum class FormatProblem {
    None,
    LengthModifier,     // %l (ACE: the line number), %ll, %z (ACE: a wide character), %h, %L, %j
    UnknownConversion,  // a letter ACE does not convert, or one this program never wants
    DanglingPercent,    // a "%" that ends the format
    MissingArgument,
    ExtraArgument,
    ArgumentMismatch,   // the argument is not of the kind the conversion reads
};

struct FormatCheck {
    FormatProblem problem = FormatProblem::None;
    std::size_t position = 0;  // of the "%" that starts the faulty conversion
};

namespace detail {

constexpr bool isFlagOrWidth(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
}

// The argument kind a conversion reads; `takes` false for conversions that read none.
struct Conversion {
    bool known = false;
    bool takes = false;
    ArgKind kind = ArgKind::Int;
};

constexpr Conversion conversion(char c)
{
    switch (c) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
        return {true, true, ArgKind::Int};
    case 'q': case 'b':
        return {true, true, ArgKind::Int64};
    case 'Q': case 'B':
        return {true, true, ArgKind::UInt64};
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'A':
        return {true, true, ArgKind::Double};
    case 's': case 'C': case 'p':
        return {true, true, ArgKind::Text};
    case '@':
        return {true, true, ArgKind::Pointer};
    case 'M': case 'm': case 'N': case 'n': case 'P': case 't': case 'D': case 'T':
        return {true, false, ArgKind::Int};
    default:
        return {};
    }
}

constexpr bool isLengthModifier(char c)
{
    return c == 'l' || c == 'z' || c == 'h' || c == 'L' || c == 'j';
}

constexpr bool fits(ArgKind wanted, ArgKind given)
{
    return wanted == given || (wanted == ArgKind::Pointer && given == ArgKind::Text);
}

}  // namespace detail

// Checks `format` against the kinds of the arguments that follow it, as ACE will read them.
constexpr FormatCheck checkFormat(std::string_view format, const ArgKind* kinds, std::size_t count)
{
    std::size_t next = 0;  // the next argument to be read
    const auto take = [&](ArgKind wanted, std::size_t at) -> FormatCheck {
        if (next == count)
            return {FormatProblem::MissingArgument, at};
        if (!detail::fits(wanted, kinds[next++]))
            return {FormatProblem::ArgumentMismatch, at};
        return {};
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%')
            continue;
        for (; i < format.size() && (detail::isFlagOrWidth(format[i]) || format[i] == '*'); ++i) {
            if (format[i] == '*')
                if (const FormatCheck width = take(ArgKind::Int, start); width.problem != FormatProblem::None)
                    return width;
        }
        if (i == format.size())
            return {FormatProblem::DanglingPercent, start};
        if (detail::isLengthModifier(format[i]))
            return {FormatProblem::LengthModifier, start};
        const detail::Conversion c = detail::conversion(format[i]);
        if (!c.known)
            return {FormatProblem::UnknownConversion, start};
        if ((format[i] == 'D' || format[i] == 'T') && format.substr(start, i - start).find('#') != std::string_view::npos)
            return {FormatProblem::UnknownConversion, start};  // "%#T" would read an ACE_Time_Value*
        if (c.takes)
            if (const FormatCheck read = take(c.kind, start); read.problem != FormatProblem::None)
                return read;
    }
    if (next != count)
        return {FormatProblem::ExtraArgument, format.size()};
    return {};
}

// Called only when a format is refused; not being constexpr, each stops the compilation with
// its own name in the message.
void PG_LOG_format_has_a_printf_length_modifier_that_ACE_misreads();
void PG_LOG_format_has_a_conversion_that_ACE_does_not_take();
void PG_LOG_format_ends_with_a_lone_percent_sign();
void PG_LOG_format_has_more_conversions_than_arguments();
void PG_LOG_format_has_more_arguments_than_conversions();
void PG_LOG_format_conversion_does_not_fit_its_argument();

// A log format checked against the argument types Args when it is built from a literal.
template <typename... Args>
class Format {
public:
    template <std::size_t N>
    consteval Format(const char (&text)[N]) : text_(text)  // NOLINT: implicit on purpose
    {
        constexpr std::array<ArgKind, sizeof...(Args)> kinds{argKind<Args>()...};
        switch (checkFormat(std::string_view(text, N - 1), kinds.data(), kinds.size()).problem) {
        case FormatProblem::None: break;
        case FormatProblem::LengthModifier: PG_LOG_format_has_a_printf_length_modifier_that_ACE_misreads(); break;
        case FormatProblem::UnknownConversion: PG_LOG_format_has_a_conversion_that_ACE_does_not_take(); break;
        case FormatProblem::DanglingPercent: PG_LOG_format_ends_with_a_lone_percent_sign(); break;
        case FormatProblem::MissingArgument: PG_LOG_format_has_more_conversions_than_arguments(); break;
        case FormatProblem::ExtraArgument: PG_LOG_format_has_more_arguments_than_conversions(); break;
        case FormatProblem::ArgumentMismatch: PG_LOG_format_conversion_does_not_fit_its_argument(); break;
        }
    }

    const char* text() const { return text_; }

private:
    const char* text_;
};

}  // namespace pglog
