#pragma once
// The call log of the test runtime: one UTF-8 line per call it receives, appended at once to the
// file that QUOR_TESTCLR_LOG names, so that even a crashed launch leaves what happened before.

#include <windows.h>

#include <string>

namespace testclr
{

void Log(const std::string& line);

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);
// "0x8007000E"
std::string Hex(uint64_t value, int digits = 8);
// A text argument as the log shows it: "text" in quotes, or null.
std::string Quoted(const wchar_t* text);
std::string Quoted(const std::wstring& text);
std::wstring EnvironmentValue(const wchar_t* name);

} // namespace testclr
