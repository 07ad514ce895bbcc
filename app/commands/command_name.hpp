// The names a command registration is written with: the command's name and its
// argument keys, as template arguments, so that a malformed one stops the build
// rather than a call. Command names have 3 to 26 bytes of lower-case ASCII
// letters and underscores; argument keys are camelCase.
#pragma once

#include <cstddef>
#include <string_view>

namespace vrk::commands {

template <std::size_t N>
struct CommandName {
    char text[N]{};

    consteval CommandName(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
        if (N - 1 < 3 || N - 1 > 26) throw "a command name has 3 to 26 bytes";
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (!((s[i] >= 'a' && s[i] <= 'z') || s[i] == '_'))
                throw "a command name has only lower-case ASCII letters and underscores";
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

template <std::size_t N>
struct ArgKey {
    char text[N]{};

    consteval ArgKey(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
        if (N < 2 || !(s[0] >= 'a' && s[0] <= 'z')) throw "an argument key begins with a lower-case letter";
        for (std::size_t i = 1; i + 1 < N; ++i)
            if (!((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9')))
                throw "an argument key is camelCase: ASCII letters and digits";
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

}  // namespace vrk::commands
