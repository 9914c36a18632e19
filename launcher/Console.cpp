#include "launcher/Console.h"

#include <windows.h>

namespace
{

constexpr size_t CONSOLE_WRITE_LIMIT = 4096;
constexpr size_t FILE_WRITE_LIMIT = 2048;

StdHandleType g_type = StdHandleType::NotInitialized;
HANDLE g_output = nullptr;

// The units before the terminator, or none at all when it is not found within the limit.
size_t MeasureWithin(const wchar_t* text, size_t limit, bool& fits)
{
    for (size_t i = 0; i < limit; ++i)
    {
        if (text[i] == L'\0')
        {
            fits = true;
            return i;
        }
    }
    fits = false;
    return 0;
}

} // namespace

void EnsureConsole()
{
    if (g_type != StdHandleType::NotInitialized)
        return;
    g_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (g_output == nullptr || g_output == INVALID_HANDLE_VALUE)
    {
        g_type = StdHandleType::None;
    }
    else if (::GetConsoleMode(g_output, &mode))
    {
        g_type = StdHandleType::WinntConsole;
    }
    else
    {
        g_type = StdHandleType::WinntRedirectedToFile;
        const unsigned char byteOrderMark[2] = {0xFF, 0xFE};
        DWORD written = 0;
        ::WriteFile(g_output, byteOrderMark, sizeof(byteOrderMark), &written, nullptr);
    }
}

StdHandleType GetStdHandleType()
{
    EnsureConsole();
    return g_type;
}

const wchar_t* ConsoleNewline()
{
    return GetStdHandleType() == StdHandleType::WinntConsole ? CONSOLE_NEWLINE : FILE_NEWLINE;
}

void ConsoleWrite(const wchar_t* text)
{
    EnsureConsole();
    if (text == nullptr)
        return;
    bool fits = false;
    DWORD written = 0;
    switch (g_type)
    {
    case StdHandleType::WinntConsole:
    {
        size_t length = MeasureWithin(text, CONSOLE_WRITE_LIMIT, fits);
        if (fits && length > 0)
            ::WriteConsoleW(g_output, text, static_cast<DWORD>(length), &written, nullptr);
        break;
    }
    case StdHandleType::WinntRedirectedToFile:
    {
        size_t length = MeasureWithin(text, FILE_WRITE_LIMIT, fits);
        if (fits && length > 0)
            ::WriteFile(g_output, text, static_cast<DWORD>(length * sizeof(wchar_t)), &written, nullptr);
        break;
    }
    case StdHandleType::None:
    case StdHandleType::NotInitialized:
        break;
    }
}

void ConsoleWriteLine(const wchar_t* text)
{
    ConsoleWrite(text);
    ConsoleWrite(ConsoleNewline());
}
