#pragma once
// Standard output of a GUI program: a console it inherited, a file or pipe, or nothing.

#include <cstddef>

enum class StdHandleType
{
    NotInitialized = 0,
    None = 1,
    WinntConsole = 2,
    WinntRedirectedToFile = 3,
};

inline constexpr wchar_t CONSOLE_NEWLINE[] = L"\n";
inline constexpr wchar_t FILE_NEWLINE[] = L"\r\n";

// What a file or pipe receives. The launcher writes UTF-16 after a byte-order mark; LauncherPack, a
// build tool read by build logs and pipes, writes UTF-8 without one. Chosen before the first write.
enum class RedirectedEncoding
{
    Utf16WithByteOrderMark = 0,
    Utf8 = 1,
};
void SetRedirectedEncoding(RedirectedEncoding encoding);

// Classifies standard output on the first call; a redirected UTF-16 output gets its byte-order mark then.
void EnsureConsole();
StdHandleType GetStdHandleType();
const wchar_t* ConsoleNewline();

// The units of `text` written in one go within `limit`: all of them before the NUL when there are
// fewer than `limit`; otherwise `cut` is set and the result leaves room for a closing ellipsis.
size_t MeasureForWrite(const wchar_t* text, size_t limit, bool& cut);

// At most 4096 units to a console and 2048 to a file or pipe, the ellipsis included.
void ConsoleWrite(const wchar_t* text);
void ConsoleWriteLine(const wchar_t* text);
