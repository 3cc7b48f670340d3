/*
 * Builds JSON text by joining strings from the inside out: names are escaped, paired with values
 * into members, and the members joined into objects. A member's value or a list's item is pasted
 * in as it comes, so it must already be JSON. PlanLayoutJson uses these pieces to tell a script
 * where each word of a frame plan lies.
 */
#include "frontend/host/script_json.h"

#include <cstdio>
#include <utility>

#include "frontend/painting/plan_words.h"

namespace nitrate::frontend {

namespace {

std::string Joined(const std::vector<std::string>& parts, char open, char close) {
    std::string json(1, open);
    // A length above 1 means a part already follows the bracket, so two parts give [a,b] and none
    // give [].
    for (const std::string& part : parts) json += (json.size() > 1 ? "," : "") + part;
    return json + close;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        // Without the cast, where char is signed, UTF-8 bytes from 0x80 up would be negative and
        // be escaped here.
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
            continue;
        }
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return json + "\"";
}

std::string JsonMember(std::string_view name, const std::string& json) { return JsonString(name) + ":" + json; }
std::string JsonList(const std::vector<std::string>& items) { return Joined(items, '[', ']'); }
std::string JsonObject(const std::vector<std::string>& members) { return Joined(members, '{', '}'); }

std::string PlanLayoutJson() {
    using namespace plan_word;
    const std::pair<const char*, int32_t> words[] = {
        {"layout", kLayout}, {"width", kWidth}, {"height", kHeight},
        {"running", kRunning}, {"shiftRows", kShiftRows}, {"shiftColumns", kShiftColumns},
        {"speckCount", kSpeckCount}, {"scratchCount", kScratchCount}, {"scratchWidth", kScratchWidth},
        {"toneOn", kToneOn}, {"bend", kBend}, {"vignetteOn", kVignetteOn},
        {"sheetWidth", kSheetWidth}, {"sheetHeight", kSheetHeight}, {"sheetCells", kSheetCells},
        {"cellWidth", kCellWidth}, {"opacity", kOpacity}, {"offsets", kOffsets},
        {"specks", kSpecks}, {"scratches", kScratches}, {"rowGrain", kRowGrain},
    };
    std::vector<std::string> named;
    for (const auto& [name, at] : words) named.push_back(JsonMember(name, std::to_string(at)));
    // The outer "layout" holds kPlanLayout, while the one inside "words" is the position kLayout.
    return JsonObject({JsonMember("layout", std::to_string(kPlanLayout)), JsonMember("words", JsonObject(named)),
                       JsonMember("mostSpecks", std::to_string(kMostSpecks)),
                       JsonMember("mostScratches", std::to_string(kScratchSlots))});
}

}  // namespace nitrate::frontend
