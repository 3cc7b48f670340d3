// nitrate: the film effect outside the host, on pictures and video streams.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/checks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/settings.h"
#include "tools/clean_stop.h"
#include "tools/commands.h"
#include "tools/memory_budget.h"
#include "tools/tool_error.h"

namespace {

using namespace nitrate;
using namespace nitrate::tool;

// Adapts a function that returns a problem, or "" for valid text, to CLI11, which takes an empty
// string as a pass. CLI11 lets a validator change the text; `problem` sees it as const, so it
// stays as typed.
CLI::Validator Checked(std::function<std::string(const std::string&)> problem, const std::string& description) {
    return CLI::Validator([problem](std::string& text) { return problem(text); }, description);
}

const CLI::Validator kNotEmpty =
    Checked([](const std::string& text) { return text.empty() ? "the output folder must be named" : ""; }, "DIR");

// WIDTHxHEIGHT of a frame the effect supports (whether it fits in memory is
// the run's to say, as for any input).
CLI::Validator FrameSize(FilterArguments& filter) {
    // The validator also stores the result, and holds `filter` by reference: `filter` must outlive
    // the parse. Width and height are set together, after every check has passed.
    return Checked(
        [&filter](const std::string& text) -> std::string {
            int32_t width = 0, height = 0;
            char end = 0;
            // The trailing %c catches leftovers: "640x480" converts two items and passes,
            // "640x480p" converts three and is refused. Six characters at most for each number
            // keep it well inside an int32_t.
            if (std::sscanf(text.c_str(), "%6dx%6d%c", &width, &height, &end) != 2 || width <= 0 || height <= 0) {
                return "\"" + text + "\" is not WIDTHxHEIGHT, such as 640x480";
            }
            if (auto problem = frontend::PictureSizeProblem(width, height)) return *problem;
            filter.width = width;
            filter.height = height;
            return "";
        },
        "WxH");
}

std::string Range(int64_t least, int64_t most) { return std::to_string(least) + " to " + std::to_string(most); }

// A whole number from `least` to `most`, named in the message.
CLI::Validator WholeNumber(const std::string& what, int64_t least, int64_t most) {
    return Checked(
        [what, least, most](const std::string& text) -> std::string {
            // Nine digits at most keep std::stoll from overflowing, and the digit test refuses
            // signs, spaces and fractions. "007" passes as 7; "-1", "+5" and "" do not.
            const bool digits = !text.empty() && text.size() <= 9 &&
                                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits && std::stoll(text) >= least && std::stoll(text) <= most) return "";
            return "\"" + text + "\" is not " + what + ": a whole number from " + Range(least, most);
        },
        "N");
}

// The cast drops the fraction, so 150.0 reads "150" where std::to_string of the double would give
// "150.000000".
std::string Plain(double number) { return std::to_string(static_cast<int64_t>(number)); }

// A row's help as the tool says it: a value of the set command says which
// it is and where it is useful; a setting the look gives says so.
std::string ToolHelp(const frontend::Setting& setting) {
    switch (setting.kind) {
        case frontend::SettingKind::SetValue:
            // The index counts from 0 and the help from 1, so the row at index 0 is called value
            // 1. The dereference holds as long as each row of kind SetValue has an index under its
            // name.
            return "set-command value " + std::to_string(*frontend::SetValueIndex(setting.name) + 1) + ": " +
                   setting.help + " (useful: " + Plain(setting.usefulLeast) + " to " + Plain(setting.usefulMost) +
                   "); over the look's or --set's";
        case frontend::SettingKind::SetCommand:
            return setting.help;
        default:
            return setting.help + (setting.fromLook ? " (default: the look's)" : "");
    }
}

// An option of a row of the setting table, --name: its text is read once,
// by the row's kind, and either taken or refused with the shared message.
CLI::Option* AddRow(CLI::App& command, const frontend::Setting& setting,
                    std::function<void(const frontend::SettingValue&)> take, const std::string& help) {
    // Reading, storing and refusing happen in this one validator: `take` runs only on a value that
    // was read, and the problem text goes back to CLI11. `setting` is held by reference, so the
    // row must outlive the parse, while `take` is copied.
    const auto read = [&setting, take](std::string& text) -> std::string {
        const frontend::Checked<frontend::SettingValue> value = frontend::ReadSetting(setting, text);
        if (value) take(*value);
        return value.problem();
    };
    // The option's own callback is empty because the validator has already stored the value;
    // storing here too would mean reading the text twice.
    auto* option = command.add_option_function<std::string>("--" + setting.name, [](const std::string&) {}, help)
                       ->check(CLI::Validator(read, setting.valueName));
    // Changes only the default shown in the help. Nothing is stored when the option is absent, so
    // the real default has to come from whoever uses the value.
    if (!setting.defaultText.empty()) option->default_str(setting.defaultText);
    return option;
}

// Dereferenced unchecked: `name` must be a row of the setting table.
const frontend::Setting& SettingNamed(const char* name) { return *frontend::FindSetting(name); }

// The options of the effect's choices, each from its row in the setting
// table, and of a user's speck sheet.
void AddEffectOptions(CLI::App& command, EffectArguments& effect) {
    for (const frontend::Setting& setting : frontend::SettingTable()) {
        // `hosts` is a set of bits, one of them for this tool. Flags are left out since AddRow
        // makes options that take a value; main adds the every-draw flag itself.
        if ((setting.hosts & frontend::kToolHost) != 0 && frontend::IsEffectChoice(setting) &&
            setting.kind != frontend::SettingKind::Flag) {
            // `setting` refers to the table's own row, not to a copy made by the loop, and
            // `effect` to the caller's struct. Both are used when the arguments are parsed, after
            // this function has returned.
            const auto take = [&effect, &setting](const frontend::SettingValue& value) {
                effect.choices.Take(setting, value);
            };
            AddRow(command, setting, take, ToolHelp(setting));
        }
    }
    const frontend::Setting& sheetSetting = SettingNamed(frontend::kSpeckSheetOption);
    const frontend::Setting& cellsSetting = SettingNamed(frontend::kCellsOption);
    auto* sheet = command.add_option("--" + sheetSetting.name, effect.speckSheet, sheetSetting.help);
    const auto takeCells = [&effect](const frontend::SettingValue& value) { effect.cells = std::get<int32_t>(value); };
    // The two options need each other: --cells is refused without the sheet here, and the next
    // statement refuses the sheet without --cells. `sheet` must therefore be added first, and the
    // lookup by name must follow AddRow.
    AddRow(command, cellsSetting, takeCells, cellsSetting.help)->type_name("INT")->needs(sheet);
    sheet->needs(command.get_option("--" + cellsSetting.name));
}

// A rate of the game's, from its row in the setting table: the draws of a
// preview follow the game's ticks and draws.
CLI::Option* AddRate(CLI::App& command, const char* name, std::optional<uint32_t>& rate) {
    const frontend::Setting& setting = SettingNamed(name);
    // `rate` stays empty unless the option is given. std::get throws if the row's kind reads as
    // another type, so a rate's row must yield a uint32_t.
    const auto take = [&rate](const frontend::SettingValue& value) { rate = std::get<uint32_t>(value); };
    return AddRow(command, setting, take,
                  setting.help + " (with the other rate, instead of --redraws; each draw a frame)");
}

// The arguments as they were given, by spaces.
std::string Words(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// Whether the arguments ask only for the help or the version, which need no
// command.
bool AsksForHelpOrVersion(int argc, char** argv) {
    // Looks at every word, so a help request after other arguments counts too. main then lets the
    // parser run without a command, and the parser answers by throwing.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "-h" || word == "--help" || word == "--help-all" || word == "--version") return true;
    }
    return false;
}

// The command the arguments name, if any: its errors point at its help.
std::string CommandIn(int argc, char** argv, const CLI::App& app) {
    for (int i = 1; i < argc; ++i) {
        // Options are skipped and the first other word decides: "--fps preview" gives "preview",
        // while "pics preview" gives "", as "pics" is no command.
        if (argv[i][0] == '-') continue;
        // With an empty filter CLI11 lists all registered commands; the overload without arguments
        // would give only those already parsed, and none is at this point.
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == argv[i]) return argv[i];
        }
        return "";
    }
    return "";
}

constexpr const char* kHelpCommand = "help";

// The commands' names as a message lists them: "preview, filter, ... or help".
std::string CommandNames(const CLI::App& app, bool withHelp = true) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (withHelp || command->get_name() != kHelpCommand) names.push_back(command->get_name());
    }
    std::string list;
    // The last name is joined by " or " and the others by commas: a, b and c become "a, b or c". A
    // single name stands alone, because the test for the first comes before the test for the last.
    for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

}  // namespace

// Describes the command line to CLI11, answers help and missing or unknown commands itself, then
// parses and runs the one command asked for. Options and callbacks write into the argument structs
// through references, so those structs live here, until the run is over. The exit code is 0 for
// success, 1 for a run that failed and 2 for arguments that were refused.
int main(int argc, char** argv) {
    // Comes first because the arena limit it may set has to be in place before threads start
    // allocating.
    KeepAllocatorWithinLimits();
    StopCleanly();
    CLI::App app{"nitrate: makes pictures and video look like old, worn motion-picture film", "nitrate"};
    app.set_version_flag("--version", std::string("nitrate ") + NITRATE_VERSION);

    PreviewArguments preview;
    auto* previewCommand = app.add_subcommand(
        "preview", "apply the effect to a picture for a number of frames: PNG frames, a contact sheet and an "
                   "animated WebP");
    previewCommand->add_option("PICTURE", preview.picture,
                               "PNG, JPEG or WebP picture (default: a built-in landscape); alpha is composited onto "
                               "black");
    AddEffectOptions(*previewCommand, preview.effect);
    const frontend::Setting& everyDraw = SettingNamed(frontend::kEveryDrawChoice);
    // A flag has no text for AddRow to read, so its callback hands `true` to the same choices the
    // other settings go to.
    previewCommand->add_flag_callback(
        "--" + everyDraw.name, [&preview, &everyDraw] { preview.effect.choices.Take(everyDraw, true); }, everyDraw.help);
    // This check bounds the frames alone; their product with the redraws is tested once parsing
    // has given both.
    previewCommand->add_option("--frames", preview.frames,
                               "frames to make, " + Range(1, kMostDraws) + " (with --redraws, each with its redraws)")
        ->check(WholeNumber("a number of frames", 1, kMostDraws))
        ->capture_default_str();
    previewCommand
        ->add_option("--redraws", preview.redraws,
                     "Draw calls without a tick after each frame, " + Range(0, kMostRedraws) +
                         ": each repeats the frame's random choices; the scratches stand one drift step further on, "
                         "as the plug-in draws them")
        ->check(WholeNumber("a number of redraws", 0, kMostRedraws))
        ->capture_default_str();
    // excludes() looks the other option up by name at once and throws if it is not there, so
    // --redraws has to be added before the rates.
    AddRate(*previewCommand, "tick-rate", preview.tickRate)->excludes("--redraws");
    AddRate(*previewCommand, "draw-rate", preview.drawRate)->excludes("--redraws");
    previewCommand->add_option("--fps", preview.fps, "frames per second of the WebP, " + Range(1, kFastestWebp))
        ->check(WholeNumber("a frame rate", 1, kFastestWebp))
        ->capture_default_str();
    previewCommand->add_option("--sheet", preview.sheet,
                               "frames on the contact sheet (default: every frame, up to " +
                                   std::to_string(kDefaultSheetTiles) + ")")
        ->check(WholeNumber("a number of frames", 1, kMostDraws));
    // CLI11 runs the check before the callback, so the text is known to parse when the callback
    // dereferences the result. The whole set of outputs is replaced, not added to.
    previewCommand
        ->add_option_function<std::string>(
            "--outputs", [&preview](const std::string& text) { preview.outputs = *ParseOutputs(text); },
            "what to write, of " + PreviewOutputList("and") + ", by commas (default: all three)")
        ->check(Checked(
            [](const std::string& text) {
                return ParseOutputs(text) ? "" : "\"" + text + "\" is not a list of outputs: " + PreviewOutputList("or") +
                                                     ", by commas";
            },
            "LIST"));
    // CLI11 runs callbacks in the order the options were added, not typed. Standing after
    // --outputs, these two take away from its list; added before it, they would be overwritten.
    previewCommand->add_flag_callback("--no-webp", [&preview] { preview.outputs.webp = false; }, "write no WebP animation");
    previewCommand->add_flag_callback("--no-sheet", [&preview] { preview.outputs.sheet = false; }, "write no contact sheet");
    previewCommand->add_option("--out", preview.out, "output folder")->check(kNotEmpty)->capture_default_str();

    FilterArguments filter;
    auto* filterCommand = app.add_subcommand(
        "filter", "read raw rgb24 frames from standard input, write the changed frames to standard output");
    // Receives the text only because add_option needs a target; the numbers reach `filter` through
    // the FrameSize validator.
    std::string size;
    filterCommand->add_option("--size", size, "frame size, WIDTHxHEIGHT")->required()->check(FrameSize(filter));
    AddEffectOptions(*filterCommand, filter.effect);

    VideoArguments video;
    auto* videoCommand = app.add_subcommand(
        "video", "apply the effect to every frame of a video file, into another, with its sound and frame rate");
    videoCommand->add_option("IN", video.input, "the video file")->required();
    videoCommand->add_option("OUT", video.output, "the file to make; its ending picks the container (.mp4, .mkv...)")
        ->required();
    AddEffectOptions(*videoCommand, video.effect);
    videoCommand->add_option("--codec", video.codec, "video encoder, as ffmpeg names it (default libx264; ffv1 is lossless)");
    videoCommand
        ->add_option("--quality", video.quality,
                     "H.264's constant rate factor, 0 (lossless) to " + std::to_string(kWorstQuality) + " (default " +
                         std::to_string(VideoArguments{}.quality) + ")")
        ->check(WholeNumber("a quality", 0, kWorstQuality));
    videoCommand->add_flag("--keep-fields", video.keepFields,
                           "keep an interlaced video's fields as they are (by default its frames are deinterlaced before "
                           "the effect, which would otherwise double each field's comb)");

    auto* looksCommand = app.add_subcommand("looks", "list the named looks with their set commands, tones and vignettes");
    // Listed in the help; answered before parsing, as its argument names a
    // command rather than running it.
    app.add_subcommand(kHelpCommand, "show this help, or a command's: nitrate help COMMAND");

    // Tested first, because the code below reads argv[1].
    if (argc < 2) {
        std::fprintf(stderr, "nitrate: no command given: %s (see: nitrate --help)\n", CommandNames(app).c_str());
        return 2;
    }
    if (std::strcmp(argv[1], kHelpCommand) == 0) {
        const CLI::App* topic = &app;
        if (argc > 2) {
            // "help" is not a topic of its own, so "nitrate help help" is refused like an unknown
            // name, and the list printed leaves it out.
            const auto commands = app.get_subcommands([&](const CLI::App* c) { return c->get_name() == argv[2]; });
            if (commands.empty() || commands.front()->get_name() == kHelpCommand) {
                std::fprintf(stderr, "nitrate help: no command named \"%s\": %s\n", argv[2],
                             CommandNames(app, false).c_str());
                return 2;
            }
            topic = commands.front();
        }
        // Usage lines as "nitrate preview", as preview --help shows them.
        std::printf("%s", (topic == &app ? app.help() : topic->help("nitrate")).c_str());
        return 0;
    }
    const std::string command = CommandIn(argc, argv, app);
    // A first word that is neither a command nor an option, as in "nitrate pics", gets a message
    // naming it rather than the parser's.
    if (command.empty() && argv[1][0] != '-') {
        std::fprintf(stderr, "nitrate: unknown command \"%s\": %s (see: nitrate --help)\n", argv[1],
                     CommandNames(app).c_str());
        return 2;
    }
    // Here the first word is an option: "nitrate --size 640x480" has no command, as "640x480" is
    // not one, and the message repeats both words. A request for help or the version goes on to
    // the parser.
    if (command.empty() && !AsksForHelpOrVersion(argc, argv)) {
        std::fprintf(stderr, "nitrate: no command given before %s: %s (see: nitrate --help)\n",
                     Words({argv + 1, argv + argc}).c_str(), CommandNames(app).c_str());
        return 2;
    }
    try {
        app.parse(argc, argv);
        // Counts redraws as well: 10 frames with 2 redraws each make 30 draws. Thrown inside the
        // try, so it is reported like the parser's own errors, with code 2.
        if (previewCommand->parsed() &&
            DrawsOf(preview) > static_cast<size_t>(kMostDraws)) {
            throw CLI::ValidationError("--frames times (--redraws + 1) must be at most " + std::to_string(kMostDraws));
        }
    } catch (const CLI::CallForHelp& help) {
        // The help and version exceptions derive from ParseError, so their handlers must stand
        // before its own, or asking for help would be reported as an error. exit() prints the text
        // and returns 0.
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        // Points at the help of the command in use, such as "nitrate preview --help", or at the
        // general help when there is none.
        const std::string where = command.empty() ? "nitrate" : "nitrate " + command;
        // The words left over, in the order they were given.
        const std::string message = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr
                                        ? "arguments not expected: " + Words(app.remaining(true))
                                        : error.what();
        // Printed here rather than by app.exit(), to keep the message on one line and the code at
        // 2 whatever the error's own code is.
        std::fprintf(stderr, "%s: %s (see: %s --help)\n", where.c_str(), message.c_str(), where.c_str());
        return 2;
    }

    try {
        // Problems that show only when a command runs, such as unreadable input, end in the
        // handlers below with code 1, apart from the 2 for refused arguments.
        if (previewCommand->parsed()) return RunPreview(preview);
        if (filterCommand->parsed()) return RunFilter(filter);
        if (videoCommand->parsed()) return RunVideo(video);
        if (looksCommand->parsed()) return ListLooks();
    } catch (const ToolError& error) {
        std::fprintf(stderr, "nitrate: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nitrate: %s\n", error.what());
        return 1;
    }
    return 2;
}
