#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::encoder {

// One element of an encoder command line: an option with or without its value, or a
// positional argument (an input such as a file name or "dvd://1").
struct ArgToken {
    std::string option; // without the leading '-'; empty for a positional argument
    std::string value;  // the option's value, or the positional text
    bool hasValue = false;

    bool isPositional() const { return option.empty(); }
    static ArgToken flag(std::string name) { return {std::move(name), {}, false}; }
    static ArgToken withValue(std::string name, std::string v)
    {
        return {std::move(name), std::move(v), true};
    }
};

// The command line as the encoder received it, in order. Options keep their place when they
// are changed, so everything this program does not touch reaches the engine as it came.
class ArgList {
public:
    static ArgList parse(const std::vector<std::string>& argv);
    std::vector<std::string> toArgv() const;

    std::vector<ArgToken>& tokens() { return m_tokens; }
    const std::vector<ArgToken>& tokens() const { return m_tokens; }

    bool has(std::string_view option) const;
    // Value of the last occurrence (the engine lets the last one win).
    std::optional<std::string> last(std::string_view option) const;
    // Values of every occurrence, in order.
    std::vector<std::string> all(std::string_view option) const;
    // The first positional argument: the main input.
    std::optional<std::string> firstInput() const;

    void removeAll(std::string_view option);
    // Gives every occurrence the value; appends the option when there is none.
    void setAll(std::string_view option, const std::string& value);
    // Inserts before the first occurrence of `before`, or appends when it is absent.
    void insertBefore(std::string_view before, ArgToken token);
    void append(ArgToken token) { m_tokens.push_back(std::move(token)); }

private:
    std::vector<ArgToken> m_tokens;
};

// "a=1:b:c=x" as (name, value) pairs; a name without '=' has no value.
struct SubOption {
    std::string name;
    std::optional<std::string> value;
};
std::vector<SubOption> splitSubOptions(std::string_view text);
std::string joinSubOptions(const std::vector<SubOption>& options);
// The value of the last sub-option called `name` in `text`.
std::optional<std::string> subOptionValue(std::string_view text, std::string_view name);
bool hasSubOption(std::string_view text, std::string_view name);

} // namespace kestrova::encoder
