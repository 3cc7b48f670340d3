/*
 * Holds the named looks and checks the text of a set command. FindLook searches the table that
 * Looks builds on first use; names must match exactly, including case.
 */
#include "tools/looks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <regex>

namespace nitrate::tool {

const std::vector<Look>& Looks() {
    static const std::vector<Look> looks = {
        {"fresh", "s,1,1,0,25,25,0", "barely worn: a slight shake, fine grain, a rare scratch"},
        {"worn", "s,2,2,1,50,80,0", "a print that has run a few times"},
        {"classic", kDefaultSetCommand, "the default: weave, grain, flicker, a scratch, some dust"},
        {"old", "s,4,5,2,250,300,0", "an old reel: heavy weave, several scratches, much dust"},
        {"ancient", "s,6,9,4,500,600,0", "very old film, shaking, flickering and full of scratches"},
    };
    return looks;
}

std::optional<Look> FindLook(const std::string& name) {
    for (const Look& look : Looks()) {
        if (name == look.name) return look;
    }
    return std::nullopt;
}

std::optional<std::string> SetCommandProblem(const std::string& text) {
    // The character after "s" or a number is taken as the separator even if it is a minus: "s-3"
    // begins with 3, "s--3" with -3.
    static const std::regex shape("s[^0-9](-?[0-9]+)[^0-9](-?[0-9]+)[^0-9](-?[0-9]+)"
                                  "[^0-9](-?[0-9]+)[^0-9](-?[0-9]+)[^0-9](-?[0-9]+)");
    std::smatch fields;
    if (!std::regex_match(text, fields, shape)) {
        return "\"" + text + "\" is not a set command: expected \"s\" and six whole numbers, "
               "such as \"" + kDefaultSetCommand + "\"";
    }
    // Field 0 is the whole match, so the values are numbered from 1, as the message counts them.
    for (size_t field = 1; field < fields.size(); ++field) {
        // strtoll sets errno on overflow but does not clear it on success. 2147483648 fits a long
        // long and is caught by the comparison instead.
        errno = 0;
        const long long value = std::strtoll(fields[field].str().c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
            return "value " + std::to_string(field) + " of \"" + text + "\" is out of range";
        }
    }
    return std::nullopt;
}

}  // namespace nitrate::tool
