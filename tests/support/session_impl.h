/*
 * Runs one fixed probe and one seeded random script on whatever driver has Message, Timer and
 * Draw, so that two implementations can be compared. RunScript folds each result and picture into
 * a transcript, then at every step the host calls recorded meanwhile, which are cleared as they
 * are added. The dice stream picks steps, commands and pictures alike, so one roll more or less
 * changes all that follows.
 */
#pragma once

#include "tests/support/fake_host.h"

namespace nitrate::testing {

inline constexpr const char* kProbeCommand = "s,0,-1,0,0,0,0";

void AppendRecordedCalls(Transcript& transcript);
void AppendValue(Transcript& transcript, int32_t value);
std::string RandomCommand(uint32_t& dice);
uint32_t RollDice(uint32_t& dice);

template <typename Driver>
std::vector<uint8_t> RunProbe(Driver& driver, int32_t width, int32_t height) {
    driver.Message(kProbeCommand);
    driver.Timer();
    std::vector<uint8_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 128);
    driver.Draw(picture.data());
    return picture;
}

template <typename Driver>
Transcript RunScript(Driver& driver, int32_t width, int32_t height, uint32_t scriptSeed, int steps) {
    Transcript transcript;
    uint32_t dice = scriptSeed;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Calls left from before the script must not enter its transcript.
    CurrentHost().draws.clear();
    CurrentHost().requests.clear();
    for (int step = 0; step < steps; ++step) {
        switch (RollDice(dice) % 6) {
            case 0:
                AppendValue(transcript, driver.Message(RandomCommand(dice).c_str()));
                break;
            case 1:
            case 2:
                AppendValue(transcript, driver.Timer());
                break;
            default:
                // Half of the draws get a fresh picture, half redraw the last one.
                if (RollDice(dice) % 2 == 0) {
                    for (uint8_t& byte : picture) byte = static_cast<uint8_t>(RollDice(dice) >> 13);
                }
                // Works in place, so a redraw starts from the last draw's output.
                driver.Draw(picture.data());
                transcript.Add(picture.data(), picture.size());
        }
        AppendRecordedCalls(transcript);
    }
    return transcript;
}

}  // namespace nitrate::testing
