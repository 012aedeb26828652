// How often the console front ends speak while units are written: a line redrawn in place on a
// terminal at most every kRedrawEvery, and, without a terminal, a unit that does not answer said
// at CSilenceWatch::kSilentSeconds and then every kPlainSilenceEvery seconds.
#pragma once

#include "UnitAnswerWatch.h"

#include <chrono>

// A redrawn line is drawn at most this often (and whenever a payload or an attempt ends).
inline constexpr std::chrono::milliseconds kRedrawEvery{100};

inline constexpr int kPlainSilenceEvery = 5;

// True when a unit silent for seconds gets a plain line that says so.
constexpr bool SilenceSaidPlainly(int seconds)
{
    return seconds == CSilenceWatch::kSilentSeconds ||
           (seconds > 0 && seconds % kPlainSilenceEvery == 0);
}
