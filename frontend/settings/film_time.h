#pragma once

namespace nitrate::frontend {

// Film frames a second, as a video host's filter shows them: a projector's
// 24 by default.
inline constexpr double kDefaultFilmRate = 24.0;
inline constexpr double kSlowestFilmRate = 1.0;
inline constexpr double kFastestFilmRate = 120.0;
// The units a video host's times may come in.
inline constexpr const char* kSeconds = "seconds";
inline constexpr const char* kMilliseconds = "milliseconds";

}  // namespace nitrate::frontend
