// The poll clock: the window ticks the link controller at PollPeriod, and what the link counts in
// ticks is a time on this clock, so that a change of the period keeps every limit in seconds.
#pragma once

#include <chrono>

// The status request goes out once per tick, and the reply is read on the next.
inline constexpr std::chrono::milliseconds PollPeriod{250};

// The ticks that last at least the duration: a limit is never cut short.
constexpr int PollTicksIn(std::chrono::milliseconds duration) {
  return static_cast<int>((duration + PollPeriod - std::chrono::milliseconds{1}) / PollPeriod);
}
