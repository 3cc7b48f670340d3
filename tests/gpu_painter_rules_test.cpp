// The GPU painter (the shaders of webgl/painter.js) paints by the
// rules the effect's C++ names: each rule's expression is read from the
// shader's source and evaluated here on integers, as the shader evaluates
// it, against the C++ over every input that matters (or many drawn ones).
// A rule changed on one side only fails here, before any browser runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect/random_source.h"
#include "effect/scratches.h"
#include "effect/weave_grain.h"
#include "frontend/painting/pixel_passes.h"
#include "frontend/painting/speck_sheet.h"
#include "frontend/settings/tone_curve.h"
#include "shell/host_calls.h"

namespace nitrate {
namespace {

// The shader's functions, from the first rule to its main.
std::string PaintingSource() {
    // If the file cannot be opened, the text stays empty, the first search finds nothing, and the
    // throw below reports it instead of letting tests run on an empty shader.
    std::ifstream file(std::string(NITRATE_SOURCE_DIR) + "/webgl/painter.js");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t from = text.find("int averaged(");
    // The search starts at the first rule, so a main that stands earlier in the file is passed
    // over.
    const size_t to = text.find("void main()", from);
    if (from == std::string::npos || to == std::string::npos) throw std::runtime_error("no shader in painter.js");
    return text.substr(from, to - from);
}

// The right side of the n-th statement "NAME = ...;" (counting from 0).
std::string Assigned(const std::string& source, const std::string& name, int n = 0) {
    // The character before the name may be neither a dot nor part of a word, so asking for "y"
    // finds "int y = ..." but not "p.y = ..." or "gray = ...". The expression ends at the first
    // semicolon and is the second group.
    const std::regex statement("(^|[^.\\w])" + name + " = ([^;]+);");
    // The iterator keeps references to both the text and the regex, so the regex must be a named
    // object that outlives the loop, not a temporary.
    auto match = std::sregex_iterator(source.begin(), source.end(), statement);
    for (int i = 0; i < n && match != std::sregex_iterator(); ++i) ++match;
    if (match == std::sregex_iterator()) throw std::runtime_error("the shader assigns no " + name);
    return (*match)[2];
}

// What a one-line function returns.
std::string Returned(const std::string& source, const std::string& function) {
    std::smatch match;
    // The layout is matched to the space: parameters, then "{ return ...; }" on one line. A
    // reformatted shader function therefore throws here rather than being compared wrongly.
    if (!std::regex_search(source, match, std::regex(function + "\\([^)]*\\) \\{ return ([^;]+); \\}"))) {
        throw std::runtime_error("the shader has no one-line " + function);
    }
    return match[1];
}

// Integer expressions as GLSL reads them: literals (with or without u),
// names (with components, as c.r), calls, and the operators of C with their
// precedence. Vector constructors take their first part: every rule here
// treats a pixel's channels alike, so one channel stands for all.
class Expression {
public:
    using Function = std::function<int64_t(const std::vector<int64_t>&)>;
    // A name with its component is one key, such as "uSize.x". Values stay from one evaluation to
    // the next, so a test sets only what changed; a name read without a value throws.
    std::map<std::string, int64_t> names;
    std::map<std::string, Function> functions;

    // Parsing and evaluating are one pass by recursive descent, with no tree kept. The position
    // and the skipping flag are reset here, so one object serves many texts, but a call from
    // inside a running evaluation would overwrite its place.
    int64_t operator()(const std::string& text) {
        text_ = text;
        at_ = 0;
        skipping_ = false;
        const int64_t value = Conditional();
        Skip();
        if (at_ != text_.size()) throw std::runtime_error("cannot read \"" + text_ + "\" past " + text_.substr(at_));
        return value;
    }

private:
    void Skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(const char* op) {
        Skip();
        const std::string want(op);
        // An operator that is not there leaves the position alone apart from spaces, so callers
        // can try one candidate after another.
        if (text_.compare(at_, want.size(), want) != 0) return false;
        // "<" is not "<<" or "<=", "&" not "&&", and so on.
        const char next = at_ + want.size() < text_.size() ? text_[at_ + want.size()] : '\0';
        if (want.size() == 1 && std::string("<>&|=").find(want[0]) != std::string::npos && next == want[0]) return false;
        if ((want == "<" || want == ">" || want == "!") && next == '=') return false;
        at_ += want.size();
        return true;
    }
    // The loosest level of the grammar. Both branches come back here, so "a ? b : c ? d : e"
    // groups to the right as in C.
    int64_t Conditional() {
        const int64_t condition = Binary(0);
        if (!Take("?")) return condition;
        // Only the branch taken is evaluated; the other is read past.
        const bool skipping = skipping_;
        // An enclosing skipped branch stays skipped whatever the inner condition says; that
        // condition was itself computed from placeholder zeros.
        skipping_ = skipping || condition == 0;
        const int64_t yes = Conditional();
        if (!Take(":")) throw std::runtime_error("a ? without its :");
        skipping_ = skipping || condition != 0;
        const int64_t no = Conditional();
        skipping_ = skipping;
        return condition != 0 ? yes : no;
    }
    // Levels run from the loosest operators to the tightest, and each operand is read one level
    // tighter. The loop folds from the left, so 10 - 3 - 2 gives 7 and then 5, and 2 + 3 * 4
    // multiplies first.
    int64_t Binary(int level) {
        static const std::vector<std::vector<std::string>> levels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"},
            {"*", "/", "%"}};
        if (level == static_cast<int>(levels.size())) return Unary();
        int64_t value = Binary(level + 1);
        for (;;) {
            std::string op;
            for (const std::string& candidate : levels[static_cast<size_t>(level)]) {
                if (Take(candidate.c_str())) {
                    op = candidate;
                    break;
                }
            }
            if (op.empty()) return value;
            const int64_t right = Binary(level + 1);
            // The right side has already been evaluated when these lines run. The result is the
            // same as with C's short circuit, but names on the right need values even when the
            // left side decides.
            if (op == "||") value = value != 0 || right != 0;
            if (op == "&&") value = value != 0 && right != 0;
            if (op == "|") value |= right;
            if (op == "^") value ^= right;
            if (op == "&") value &= right;
            if (op == "==") value = value == right;
            if (op == "!=") value = value != right;
            if (op == "<=") value = value <= right;
            if (op == ">=") value = value >= right;
            if (op == "<") value = value < right;
            if (op == ">") value = value > right;
            if (op == "<<") value <<= right;
            if (op == ">>") value >>= right;
            // Values are held in 64 bits, so a result past 32 bits does not wrap here as it would
            // in the shader; only uint() and int() cut it down.
            if (op == "+") value += right;
            if (op == "-") value -= right;
            if (op == "*") value *= right;
            // In a skipped branch names read as 0, so a divisor can be 0 there. Answering 0 lets
            // the parser read past it instead of dividing by zero.
            if (op == "/") value = right != 0 ? value / right : 0;  // both truncate towards zero
            if (op == "%") value = right != 0 ? value % right : 0;
        }
    }
    int64_t Unary() {
        // The sign applies to the next operand alone, before any binary operator: -7 / 2 is (-7) /
        // 2, which gives -3.
        if (Take("-")) return -Unary();
        if (Take("!")) return Unary() == 0;
        if (Take("(")) {
            const int64_t value = Conditional();
            if (!Take(")")) throw std::runtime_error("a ( without its )");
            return value;
        }
        Skip();
        const size_t start = at_;
        // Only decimal whole numbers are read. A hexadecimal or fractional literal stops after its
        // first digits, and the characters left over end in an exception.
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
            const int64_t value = std::stoll(text_.substr(start, at_ - start));
            if (at_ < text_.size() && text_[at_] == 'u') ++at_;
            return value;
        }
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                                      text_[at_] == '.')) {
            ++at_;
        }
        const std::string name = text_.substr(start, at_ - start);
        if (name.empty()) throw std::runtime_error("cannot read \"" + text_ + "\" at " + text_.substr(at_));
        if (!Take("(")) {
            // Names in the branch not taken need no value, so an expression can be evaluated with
            // only the inputs its taken path uses.
            if (skipping_) return 0;
            const auto known = names.find(name);
            if (known == names.end()) throw std::runtime_error("no value for " + name);
            return known->second;
        }
        std::vector<int64_t> arguments;
        if (!Take(")")) {
            // Each argument is a full expression. The grammar has no comma operator, so a comma
            // can only separate arguments.
            do arguments.push_back(Conditional());
            while (Take(","));
            if (!Take(")")) throw std::runtime_error("a call to " + name + " without its )");
        }
        // The arguments of a skipped call are still parsed to move past them, but the function is
        // not run, since placeholder zeros could be out of its range.
        return skipping_ ? 0 : Call(name, arguments);
    }
    int64_t Call(const std::string& name, const std::vector<int64_t>& arguments) {
        // A test's own functions come first, so they can also replace a built-in. Arguments are
        // fetched with at(), which throws when a call has too few.
        if (const auto known = functions.find(name); known != functions.end()) return known->second(arguments);
        if (name == "min") return std::min(arguments.at(0), arguments.at(1));
        if (name == "max") return std::max(arguments.at(0), arguments.at(1));
        if (name == "abs") return arguments.at(0) < 0 ? -arguments.at(0) : arguments.at(0);
        // Wraps modulo 2^32 as a GLSL uint does: -1 becomes 4294967295, and int() on the next line
        // turns that back into -1.
        if (name == "uint") return arguments.at(0) & 0xFFFFFFFF;
        if (name == "int") return static_cast<int32_t>(static_cast<uint32_t>(arguments.at(0)));
        if (name == "ivec3" || name == "int3") return arguments.at(0);
        throw std::runtime_error("no function " + name);
    }

    std::string text_;
    size_t at_ = 0;
    bool skipping_ = false;
};

// Advances the caller's state and returns it. The tests start from fixed seeds, so each run draws
// the same cases and a failure can be repeated.
uint32_t Dice(uint32_t& state) { return state = NextState(state ^ 0x9E3779B9u); }

TEST(GpuPainterRules, TheWeaveAveragesAndIndexesTheGrainAsTheEffect) {
    const std::string source = PaintingSource();
    Expression glsl;
    const std::string averaged = Returned(source, "averaged");
    auto tables = std::make_unique<WeaveTables>();
    BuildAveragingTable(*tables);
    // Covers the table's whole range; subtracting the low bound puts the smallest sum at entry 0.
    for (int32_t sum = kAveragingLow; sum <= kAveragingHigh; ++sum) {
        glsl.names["sum"] = sum;
        ASSERT_EQ(glsl(averaged), tables->averaging[sum - kAveragingLow]) << "sum " << sum << ": " << averaged;
    }
    // A row's grain index at pixel x of row y, for any shifts, size and drawn
    // indices: the blended rows' and the rows below them.
    const std::string blended = Assigned(source, "index", 0), below = Assigned(source, "index", 1);
    const std::string start = Assigned(source, "start");
    uint32_t dice = 7;
    for (int trial = 0; trial < 400; ++trial) {
        const ScreenGeometry screen{static_cast<int32_t>(1 + Dice(dice) % 700), static_cast<int32_t>(1 + Dice(dice) % 40)};
        // The row shift runs from 0 to the height inclusive, so both extremes can occur: no row
        // below the blended ones, and no blended row at all.
        const WeaveShifts shifts{Dice(dice) % static_cast<uint32_t>(screen.height + 1), 0};
        std::vector<uint8_t> rowGrain(static_cast<size_t>(screen.height));
        for (uint8_t& grain : rowGrain) grain = static_cast<uint8_t>(Dice(dice));
        const int64_t tableAt = 344 + Dice(dice) % 1000;  // where the plan's words hold them
        // Stands in for the shader's read of the plan. Taking off the random offset checks that
        // the shader adds uTables.x, and at() throws if it reads outside the rows.
        glsl.functions["word"] = [&](const std::vector<int64_t>& at) { return rowGrain.at(static_cast<size_t>(at[0] - tableAt)); };
        // Replacing the whole map also drops "start" from the trial before, so a blended row whose
        // expression read it would throw instead of using a stale value.
        glsl.names = {{"uSize.x", screen.width}, {"uSize.y", screen.height}, {"uShift.x", shifts.rows},
                      {"uShift.y", shifts.columns}, {"uTables.x", tableAt},
                      {"blendedRows", screen.height - static_cast<int32_t>(shifts.rows)}};
        const uint32_t y = Dice(dice) % static_cast<uint32_t>(screen.height);
        const uint32_t x = Dice(dice) % static_cast<uint32_t>(screen.width);
        glsl.names["p.x"] = x;
        glsl.names["p.y"] = y;
        // With height 40 and a row shift of 10, rows 0 to 29 are blended and rows 30 to 39 lie
        // below them.
        const bool isBlended = y < static_cast<uint32_t>(screen.height) - shifts.rows;
        if (!isBlended) glsl.names["start"] = glsl(start);
        const int64_t index = glsl(isBlended ? blended : below);
        // Only the C++ side is masked: an index of 250 at x = 10 is 260, which wraps to 4, and the
        // shader's expression must arrive at 4 by itself.
        ASSERT_EQ(index, (RowGrainIndex(rowGrain.data(), shifts, screen, y) + x) & 255u)
            << screen.width << "x" << screen.height << " row shift " << shifts.rows << " at " << x << "," << y;
    }
}

TEST(GpuPainterRules, SpecksAreDrawnAsTheEffectDrawsThem) {
    const std::string source = PaintingSource();
    Expression glsl;
    const std::string over255 = Returned(source, "over255");
    glsl.functions["over255"] = [&](const std::vector<int64_t>& v) {
        // A separate evaluator is needed because this runs in the middle of the outer one's parse,
        // and sharing it would overwrite the outer text and position.
        Expression inner;
        inner.names["v"] = v.at(0);
        return inner(over255);
    };
    const std::string alpha = Assigned(source, "alpha");
    std::smatch blend;
    // Captures only the amount added to red, which is why the comparison below adds it to the
    // colour underneath.
    ASSERT_TRUE(std::regex_search(source, blend, std::regex("c \\+= i(?:vec|nt)3\\((over255\\(\\(s\\.r - c\\.r\\)[^)]*\\))")))
        << "the speck's blend of the red channel";
    glsl.names["uOpacity"] = kSpeckOpacity;
    for (int32_t a = 0; a <= 255; ++a) {
        glsl.names["s.a"] = a;
        const int32_t speckAlpha = frontend::SpeckAlpha(a, kSpeckOpacity);
        ASSERT_EQ(glsl(alpha), speckAlpha) << "alpha " << a << ": " << alpha;
        glsl.names["alpha"] = speckAlpha;
        // Steps of 3 still reach both 0 and 255. With 7 speck values and 256 alphas this makes
        // 154,112 comparisons.
        for (int32_t under = 0; under <= 255; under += 3) {
            for (int32_t speck : {0, 1, 17, 128, 200, 254, 255}) {
                glsl.names["c.r"] = under;
                glsl.names["s.r"] = speck;
                ASSERT_EQ(under + glsl(blend[1]),
                          frontend::UnderSpeck(static_cast<uint8_t>(under), static_cast<uint8_t>(speck), speckAlpha))
                    << "under " << under << ", speck " << speck << ", alpha " << speckAlpha;
            }
        }
    }
}

TEST(GpuPainterRules, ScratchesToneAndVignetteAreTheEffects) {
    const std::string source = PaintingSource();
    Expression glsl;
    // A scratch: light, then dark.
    std::smatch scratch;
    // The first group is the light scratch's expression and the second the dark one's, so each can
    // be evaluated without setting line.w.
    ASSERT_TRUE(std::regex_search(source, scratch, std::regex("c = line\\.w == 1 \\? (min\\(c \\+ \\d+, [^;]*\\)) : "
                                                              "(max\\(c - \\d+, [^;]*\\));")));
    // The brightness the tone reads, the tone's arch and its bend.
    const std::string brightness = Assigned(source, "y"), arch = Assigned(source, "arch");
    std::smatch toned;
    ASSERT_TRUE(std::regex_search(source, toned, std::regex("c = i(?:vec|nt)3\\(y[^)]*\\) \\+ ([^;]+);")));
    // The vector uniform, with or without its swizzle, becomes one plain name, so a single
    // channel's bend can be set as a number.
    const std::string bend = std::regex_replace(std::string(toned[1]), std::regex("uBend(\\.xyz)?"), "bend");
    // The vignette.
    std::smatch darkened;
    ASSERT_TRUE(std::regex_search(source, darkened, std::regex("c = (\\(\\(\\(c \\* column\\)[^;]+);")));
    for (int32_t v = 0; v <= 255; ++v) {
        glsl.names["c"] = v;
        ASSERT_EQ(glsl(scratch[1]), Scratched(static_cast<uint8_t>(v), true)) << v;
        ASSERT_EQ(glsl(scratch[2]), Scratched(static_cast<uint8_t>(v), false)) << v;
        glsl.names["y"] = v;
        // The arch depends on y and must be computed after y is set and before the bend, whose
        // expression can then read it by name.
        glsl.names["arch"] = glsl(arch);
        for (int32_t b : {-127, -40, 0, 1, 77, 127}) {
            glsl.names["bend"] = b;
            ASSERT_EQ(v + glsl(bend), frontend::ToneLevel(v, b)) << "brightness " << v << ", bend " << b;
        }
        for (uint16_t column : {0, 1, 100, 200, 255, 256}) {
            for (uint16_t row : {0, 37, 256}) {
                glsl.names["column"] = column;
                glsl.names["row"] = row;
                // The C++ pass darkens in place, so the pixel is built anew for each pair of
                // weights. Its three channels start equal and get equal weights, so checking the
                // first is enough.
                uint8_t pixel[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
                const uint16_t columns[3] = {column, column, column};
                frontend::VignetteRow_C(pixel, 1, {&column, columns, row});
                ASSERT_EQ(glsl(darkened[1]), pixel[0]) << v << " under " << column << ", " << row;
            }
        }
    }
    // Brightness takes three separate channels, and all 16,777,216 colours would be too many to
    // walk through this parser, so a fixed sequence of 20,000 is drawn.
    uint32_t dice = 3;
    for (int trial = 0; trial < 20000; ++trial) {
        const int32_t r = Dice(dice) % 256, g = Dice(dice) % 256, b = Dice(dice) % 256;
        glsl.names["c.r"] = r;
        glsl.names["c.g"] = g;
        glsl.names["c.b"] = b;
        ASSERT_EQ(glsl(brightness), frontend::Brightness(r, g, b)) << r << "," << g << "," << b << ": " << brightness;
    }
}

}  // namespace
}  // namespace nitrate
