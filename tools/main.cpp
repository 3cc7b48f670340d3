// nitrate: the film effect outside the host, on pictures and video streams.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/checks.h"
#include "frontend/settings.h"
#include "tools/commands.h"
#include "tools/memory_budget.h"
#include "tools/tool_error.h"

namespace {

using namespace nitrate;
using namespace nitrate::tool;

CLI::Validator Checked(std::function<std::string(const std::string&)> problem, const std::string& description) {
    return CLI::Validator([problem](std::string& text) { return problem(text); }, description);
}

const CLI::Validator kNotEmpty =
    Checked([](const std::string& text) { return text.empty() ? "the output folder must be named" : ""; }, "DIR");

// WIDTHxHEIGHT of a frame the effect supports and that fits in memory.
CLI::Validator FrameSize(FilterArguments& filter) {
    return Checked(
        [&filter](const std::string& text) -> std::string {
            int32_t width = 0, height = 0;
            char end = 0;
            if (std::sscanf(text.c_str(), "%6dx%6d%c", &width, &height, &end) != 2 || width <= 0 || height <= 0) {
                return "\"" + text + "\" is not WIDTHxHEIGHT, such as 640x480";
            }
            if (auto problem = frontend::PictureSizeProblem(width, height)) return *problem;
            if (2 * RgbBytes(width, height) > MemoryBudget()) {
                return "a " + text + " frame is more than this machine's memory allows";
            }
            filter.width = width;
            filter.height = height;
            return "";
        },
        "WxH");
}

// An option whose text the shared layer checks and takes as the choice of
// the same name: --look for "look".
CLI::Option* AddChoice(CLI::App& command, frontend::Choices& choices, const std::string& name,
                       const std::string& type, const std::string& help) {
    const auto take = [&choices, name](const std::string& text) { frontend::Choose(choices, name, text); };
    const auto problem = [name](const std::string& text) {
        frontend::Choices scratch;
        return frontend::Choose(scratch, name, text).value_or("");
    };
    return command.add_option_function<std::string>("--" + name, take, help)->check(Checked(problem, type));
}

void AddEffectOptions(CLI::App& command, EffectArguments& effect) {
    frontend::Choices& choices = effect.choices;
    AddChoice(command, choices, "look", "NAME",
              "a named look: its set command, tone and vignette (default classic; see: nitrate looks)");
    AddChoice(command, choices, "set", "TEXT",
              "set command: s,WEAVE,GRAIN,FLICKER,SCRATCHESx100,SPECKSx100,SPRITE; alone, the plug-in's own "
              "picture, without toning or vignette; with --look, the look gives only those two");
    for (int i = 0; i < frontend::kSetValueCount; ++i) {
        const frontend::SetValueInfo& value = frontend::InfoOf(static_cast<frontend::SetValue>(i));
        AddChoice(command, choices, value.name, "N",
                  std::string("set-command value ") + std::to_string(i + 1) + ": " + value.meaning + " (useful: 0 to " +
                      std::to_string(value.usefulMax) + "); over the look's or --set's");
    }
    AddChoice(command, choices, "tone", "TONE",
              "colour of the stock: none, sepia, mono or RRGGBB (default: the look's)");
    AddChoice(command, choices, "vignette", "V", "darkened gate, 0 to 1 (default: the look's)");
    AddChoice(command, choices, "scale", "SCALE",
              "auto (the picture's shorter side over 480 lines, at least 1) or a factor for the weave, the "
              "built-in specks and the scratch width")
        ->default_str("auto");
    AddChoice(command, choices, "seed", "N", "seed of the random source, 1 to 4294967295")
        ->default_str(frontend::kDefaultSeed);
    const std::string sheetOption = std::string("--") + frontend::kSpeckSheetOption;
    const std::string cellsOption = std::string("--") + frontend::kCellsOption;
    auto* sheet = command.add_option(sheetOption, effect.speckSheet,
                                     "speck sprite sheet PNG with alpha (default: built-in dust and hairs)");
    const auto cellsProblem = [](const std::string& text) { return frontend::ParseCells(text).problem(); };
    command.add_option(cellsOption, effect.cells, "number of cells side by side in " + sheetOption)
        ->check(Checked(cellsProblem, "N"))
        ->needs(sheet);
    sheet->needs(command.get_option(cellsOption));
}

// The command the arguments name, if any: its errors point at its help.
std::string CommandIn(int argc, char** argv, const CLI::App& app) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == argv[i]) return argv[i];
        }
        return "";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"nitrate: makes pictures and video look like old, worn motion-picture film", "nitrate"};
    app.set_version_flag("--version", std::string("nitrate ") + NITRATE_VERSION);

    PreviewArguments preview;
    auto* previewCommand = app.add_subcommand(
        "preview", "apply the effect to a picture for a number of frames: PNG frames, a contact sheet and an "
                   "animated WebP");
    previewCommand->add_option("PICTURE", preview.picture,
                               "PNG picture (default: a built-in landscape); alpha is composited onto black");
    AddEffectOptions(*previewCommand, preview.effect);
    previewCommand->add_flag(std::string("--") + frontend::kEveryDrawChoice, preview.effect.choices.everyDraw,
                             "start-up flag: every Draw is a new frame, as with a non-zero start-up text");
    previewCommand->add_option("--frames", preview.frames, "frames to make, 1 to 10000")
        ->check(CLI::Range(1, kMostDraws))
        ->capture_default_str();
    previewCommand
        ->add_option("--redraws", preview.redraws,
                     "Draw calls without a tick after each frame, 0 to 99: each repeats the frame's random choices; "
                     "the scratches stand one drift step further on, as the plug-in draws them")
        ->check(CLI::Range(0, 99))
        ->capture_default_str();
    previewCommand->add_option("--fps", preview.fps, "frames per second of the WebP, 1 to 100")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    previewCommand->add_option("--sheet", preview.sheet, "frames on the contact sheet (default: every frame, up to 100)")
        ->check(CLI::Range(1, kMostDraws));
    previewCommand->add_option("--out", preview.out, "output folder")->check(kNotEmpty)->capture_default_str();

    FilterArguments filter;
    auto* filterCommand = app.add_subcommand(
        "filter", "read raw rgb24 frames from standard input, write the changed frames to standard output");
    std::string size;
    filterCommand->add_option("--size", size, "frame size, WIDTHxHEIGHT")->required()->check(FrameSize(filter));
    AddEffectOptions(*filterCommand, filter.effect);

    auto* looksCommand = app.add_subcommand("looks", "list the named looks with their set commands, tones and vignettes");
    // Listed in the help; answered before parsing, as its argument names a
    // command rather than running it.
    app.add_subcommand("help", "show this help, or a command's: nitrate help COMMAND");

    if (argc < 2) {
        std::fprintf(stderr, "nitrate: no command given: preview, filter, looks or help (see: nitrate --help)\n");
        return 2;
    }
    if (std::strcmp(argv[1], "help") == 0) {
        const CLI::App* topic = &app;
        if (argc > 2) {
            const auto commands = app.get_subcommands([&](const CLI::App* c) { return c->get_name() == argv[2]; });
            if (commands.empty() || commands.front()->get_name() == "help") {
                std::fprintf(stderr, "nitrate help: no command named \"%s\": preview, filter or looks\n", argv[2]);
                return 2;
            }
            topic = commands.front();
        }
        std::printf("%s", topic->help().c_str());
        return 0;
    }
    const std::string command = CommandIn(argc, argv, app);
    if (command.empty() && argv[1][0] != '-') {
        std::fprintf(stderr, "nitrate: unknown command \"%s\": preview, filter, looks or help (see: nitrate --help)\n",
                     argv[1]);
        return 2;
    }
    try {
        app.parse(argc, argv);
        if (previewCommand->parsed() &&
            static_cast<int64_t>(preview.frames) * (preview.redraws + 1) > kMostDraws) {
            throw CLI::ValidationError("--frames times (--redraws + 1) must be at most " + std::to_string(kMostDraws));
        }
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        const std::string where = command.empty() ? "nitrate" : "nitrate " + command;
        std::fprintf(stderr, "%s: %s (see: %s --help)\n", where.c_str(), error.what(), where.c_str());
        return 2;
    }

    try {
        if (previewCommand->parsed()) return RunPreview(preview);
        if (filterCommand->parsed()) return RunFilter(filter);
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
