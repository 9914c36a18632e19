#pragma once

// The start-up's steps as a profile sees them. A profiling build (QUOR_STARTUP_TIMING, never the
// shipped launchers) notes the performance counter at each mark and, when the launch ends, appends
// the marks to the file that the variable QUOR_STARTUP_TIMING_LOG names; every other build
// compiles the marks away.

#ifdef QUOR_STARTUP_TIMING
void MarkStartupStep(const char* label) noexcept;
void WriteStartupSteps() noexcept;
#else
inline void MarkStartupStep(const char*) noexcept {}
inline void WriteStartupSteps() noexcept {}
#endif
