/*
 * Splits, trims, compares and converts text one char at a time, so a multi-byte character is
 * handled as separate bytes. The methods keep no state between calls and leave their arguments
 * unchanged. The two case-insensitive comparisons check the lengths first and then share one
 * character loop.
 */
#include "kavro/telemetry_data/StringHelper.h"

#include <algorithm>

#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

// A copy of the global locale taken during static initialization. ToUpper and ToLower keep using
// it, so a later std::locale::global() call does not change their results.
const std::locale s_loc = std::locale();

bool invalidChar(char c) {
    return (static_cast<unsigned char>(c) & 0x80) != 0;
}

// Empty pieces are kept: "a,,b" split at ',' gives "a", "" and "b", a trailing separator adds a
// last empty piece, and an empty text gives one empty piece.
std::vector<std::string> StringHelper::Split(const std::string& text, const std::vector<char>& separators) {
    return LogAndRethrow("Split", __LINE__, [&] {
        std::vector<std::string> pieces;
        std::string::size_type start = 0;
        for (std::string::size_type i = 0; i < text.size(); ++i) {
            if (std::find(separators.begin(), separators.end(), text[i]) != separators.end()) {
                pieces.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        pieces.push_back(text.substr(start));
        return pieces;
    });
}

std::string StringHelper::Trim(const std::string& text) {
    return LogAndRethrow("Trim", __LINE__, [&] {
        const std::locale loc;
        std::string::size_type first = 0;
        std::string::size_type last = text.size();
        while (first < last && std::isspace(text[first], loc)) {
            ++first;
        }
        // Stops at first, so text made only of white space ends with first == last and gives an
        // empty string.
        while (last > first && std::isspace(text[last - 1], loc)) {
            --last;
        }
        return text.substr(first, last - first);
    });
}

namespace {

// Both buffers must hold at least n chars; the callers compare sizes before calling.
bool SameIgnoringCase(const char* a, const char* b, std::string::size_type n) {
    const std::locale loc;
    for (std::string::size_type i = 0; i < n; ++i) {
        if (std::toupper(a[i], loc) != std::toupper(b[i], loc)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool StringHelper::IgnoreCaseEquals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && SameIgnoringCase(a.data(), b.data(), a.size());
}

bool StringHelper::IgnoreCaseStartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && SameIgnoringCase(text.data(), prefix.data(), prefix.size());
}

bool StringHelper::StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StringHelper::EndsWith(const std::string& text, const std::string& suffix) {
    // The size test has to come first, as the unsigned subtraction would wrap for a suffix longer
    // than text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StringHelper::IsNullOrWhiteSpace(const std::string& text) {
    return text.empty();
}

std::string StringHelper::Replace(const std::string& text, char from, char to) {
    return LogAndRethrow("Replace", __LINE__, [&] {
        std::string out = text;
        std::replace(out.begin(), out.end(), from, to);
        return out;
    });
}

std::string StringHelper::ToUpper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = std::toupper(c, s_loc);
    }
    return out;
}

std::string StringHelper::ToLower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = std::tolower(c, s_loc);
    }
    return out;
}

// Removes the bytes above 0x7F, so a UTF-8 character outside ASCII disappears whole: "café"
// becomes "caf".
std::string StringHelper::RemoveNonPrintableChars(const std::string& text) {
    std::string out = text;
    out.erase(std::remove_if(out.begin(), out.end(), invalidChar), out.end());
    return out;
}

}  // namespace Kinetra
