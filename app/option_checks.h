#pragma once
// What the command line's options must hold, checked as it is read, so that
// a careless value (an empty shell variable, a path pasted with its line
// break, a word where a number goes) stops the program with status 2 before
// anything is opened or written, the option named: "--trace: expected a file
// path, found an empty text".
#include <fmt/format.h>
#include <limits.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/save/file_kind.h"

namespace app_options {

// Text as a message shows it: a line break as \n, so the message stays one line.
inline std::string shown(const std::string& text) {
    std::string s;
    for (const char c : text)
        s += c == '\n' ? std::string("\\n") : c == '\r' ? "\\r" : std::string(1, c);
    return s;
}

// Not empty, and on one line: no name, path or text an option takes has a
// line break in it on purpose.
inline CLI::Validator given(const std::string& what) {
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            if (text.empty()) return "expected " + what + ", found an empty text";
            if (text.find_first_of("\r\n") != std::string::npos)
                return "expected " + what + ", found a line break in '" + shown(text) + "'";
            return {};
        },
        "");
}

// A path the system can open: given(), at most PATH_MAX - 1 bytes in all and
// NAME_MAX in each part, so that a path too long fails here, before the run,
// instead of when its file is written at the end.
inline CLI::Validator pathGiven(const std::string& what) {
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            if (std::string why = given(what)(text); !why.empty()) return why;
            const auto start = [&text] {
                return shown(text.substr(0, 40)) + (text.size() > 40 ? "..." : "");
            };
            if (text.size() >= PATH_MAX)
                return "expected " + what + ", a path no longer than " +
                       std::to_string(PATH_MAX - 1) + " characters, found one of " +
                       std::to_string(text.size()) + " ('" + start() + "')";
            std::size_t from = 0;
            while (from <= text.size()) {
                std::size_t to = text.find('/', from);
                if (to == std::string::npos) to = text.size();
                if (to - from > NAME_MAX)
                    return "expected " + what + ", a path whose parts are no longer than " +
                           std::to_string(NAME_MAX) + " characters, found a part of " +
                           std::to_string(to - from) + " in '" + start() + "'";
                from = to + 1;
            }
            return {};
        },
        "");
}

// A whole integer in [low, high].
inline CLI::Validator intRange(int low, int high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            int v = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < low ||
                v > high)
                return "expected an integer from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", found '" + shown(text) + "'";
            return {};
        },
        std::to_string(low) + ".." + std::to_string(high));
}

// A number in [low, high]; NaN and the infinities are no numbers here
// (CLI::Range lets NaN through, since every comparison with it is false).
inline CLI::Validator finiteRange(double low, double high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            double v = 0;
            try {
                std::size_t used = 0;
                v = std::stod(text, &used);
                if (used != text.size()) v = std::nan("");
            } catch (const std::exception&) {
                v = std::nan("");
            }
            if (std::isfinite(v) && v >= low && v <= high) return {};
            return fmt::format("expected a number from {} to {}, found '{}'", low, high, text);
        },
        fmt::format("{}..{}", low, high));
}

// A finite number of seconds above 0.
inline CLI::Validator positiveSeconds() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0)
                return "expected a number of seconds above 0, found '" + shown(text) + "'";
            return {};
        },
        "SECONDS");
}

// The content folder: a folder that is there (it holds builds/).
inline CLI::Validator contentFolder() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (std::string why = pathGiven("the content folder")(text); !why.empty()) return why;
            struct stat st {};
            if (::stat(text.c_str(), &st) != 0)
                return "expected the content folder (the one holding builds/), found nothing at '" +
                       text + "'";
            if (!S_ISDIR(st.st_mode))
                return "expected the content folder, found " + engine::fileKindOf(st.st_mode) +
                       " at '" + text + "'";
            return {};
        },
        "");
}

}  // namespace app_options
