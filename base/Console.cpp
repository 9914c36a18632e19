/*
 * Writes text to standard output in the form its target takes: UTF-16 through the console API, or
 * raw UTF-16 or UTF-8 bytes to a file or pipe. EnsureConsole classifies the handle once and keeps
 * the result in g_type and g_output, which every later write uses. ConsoleWrite then measures the
 * text, shortens it when needed and hands it to WriteUnits. Results of the writes are not reported
 * to callers.
 */
#include "base/Console.h"

#include <windows.h>

#include <string>

namespace
{

constexpr size_t CONSOLE_WRITE_LIMIT = 4096;
constexpr size_t FILE_WRITE_LIMIT = 2048;

StdHandleType g_type = StdHandleType::NotInitialized;
RedirectedEncoding g_encoding = RedirectedEncoding::Utf16WithByteOrderMark;
HANDLE g_output = nullptr;

void WriteUtf8(const wchar_t* text, size_t length)
{
    // The first call only measures the bytes and the second fills them. The length is passed
    // explicitly, so no terminator is counted or written.
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    ::WriteFile(g_output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// One write goes out per text, in the form the output takes.
void WriteUnits(const wchar_t* text, size_t length)
{
    DWORD written = 0;
    if (g_type == StdHandleType::WinntConsole)
        ::WriteConsoleW(g_output, text, static_cast<DWORD>(length), &written, nullptr);
    else if (g_type == StdHandleType::WinntRedirectedToFile && g_encoding == RedirectedEncoding::Utf8)
        WriteUtf8(text, length);
    else if (g_type == StdHandleType::WinntRedirectedToFile)
        ::WriteFile(g_output, text, static_cast<DWORD>(length * sizeof(wchar_t)), &written, nullptr);
}

} // namespace

size_t MeasureForWrite(const wchar_t* text, size_t limit, bool& cut)
{
    // No unit at or past limit is read, so a text of exactly limit units counts as cut. With a
    // limit of 2048, 2047 units pass whole, while 2048 keep 2046 and become 2047 with the
    // ellipsis.
    for (size_t i = 0; i < limit; ++i)
    {
        if (text[i] == L'\0')
        {
            cut = false;
            return i;
        }
    }
    // The longest start that leaves room for the ellipsis below the limit, never half a surrogate pair.
    cut = true;
    size_t kept = limit >= 2 ? limit - 2 : 0;
    // A high surrogate in the last kept place would lose its partner to the cut, so it is dropped
    // as well.
    if (kept > 0 && IS_HIGH_SURROGATE(text[kept - 1]))
        --kept;
    return kept;
}

void SetRedirectedEncoding(RedirectedEncoding encoding)
{
    // EnsureConsole consults this once for the byte-order mark, but WriteUnits does so on every
    // write; a change after classification would leave the two out of step.
    g_encoding = encoding;
}

void EnsureConsole()
{
    if (g_type != StdHandleType::NotInitialized)
        return;
    g_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // The mode itself is not used: GetConsoleMode succeeds only on a console handle, which tells a
    // console from a file or pipe.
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
        if (g_encoding == RedirectedEncoding::Utf8)
            return;
        // FF FE announces little-endian UTF-16, the layout in which WriteUnits sends wchar_t data.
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
    size_t limit = 0;
    switch (g_type)
    {
    case StdHandleType::WinntConsole:
        limit = CONSOLE_WRITE_LIMIT;
        break;
    case StdHandleType::WinntRedirectedToFile:
        limit = FILE_WRITE_LIMIT;
        break;
    case StdHandleType::None:
    case StdHandleType::NotInitialized:
        return;
    }
    // A text too long for one write is cut to fit and ends in an ellipsis, rather than lost whole.
    bool cut = false;
    size_t length = MeasureForWrite(text, limit, cut);
    if (!cut)
    {
        if (length > 0)
            WriteUnits(text, length);
        return;
    }
    std::wstring fitted(text, length);
    fitted += L'\u2026';
    WriteUnits(fitted.c_str(), fitted.size());
}

void ConsoleWriteLine(const wchar_t* text)
{
    // The line break is a write of its own, so it survives when the text is cut and is written
    // even for a null text.
    ConsoleWrite(text);
    ConsoleWrite(ConsoleNewline());
}
