// nitrate: the film effect outside the host, on pictures and video streams.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/effect_host.h"
#include "frontend/looks.h"
#include "frontend/scale.h"
#include "frontend/tone.h"
#include "tools/commands.h"
#include "tools/memory_budget.h"
#include "tools/tool_error.h"

namespace {

using namespace nitrate;
using namespace nitrate::tool;

CLI::Validator Checked(std::function<std::string(const std::string&)> problem, const std::string& description) {
    return CLI::Validator([problem](std::string& text) { return problem(text); }, description);
}

std::string LookNames() {
    std::string names;
    for (const frontend::Look& look : frontend::Looks()) names += (names.empty() ? "" : ", ") + std::string(look.name);
    return names;
}

const CLI::Validator kLook = Checked(
    [](const std::string& name) {
        return frontend::FindLook(name) ? "" : "no look named \"" + name + "\" (looks: " + LookNames() + ")";
    },
    "NAME");
const CLI::Validator kSetCommand = Checked(
    [](const std::string& text) { return frontend::SetCommandProblem(text).value_or(""); }, "TEXT");
const CLI::Validator kTone = Checked(
    [](const std::string& text) {
        return frontend::ParseTone(text) ? "" : "\"" + text + "\" is not a tone: none, sepia, mono or a colour as RRGGBB";
    },
    "TONE");
const CLI::Validator kScale = Checked(
    [](const std::string& text) {
        return frontend::ParseScale(text) ? "" : "\"" + text + "\" is not a scale: auto or a number from 0.25 to 32";
    },
    "SCALE");
const CLI::Validator kSeed = Checked(
    [](const std::string& text) {
        const bool still = text == "0" || text == std::to_string(kStateBeforeZero);
        return still ? "the seed must not be " + text + ": the generator would stand still" : "";
    },
    "N");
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
            if (!frontend::EffectHost::Supports(width, height)) {
                return "a " + text + " frame is outside what the effect supports (6x6 up to 32641 on a side)";
            }
            if (2 * RgbBytes(width, height) > MemoryBudget()) {
                return "a " + text + " frame is more than this machine's memory allows";
            }
            filter.width = width;
            filter.height = height;
            return "";
        },
        "WxH");
}

void AddEffectOptions(CLI::App& command, EffectArguments& effect) {
    auto* set = command
                    .add_option("--set", effect.setCommand,
                                "set command: s,WEAVE,GRAIN,FLICKER,SCRATCHESx100,SPECKSx100,SPRITE; the plug-in's "
                                "own look, without toning or vignette")
                    ->check(kSetCommand);
    command.add_option("--look", effect.look, "a named look instead of --set (default classic; see: nitrate looks)")
        ->check(kLook)
        ->excludes(set);
    command.add_option("--tone", effect.tone, "colour of the stock: none, sepia, mono or RRGGBB (default: the look's)")
        ->check(kTone);
    command.add_option("--vignette", effect.vignette, "darkened gate, 0 to 1 (default: the look's)")
        ->check(CLI::Range(0.0, 1.0));
    command.add_option("--scale", effect.scale,
                       "auto (the picture's height over 480 lines, at least 1) or a factor for the weave, the "
                       "built-in specks and the scratch width")
        ->check(kScale)
        ->capture_default_str();
    command.add_option("--seed", effect.seed, "seed of the random source")->check(kSeed)->capture_default_str();
    auto* sprite = command.add_option("--sprite", effect.spriteSheet,
                                      "speck sprite sheet PNG with alpha (default: built-in dust and hairs)");
    command.add_option("--cells", effect.cells, "number of cells side by side in --sprite")
        ->check(CLI::Range(1, 65536))
        ->needs(sprite);
    sprite->needs(command.get_option("--cells"));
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
    previewCommand->add_flag("--every-draw", preview.effect.everyDraw,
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
