#pragma once
// Whether this process's Wine session can show windows on its display. Every window test of a
// program depends on the session's desktop process (explorer.exe /desktop): when it has ended, or
// was started by a program without DISPLAY, no window or message box appears for anyone after it.

#include <string>

namespace quortest
{

// Empty when the desktop makes windows; otherwise a sentence naming what is wrong with it.
std::string DesktopProblem();

} // namespace quortest
