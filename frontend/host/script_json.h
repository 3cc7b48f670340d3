#pragma once

// The descriptions our WebAssembly engines hand their scripts, as JSON:
// what a script builds its controls, types and painter from.
#include <string>
#include <string_view>
#include <vector>

namespace nitrate::frontend {

// A text as a JSON string: quoted, its quotes, backslashes and control
// characters escaped.
std::string JsonString(std::string_view text);
// JSON's "name": value, the value already JSON; a list of such values; an
// object of such members.
std::string JsonMember(std::string_view name, const std::string& json);
std::string JsonList(const std::vector<std::string>& items);
std::string JsonObject(const std::vector<std::string>& members);

// The layout of a frame plan's words (painting/plan_words.h), for a painter
// to read them by: {"layout": kPlanLayout, "words": {"width": 1, ...},
// "mostSpecks": ..., "mostScratches": ...}, each word or section's first
// word by its name.
std::string PlanLayoutJson();

}  // namespace nitrate::frontend
