// nitrate: the film effect outside the host, on pictures and video streams.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "tools/commands.h"
#include "tools/tool_error.h"

namespace {

using namespace nitrate::tool;

void AddEffectOptions(CLI::App& command, EffectArguments& effect) {
    auto* set = command.add_option("--set", effect.setCommand,
                                   "set command: s,WEAVE,GRAIN,FLICKER,SCRATCHESx100,SPECKSx100,SPRITE "
                                   "(default s,3,2,1,100,150,5)");
    command.add_option("--look", effect.look, "a named look instead of --set (see: nitrate looks)")
        ->excludes(set);
    command.add_flag("--every-draw", effect.everyDraw,
                     "start-up flag: every Draw is a new frame, as with a non-zero start-up text");
    command.add_option("--seed", effect.seed, "seed of the random source (non-zero)")
        ->capture_default_str();
    auto* sprite = command.add_option("--sprite", effect.spriteSheet,
                                      "speck sprite sheet PNG (default: built-in dust and hairs)")
                       ->check(CLI::ExistingFile);
    command.add_option("--cells", effect.cells, "number of cells side by side in --sprite")
        ->needs(sprite);
    sprite->needs(command.get_option("--cells"));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"nitrate: makes pictures and video look like old, worn motion-picture film"};
    app.require_subcommand(1);

    PreviewArguments preview;
    auto* previewCommand = app.add_subcommand(
        "preview", "apply the effect to a picture for a number of frames: PNG frames, a contact "
                   "sheet and an animated WebP");
    previewCommand->add_option("PICTURE", preview.picture, "PNG picture (default: a built-in one)")
        ->check(CLI::ExistingFile);
    AddEffectOptions(*previewCommand, preview.effect);
    previewCommand->add_option("--frames", preview.frames, "frames to make")->capture_default_str();
    previewCommand->add_option("--redraws", preview.redraws,
                               "Draw calls without a tick after each frame, to show the replay")
        ->capture_default_str();
    previewCommand->add_option("--fps", preview.fps, "frames per second of the WebP")->capture_default_str();
    previewCommand->add_option("--out", preview.out, "output folder")->capture_default_str();

    FilterArguments filter;
    auto* filterCommand = app.add_subcommand(
        "filter", "read raw rgb24 frames from standard input, write the changed frames to standard output");
    filterCommand->add_option("--size", filter.size, "frame size, WIDTHxHEIGHT")->required();
    AddEffectOptions(*filterCommand, filter.effect);

    auto* looksCommand = app.add_subcommand("looks", "list the named looks and their set commands");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "nitrate: %s (see: nitrate --help)\n", error.what());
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
