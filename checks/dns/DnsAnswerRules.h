#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The comparison of expected answers (from the configuration) with the record lines a
// resolver gave, under the rule `checkType` chooses: 0 strict (equal lines), 1 left (the
// line begins with the answer), any other value loose (the answer inside the line). One
// matching expected answer is enough.

// What the lines of a record kind hold.
enum class LineKind {
    Text,   // TXT strings: compared byte for byte
    Names,  // MX and CNAME lines: host names without regard to ASCII case, a trailing dot
            // of a configured host ignored, and under the left rule the answer must end
            // where the line ends or a blank follows
};

// Judges one expected answer by a rule of its own (an SPF record is read as a record);
// nullopt leaves it to the line comparison.
using AnswerJudge = std::function<std::optional<bool>(const std::string& expected)>;

struct AnswerMatch {
    LineKind kind = LineKind::Text;
    AnswerJudge judge;
};

// The strict rule looks every expected answer up; the left and loose rules stop at the
// first match. Each expected answer found in no line is logged ("DNS Address Error"). An
// empty list on either side gives false ("get config info failed").
bool answerStrictCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                       const AnswerMatch& match = {});
bool answerLeftCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                     const AnswerMatch& match = {});
bool answerLooseCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                      const AnswerMatch& match = {});
// The rule of `checkType`.
bool answerCheck(int checkType, const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                 const AnswerMatch& match = {});

// Whether one line matches one expected answer under the rule of `checkType`.
bool lineMatches(int checkType, LineKind kind, const std::string& expected, const std::string& line);
