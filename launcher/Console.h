#pragma once
// Standard output of a GUI program: a console it inherited, a file or pipe, or nothing.

enum class StdHandleType
{
    NotInitialized = 0,
    None = 1,
    WinntConsole = 2,
    WinntRedirectedToFile = 3,
};

inline constexpr wchar_t CONSOLE_NEWLINE[] = L"\n";
inline constexpr wchar_t FILE_NEWLINE[] = L"\r\n";

// Classifies standard output on the first call; a redirected output gets its byte-order mark then.
void EnsureConsole();
StdHandleType GetStdHandleType();
const wchar_t* ConsoleNewline();

void ConsoleWrite(const wchar_t* text);
void ConsoleWriteLine(const wchar_t* text);
