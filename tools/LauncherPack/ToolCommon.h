#pragma once
// What the commands of LauncherPack share: exit codes, paths, UTF-8, reading whole files and
// running the tool itself as a child.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The exit codes of every LauncherPack command.
inline constexpr int EXIT_DONE = 0;      // listed, expanded without a message, or written
inline constexpr int EXIT_FAILED = 1;    // failed while it worked
inline constexpr int EXIT_BAD_INPUT = 2; // a wrong command line or a bad input; nothing was written

// The absolute path without trailing separators; the text itself when the system can't make one.
std::wstring ToolFullPath(const std::wstring& path);
std::wstring FolderOfPath(const std::wstring& path);
std::wstring FileNameOfPath(const std::wstring& path);
bool PathExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);

// UTF-8 of the text; false for text that is no valid UTF-16 (an unpaired surrogate).
bool ToUtf8(const std::wstring& text, std::string& utf8);

// The whole file; false with the Win32 error in `error`.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, DWORD& error, uint64_t limit = 0x7FFFFFFF);

// The first `count` bytes of the file (all of a shorter one) and the file's size, nothing more read,
// so that a file can be judged before it is read whole; false with the Win32 error in `error`.
bool ReadFileStart(const std::wstring& path, size_t count, std::vector<uint8_t>& start, uint64_t& size, DWORD& error);

// Why the file is no executable that brand and inspect can read, when its size or its headers
// tell: larger than they read of an executable, or made for a processor other than x86-64 and
// i386. Empty when neither is so.
std::wstring DescribeUnreadableExecutable(const std::wstring& path);

// A file name beside `path` that does not exist yet, for writing before a rename.
std::wstring PartialPathFor(const std::wstring& path);

// Runs this program with `arguments`, its output in a file; gives back the exit code and the
// output's lines. False when it could not be started.
bool RunSelf(const std::vector<std::wstring>& arguments, DWORD& exitCode, std::vector<std::wstring>& lines);

// Deletes the folder and everything below it; links are removed, never followed.
void DeleteFolderTree(const std::wstring& folder);

// Quotes an argument so that the C runtime's split gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);
