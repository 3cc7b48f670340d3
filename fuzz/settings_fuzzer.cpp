// Feeds the shared settings layer what users type: choices by name (looks,
// set commands, the six values, tone, vignette, scale, seed, the start-up
// flag) with texts of any bytes, and every check on its own. Checks that
// what is accepted reads back the same from the way our hosts write it,
// that an accepted set command holds the values the plug-in reads from the
// user's text and from the text our hosts make of them, that scaling for
// any picture never switches the effect on or off, and that the tool's
// command line for the choices, read as a shell reads it, makes the same
// settings again.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/memory_check.h"
#include "frontend/settings/scale.h"
#include "frontend/settings/set_values.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/settings.h"
#include "frontend/settings/tone.h"
#include "shell/set_command.h"

namespace {

using namespace nitrate::frontend;

void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "settings check failed: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

const char* const kNames[] = {"look", "set",      "weave", "grain", "flicker", "scratches", "specks",
                              "sprite", "tone", "vignette", "scale", "seed",   kEveryDrawChoice};

// Texts near what the checks take, so that mutations reach both sides of
// every limit.
const char* const kTexts[] = {"classic", "old", "s,3,2,1,100,150,5", "s*1*2*3*4*5*6", "s,-1,0,0,0,0,0", "s,2147483647,1,1,1,1,1",
                              "0", "1", "-1", "2147483647", "-2147483648", "4294967295", "4294967296", "0.25",
                              "32", "32.000001", "auto", "sepia", "mono", "none", "#A0522D", "a0522d", "0.5",
                              "1.0", ".5", "5.", "1e3", "nan", "inf", " 1", "+1", "00000000001"};

std::string PickText(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return input.PickValueInArray(kTexts);
        case 1: {
            // One of them with one byte of any value in place of another.
            std::string text = input.PickValueInArray(kTexts);
            const size_t at = input.ConsumeIntegralInRange<size_t>(0, text.size() - 1);
            text[at] = static_cast<char>(input.ConsumeIntegral<uint8_t>());
            return text;
        }
        default:
            return input.ConsumeRandomLengthString(48);
    }
}

// Two values of a kind the same as the effect takes them: a tone by its
// curve, a scale by its factor where it has one.
bool SameValue(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            const T& other = std::get<T>(b);
            if constexpr (std::is_same_v<T, Tone>) {
                return value.on == other.on && std::memcmp(&value.curve, &other.curve, sizeof value.curve) == 0;
            } else if constexpr (std::is_same_v<T, Scale>) {
                return value.automatic == other.automatic && (value.automatic || value.factor == other.factor);
            } else {
                return value == other;
            }
        },
        a);
}

bool SameSettings(const EffectSettings& a, const EffectSettings& b) {
    return a.values == b.values && a.everyDraw == b.everyDraw && a.seed == b.seed &&
           a.scale.automatic == b.scale.automatic && a.scale.factor == b.scale.factor && a.tone.on == b.tone.on &&
           std::memcmp(&a.tone.curve, &b.tone.curve, sizeof a.tone.curve) == 0 && a.vignette == b.vignette;
}

// The words of a command line as a POSIX shell splits them, for the
// quoting the command uses: plain words, single-quoted runs and escaped
// characters between them.
std::vector<std::string> ShellWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false, escaped = false;
    for (const char c : line) {
        if (escaped) {
            word += c;
            escaped = false;
        } else if (quoted) {
            if (c == '\'') quoted = false;
            else word += c;
        } else if (c == '\'') {
            quoted = inWord = true;
        } else if (c == '\\') {
            escaped = inWord = true;
        } else if (c == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            if (!inWord && c == '#') Fail("a word of the command line would start a comment", line);
            word += c;
            inWord = true;
        }
    }
    if (quoted || escaped) Fail("the command line ends inside a quote", line);
    if (inWord) words.push_back(word);
    return words;
}

// What the tool's command line stands for, chosen again word by word.
void CheckCommandLine(const Choices& choices, const std::string& picture) {
    const std::string line = PreviewCommand(choices, picture);
    const std::vector<std::string> words = ShellWords(line);
    if (words.size() < 2 || words[0] != "nitrate" || words[1] != "preview") Fail("not a preview command", line);
    Choices again;
    size_t at = 2;
    if (!picture.empty()) {
        if (words.size() < 3 || words[2].starts_with('-')) Fail("the picture would be read as an option", line);
        if (words[2] != picture && words[2] != "./" + picture) Fail("the picture's name changed", line);
        at = 3;
    }
    for (; at < words.size(); ++at) {
        if (!words[at].starts_with("--")) Fail("a word that is not an option", line);
        const std::string name = words[at].substr(2);
        if (name == kEveryDrawChoice) {
            again.Take(*FindSetting(kEveryDrawChoice), true);
            continue;
        }
        if (at + 1 >= words.size()) Fail("an option without its value", line);
        if (const auto problem = Choose(again, name, words[++at])) Fail("the command line is refused", *problem);
    }
    if (!SameSettings(Resolve(again), Resolve(choices))) Fail("the command line makes other settings", line);
}

// The six numbers of a set command as its shape says: "s", then single
// non-digit separators between whole numbers, every byte of the text read.
// Nothing where that shape does not hold or a number leaves 32 bits.
std::optional<SetValues> ValuesByShape(std::string_view text) {
    if (text.size() < 2 || text[0] != 's' || (text[1] >= '0' && text[1] <= '9')) return std::nullopt;
    SetValues values{};
    size_t at = 2;
    for (int i = 0; i < kSetValueCount; ++i) {
        if (i > 0 && (at >= text.size() || (text[at] >= '0' && text[at] <= '9'))) return std::nullopt;
        if (i > 0) ++at;
        const bool negative = at < text.size() && text[at] == '-';
        if (negative) ++at;
        int64_t number = 0;
        const size_t from = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 12; ++at) {
            number = number * 10 + (text[at] - '0');
        }
        if (at == from || (negative ? -number : number) < INT32_MIN || (negative ? -number : number) > INT32_MAX) {
            return std::nullopt;
        }
        values[i] = static_cast<int32_t>(negative ? -number : number);
    }
    if (at != text.size()) return std::nullopt;
    return values;
}

void CheckAccepted(const Choices& choices, std::string_view name, std::string_view text, FuzzedDataProvider& input) {
    // Each choice reads back the same from the text our hosts write for it.
    const Setting& setting = *FindSetting(name);
    const SettingValue* chosen = choices.Chosen(setting);
    if (chosen == nullptr) Fail("an accepted choice was not kept", text);
    const std::string written = WriteSetting(setting, *chosen);
    const auto again = ReadSetting(setting, written);
    if (!again || !SameValue(*again, *chosen)) Fail("a choice does not read back from its text", written);
    if (const SetValues* values = std::get_if<SetValues>(chosen)) {
        // Read as the plug-in reads the user's text, and as its shape says:
        // the same values each time.
        const auto read = nitrate::ReadSetCommand(std::string(text).c_str());
        if (!read || ValuesOf(*read) != *values) Fail("the plug-in reads other values", text);
        if (ValuesByShape(text) != *values) Fail("the values are not the ones the text shows", text);
    }

    // The settings' values, as the text the plug-in is sent, read back the same.
    const EffectSettings settings = Resolve(choices);
    const std::string sent = FormatSetCommand(settings.values);
    const auto command = ParseSetCommand(sent);
    if (!command) Fail("resolved to a refused set command", command.problem());
    if (*command != settings.values) Fail("the set command does not read back", sent);
    // Scaled for any picture, only the weave changes, and the effect stays
    // on or off as it was: the weave level is the first value plus one.
    const int32_t width = input.ConsumeIntegralInRange<int32_t>(1, 40000);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(1, 40000);
    const double factor = ResolveScale(settings.scale, width, height);
    if (!(factor >= kSmallestScale && factor <= kLargestScale)) Fail("a scale out of range");
    const SetValues scaled = ScaledValues(settings.values, factor);
    const auto on = [](const SetValues& values) {
        return static_cast<int32_t>(static_cast<uint32_t>(values[kWeave]) + 1u) > 0;
    };
    if (on(scaled) != on(settings.values)) Fail("scaling switched the effect", FormatSetCommand(scaled));
    if (!std::equal(scaled.begin() + 1, scaled.end(), settings.values.begin() + 1)) {
        Fail("scaling changed more than the weave", FormatSetCommand(scaled));
    }
    if (ScaledScratchWidth(factor) < 1) Fail("scratches narrower than a pixel");
}

// The checks that stand on their own, on any text or number.
void CheckOnItsOwn(FuzzedDataProvider& input) {
    const std::string text = PickText(input);
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
        case 0:
            if (const auto cells = ParseCells(text); cells && (*cells < 1 || *cells > kMostSheetCells)) {
                Fail("cells out of range", text);
            }
            break;
        case 1:
            (void)ParseStartupText(text);
            break;
        case 2:
            if (const auto number = ParsePlainDecimal(text)) {
                const auto again = ParsePlainDecimal(PlainDecimal(*number));
                if (!again || *again != *number) Fail("a decimal does not read back as the same number", text);
            }
            break;
        case 3: {
            // A slider's value of a row the filter passes as a fraction
            // reads back from its own fraction.
            const auto& table = SettingTable();
            const Setting& setting = table[input.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
            if (setting.kind != SettingKind::SetValue && setting.kind != SettingKind::Decimal) break;
            const double fraction = input.ConsumeFloatingPoint<double>();
            if (const auto v = ValueOfFraction(setting, fraction)) {
                const auto again = ValueOfFraction(setting, FractionOf(setting, *v));
                if (!again || !SameValue(*again, *v)) Fail("a slider's value does not read back", setting.name);
            }
            break;
        }
        case 4:
            (void)SheetSizeProblem(input.ConsumeIntegral<int64_t>(), input.ConsumeIntegral<int64_t>(),
                                   input.ConsumeIntegral<int32_t>());
            (void)PictureSizeProblem(input.ConsumeIntegral<int64_t>(), input.ConsumeIntegral<int64_t>());
            break;
        case 5: {
            const uint64_t needed = PictureBytes(input.ConsumeIntegral<int64_t>(), input.ConsumeIntegral<int64_t>(),
                                                 input.ConsumeIntegralInRange<uint64_t>(0, 16));
            const MemoryBudget budget{input.ConsumeIntegral<uint64_t>(), text};
            (void)MemoryProblem(text, needed, budget);
            (void)RanOutOfMemory(text, input.ConsumeIntegral<uint64_t>(), budget);
            (void)HumanBytes(input.ConsumeIntegral<uint64_t>());
            break;
        }
        default:
            if (const auto look = ParseLook(text)) {
                const auto read = ParseSetCommand(FormatSetCommand(look->values));
                if (!read || *read != look->values) Fail("a look whose set command does not read back", text);
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Choices choices;
    std::string picture;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: {
                const std::string name = input.ConsumeBool() ? input.PickValueInArray(kNames)
                                                             : input.ConsumeRandomLengthString(12);
                const std::string text = PickText(input);
                const Choices before = choices;
                if (Choose(choices, name, text)) {
                    if (!SameSettings(Resolve(before), Resolve(choices))) Fail("a refused choice changed the settings");
                } else {
                    CheckAccepted(choices, name, text, input);
                }
                break;
            }
            case 1:
                picture = input.ConsumeRandomLengthString(24);
                break;
            case 2:
                CheckCommandLine(choices, picture);
                break;
            default:
                CheckOnItsOwn(input);
        }
    }
    return 0;
}
