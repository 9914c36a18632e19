#pragma once
// Starts a Windows program the way a user's shell or another program would, with its standard
// output sent to a file, to nothing or inherited, and reads its full 32-bit exit code.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quortest
{

enum class StdOutput
{
    File,     // standard output is a new file at ProcessOptions::outputFile
    Pipe,     // standard output is an anonymous pipe, read when the child has ended
    None,     // the standard handles are NULL
    Inherited // the child gets this process's handles
};

struct ProcessOptions
{
    std::wstring application;            // full path of the program
    std::vector<std::wstring> arguments; // without argument 0, which is the program path
    // The whole command line as given, instead of one built from the path and the arguments.
    std::optional<std::wstring> rawCommandLine;
    StdOutput output = StdOutput::File;
    std::wstring outputFile;
    // Variables to set (a value) or remove (no value) in the child's copy of this environment.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
    DWORD timeoutMs = 20000;
};

struct ProcessOutcome
{
    bool started = false;
    DWORD startError = 0; // GetLastError of a failed CreateProcessW
    bool timedOut = false;
    DWORD exitCode = 0;   // GetExitCodeProcess, all 32 bits
    std::vector<uint8_t> pipeOutput; // what came through the pipe of StdOutput::Pipe
};

// Quotes one argument so that the C runtime's splitting gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);
// Program path (quoted, no escapes: argument 0 follows other rules) and the quoted arguments.
std::wstring BuildCommandLine(const std::wstring& application, const std::vector<std::wstring>& arguments);

// A started child; terminated when its owner goes away before it ended.
class CChildProcess
{
public:
    CChildProcess() = default;
    CChildProcess(CChildProcess&& other) noexcept;
    CChildProcess& operator=(CChildProcess&& other) noexcept;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess();

    // Starts the program; check Started() (and StartError()) afterwards.
    static CChildProcess Start(const ProcessOptions& options);

    bool Started() const { return m_process != nullptr; }
    DWORD StartError() const { return m_startError; }
    DWORD Id() const { return m_id; }
    HANDLE Handle() const { return m_process; }
    const std::wstring& CommandLine() const { return m_commandLine; }
    bool HasEnded() const;

    // Waits for the end; after the timeout the child is terminated and the running test fails
    // with a message naming the command line.
    ProcessOutcome Wait(DWORD timeoutMs);

private:
    // Terminates a child that is still running and closes the handles.
    void Close();
    std::vector<uint8_t> DrainPipe();

    HANDLE m_process = nullptr;
    HANDLE m_pipe = nullptr; // this side of the output pipe
    DWORD m_id = 0;
    DWORD m_startError = 0;
    std::wstring m_commandLine;
};

// Start and wait in one call, with the options' timeout.
ProcessOutcome RunProcess(const ProcessOptions& options);

// Helpers for what a child leaves behind.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
std::vector<uint8_t> Utf16LeBytes(const std::wstring& text);
// The folder of this test program, with a trailing backslash.
std::wstring ThisProgramFolder();
// Where this test program's work folders go: work-<program name> beside it.
std::wstring WorkFolderRoot();
// A new empty folder under the work folder root, unique for this process and name.
std::wstring MakeWorkFolder(const std::wstring& name);
// Deletes the work folder root with what earlier runs of this program left there.
void ClearWorkFolders();
// For failure messages: the bytes as UTF-8, with non-printing units escaped.
std::string DescribeUtf16(const std::vector<uint8_t>& bytes);
std::string Narrow(const std::wstring& text);

} // namespace quortest
