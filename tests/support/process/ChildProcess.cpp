/*
 * Runs a child program for a test and hands back its exit code and piped output, with file, folder
 * and text helpers beside it. Start turns the options into a command line and an environment
 * block, opens the output target and creates the process while holding one lock, then gives the
 * handles to a CChildProcess. Wait sees the child end, or ends it, and only then empties the pipe.
 * The object's destructor closes what is left, so a child does not outlive its owner. Failed
 * starts and timeouts are recorded as test failures and also reported in the returned values, not
 * thrown.
 */
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

namespace quortest
{

namespace
{

// Inheritable handles exist only inside this lock, so a child started on another thread at the
// same moment cannot inherit another child's output file.
std::mutex g_startLock;

// 1 MiB. DrainPipe reads only after the child has ended, so the child's whole output has to fit in
// here.
constexpr DWORD PIPE_ROOM = 1 << 20;
// The waits between five attempts are 50, 100, 150 and 200 ms, so a start that keeps failing costs
// half a second, with the lock held.
constexpr int START_ATTEMPTS = 5;

// Compares the part before the equals sign without regard to case, as Windows does for variable
// names. For the name PATH, "Path=C:\x" matches because its character 4 is '='; "PATHEXT=.EXE"
// does not, because that character is 'E'.
bool SameName(const std::wstring& entry, const std::wstring& name)
{
    if (entry.size() <= name.size() || entry[name.size()] != L'=')
        return false;
    return ::CompareStringOrdinal(entry.c_str(), static_cast<int>(name.size()), name.c_str(),
                                  static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// Applies the options to a copy of this process's variables in the order given, so the last pair
// for a name wins. This process's own environment stays unchanged.
std::vector<wchar_t> MakeEnvironmentBlock(const ProcessOptions& options)
{
    std::vector<std::wstring> entries;
    if (wchar_t* strings = ::GetEnvironmentStringsW())
    {
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1)
            entries.emplace_back(entry);
        ::FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : options.environment)
    {
        // The old entry goes in both cases: a set variable is appended again below, a removed one
        // is not. Without this step the block would hold the name twice.
        std::vector<std::wstring> kept;
        for (std::wstring& entry : entries)
        {
            if (!SameName(entry, name))
                kept.push_back(std::move(entry));
        }
        entries = std::move(kept);
        if (value)
            entries.push_back(name + L"=" + *value);
    }
    // The entries A=1 and B=2 become A=1, null, B=2, null, and one more null that ends the block.
    std::vector<wchar_t> block;
    for (const std::wstring& entry : entries)
    {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    // A block without entries still needs two nulls, and the loop above has added none.
    if (entries.empty())
        block.push_back(L'\0');
    return block;
}

// A crashing child must end with its exception code instead of waiting for a user: children
// inherit the error mode, and Wine's debugger, which it starts anyway, shows no crash dialog
// when the tests' private prefix says so.
bool EndCrashesWithoutDialog()
{
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    DWORD no = 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", REG_DWORD, &no, sizeof(no));
    return true;
}

// Windows that no window manager manages close at once; managed ones wait 2 s for a manager
// that Xvfb does not have. Set for this program's file name only, under the lock.
void CloseWindowsAtOnce(const std::wstring& application)
{
    // Remembers which names have been written, so the registry is touched once per program name.
    // Start calls this with g_startLock held, which is what protects the set.
    static std::set<std::wstring> done;
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so a bare file name is taken
    // whole.
    std::wstring name = application.substr(application.find_last_of(L"\\/") + 1);
    if (!done.insert(name).second)
        return;
    std::wstring key = L"Software\\Wine\\AppDefaults\\" + name + L"\\X11 Driver";
    // An array rather than a pointer, so that sizeof counts the terminating null that REG_SZ data
    // includes.
    const wchar_t unmanaged[] = L"N";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, unmanaged, sizeof(unmanaged));
}

} // namespace

std::wstring QuoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // The loop has no condition of its own: the end of the text is handled inside, after a
    // trailing run of backslashes has been counted.
    for (size_t i = 0;; ++i)
    {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\')
            ++i, ++backslashes;
        if (i == argument.size())
        {
            // Backslashes before the closing quote are doubled so that it stays a quote.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"')
        {
            // Twice the run keeps the backslashes and one more escapes the quote: one backslash
            // before a quote becomes three.
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted += L'"';
        }
        else
        {
            quoted.append(backslashes, L'\\');
            quoted += argument[i];
        }
    }
    quoted += L'"';
    return quoted;
}

std::wstring BuildCommandLine(const std::wstring& application, const std::vector<std::wstring>& arguments)
{
    std::wstring line = L"\"" + application + L"\"";
    for (const std::wstring& argument : arguments)
        line += L" " + QuoteArgument(argument);
    return line;
}

// Takes the handles and leaves null behind, so the source's destructor neither terminates the
// child nor closes a handle twice. The id and start error are copied and stay readable in the
// source.
CChildProcess::CChildProcess(CChildProcess&& other) noexcept
    : m_process(std::exchange(other.m_process, nullptr)), m_pipe(std::exchange(other.m_pipe, nullptr)), m_id(other.m_id), m_startError(other.m_startError),
      m_commandLine(std::move(other.m_commandLine))
{
}

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept
{
    // Without this check a move onto itself would terminate the object's own child.
    if (this != &other)
    {
        // A child already held here is terminated if it still runs, before its handle is
        // overwritten.
        Close();
        m_process = std::exchange(other.m_process, nullptr);
        m_pipe = std::exchange(other.m_pipe, nullptr);
        m_id = other.m_id;
        m_startError = other.m_startError;
        m_commandLine = std::move(other.m_commandLine);
    }
    return *this;
}

CChildProcess::~CChildProcess()
{
    Close();
}

// Can be called again, since both handles are null afterwards.
void CChildProcess::Close()
{
    if (m_pipe != nullptr)
        ::CloseHandle(std::exchange(m_pipe, nullptr));
    if (m_process == nullptr)
        return;
    // TerminateProcess only begins the end, so the wait gives the child up to 5 s to be really
    // gone and let go of its files.
    if (!HasEnded())
    {
        ::TerminateProcess(m_process, 0xDEADDEAD);
        ::WaitForSingleObject(m_process, 5000);
    }
    ::CloseHandle(m_process);
    m_process = nullptr;
}

// On failure the returned object has no process, holds the error code and has already failed the
// running test.
CChildProcess CChildProcess::Start(const ProcessOptions& options)
{
    CChildProcess child;
    child.m_commandLine = options.rawCommandLine ? *options.rawCommandLine : BuildCommandLine(options.application, options.arguments);
    // CreateProcessW may write into the command line it is given, so it gets its own
    // null-terminated buffer and m_commandLine stays intact for messages.
    std::vector<wchar_t> commandLine(child.m_commandLine.begin(), child.m_commandLine.end());
    commandLine.push_back(L'\0');
    std::vector<wchar_t> environment = MakeEnvironmentBlock(options);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};

    // Held until the return, so it spans opening the inheritable handle, the retries and closing
    // it again. Starts on other threads wait meanwhile.
    std::lock_guard<std::mutex> lock(g_startLock);
    // A static initialiser runs this once per process, at the first start and before a child
    // exists that could inherit the error mode.
    static const bool crashesEndAtOnce = EndCrashesWithoutDialog();
    (void)crashesEndAtOnce;
    CloseWindowsAtOnce(options.application);
    HANDLE outputFile = nullptr;
    BOOL inherit = FALSE;
    if (options.output == StdOutput::File)
    {
        SECURITY_ATTRIBUTES security = {sizeof(security), nullptr, TRUE};
        outputFile = ::CreateFileW(options.outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &security, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (outputFile == INVALID_HANDLE_VALUE)
        {
            child.m_startError = ::GetLastError();
            ADD_FAILURE() << "cannot create the output file " << Narrow(options.outputFile) << ": error "
                          << child.m_startError;
            return child;
        }
        // Standard input and error stay NULL from the zeroed structure; the child gets only the
        // output handle.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = outputFile;
        inherit = TRUE;
    }
    else if (options.output == StdOutput::Pipe)
    {
        // Room for far more than a launcher writes, so that it never waits for this side.
        SECURITY_ATTRIBUTES security = {sizeof(security), nullptr, TRUE};
        // CreatePipe makes both ends inheritable, so inheritance is taken off the read side below
        // and the child receives just the write side.
        HANDLE readSide = nullptr;
        if (!::CreatePipe(&readSide, &outputFile, &security, PIPE_ROOM))
        {
            child.m_startError = ::GetLastError();
            ADD_FAILURE() << "CreatePipe failed with error " << child.m_startError;
            return child;
        }
        ::SetHandleInformation(readSide, HANDLE_FLAG_INHERIT, 0);
        // From here the object owns the read side and closes it even if the start fails.
        child.m_pipe = readSide;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = outputFile;
        inherit = TRUE;
    }
    else if (options.output == StdOutput::None)
    {
        startup.dwFlags = STARTF_USESTDHANDLES; // all three NULL
    }

    // Under load Wine now and then refuses a start with ERROR_INTERNAL_ERROR before the program has
    // run at all (the same start goes through when tried again): that is the platform's failure, not
    // the program's, so it is retried a few times.
    BOOL created = FALSE;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt)
    {
        if (attempt > 0)
            ::Sleep(50 * attempt);
        created = ::CreateProcessW(options.application.c_str(), commandLine.data(), nullptr, nullptr, inherit,
                                   CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info);
        // Read at once, before Sleep or CloseHandle can replace the value. It counts only when
        // created is false.
        error = ::GetLastError();
        if (created || error != ERROR_INTERNAL_ERROR)
            break;
    }
    // The child has its own copy by now. This one must go after success and failure alike, while
    // the lock is still held.
    if (outputFile != nullptr)
        ::CloseHandle(outputFile);
    if (!created)
    {
        child.m_startError = error;
        ADD_FAILURE() << "CreateProcessW failed with error " << error << " for " << Narrow(child.m_commandLine);
        return child;
    }
    ::CloseHandle(info.hThread);
    child.m_process = info.hProcess;
    child.m_id = info.dwProcessId;
    return child;
}

// Works once: the pipe is closed at the end, and a later call returns nothing.
std::vector<uint8_t> CChildProcess::DrainPipe()
{
    std::vector<uint8_t> bytes;
    if (m_pipe == nullptr)
        return bytes;
    // The child has ended: what it wrote is in the pipe; never block on an empty one.
    DWORD available = 0;
    while (::PeekNamedPipe(m_pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0)
    {
        // Grows by what the peek reported, then shrinks to what was really read, so a short or
        // failed read leaves no zero bytes at the end.
        size_t old = bytes.size();
        bytes.resize(old + available);
        DWORD read = 0;
        if (!::ReadFile(m_pipe, bytes.data() + old, available, &read, nullptr))
            read = 0;
        bytes.resize(old + read);
        if (read == 0)
            break;
    }
    ::CloseHandle(m_pipe);
    m_pipe = nullptr;
    return bytes;
}

// A wait of 0 ms only asks for the state. It is also true for a child that never started;
// Started() tells the two apart.
bool CChildProcess::HasEnded() const
{
    return m_process == nullptr || ::WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0;
}

// Keeps the process handle open, so a second call gives the exit code again, but without the
// pipe's output.
ProcessOutcome CChildProcess::Wait(DWORD timeoutMs)
{
    ProcessOutcome outcome;
    outcome.startError = m_startError;
    if (m_process == nullptr)
        return outcome;
    outcome.started = true;
    if (::WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
    {
        // A timed-out child still yields an exit code, usually the 0xDEADDEAD given here, and
        // whatever it had written to the pipe.
        outcome.timedOut = true;
        ::TerminateProcess(m_process, 0xDEADDEAD);
        ::WaitForSingleObject(m_process, 5000);
        ADD_FAILURE() << "terminated after " << timeoutMs << " ms without ending: " << Narrow(m_commandLine);
    }
    ::GetExitCodeProcess(m_process, &outcome.exitCode);
    outcome.pipeOutput = DrainPipe();
    return outcome;
}

ProcessOutcome RunProcess(const ProcessOptions& options)
{
    // The local object closes the process handle on return; the outcome holds only copied values.
    CChildProcess child = CChildProcess::Start(options);
    return child.Wait(options.timeoutMs);
}

// A file that cannot be opened and an empty one both give an empty result; FileExists tells a
// missing one apart. The wide sharing flags let it read a file that another process still has open
// for writing.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    uint8_t buffer[65536];
    DWORD read = 0;
    // Ends at a read of zero bytes or a failed one; in the second case the bytes read so far are
    // returned.
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    ::CloseHandle(file);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    // Folders count as existing too.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Adds neither a byte order mark nor a terminator. The letter A gives 41 00 and the unit 20AC
// gives AC 20.
std::vector<uint8_t> Utf16LeBytes(const std::wstring& text)
{
    std::vector<uint8_t> bytes;
    for (wchar_t unit : text)
    {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

std::wstring ThisProgramFolder()
{
    // Room for the longest path Windows allows; the string is then cut to the length returned.
    std::wstring path(32768, L'\0');
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring WorkFolderRoot()
{
    std::wstring path(32768, L'\0');
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    return ThisProgramFolder() + L"work-" + name.substr(0, name.find_last_of(L'.'));
}

namespace
{

// Empties a folder before removing it, because RemoveDirectoryW refuses one with content. Failures
// are ignored, so a file still in use stays behind together with the folders above it. A missing
// folder is no error.
void DeleteTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same folder or climb out of it.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

// Also removes folders handed out earlier in this run, so it belongs before the first
// MakeWorkFolder.
void ClearWorkFolders()
{
    DeleteTree(WorkFolderRoot());
}

std::wstring MakeWorkFolder(const std::wstring& name)
{
    // Atomic, so that threads asking for the same name still get different folders, such as
    // log-1234-0 and log-1234-1 in process 1234.
    static std::atomic<unsigned> counter{0};
    std::wstring root = WorkFolderRoot();
    ::CreateDirectoryW(root.c_str(), nullptr);
    std::wstring folder = root + L"\\" + name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                          std::to_wstring(counter++);
    // A failure is recorded in the test, but the path is returned all the same.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        ADD_FAILURE() << "cannot create " << Narrow(folder);
    return folder + L"\\";
}

std::string Narrow(const std::wstring& text)
{
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call only measures. The length is passed explicitly, so the size includes no
    // terminating null.
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// The bytes 41 00 0A 00 E9 give A\n\xE9: two whole units, then the odd byte left over. Each half
// of a surrogate pair is escaped on its own, because Narrow is given one unit at a time and could
// not convert it.
std::string DescribeUtf16(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char escape[16];
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        // The low byte comes first, matching Utf16LeBytes.
        unsigned unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit >= 0x20 && unit < 0x7F)
            out += static_cast<char>(unit);
        else if (unit == L'\n')
            out += "\\n";
        else if (unit == L'\r')
            out += "\\r";
        else if (unit < 0x80 || (unit >= 0xD800 && unit < 0xE000) || unit == 0xFEFF)
            std::snprintf(escape, sizeof(escape), "\\u%04X", unit), out += escape;
        else
            out += Narrow(std::wstring(1, static_cast<wchar_t>(unit)));
    }
    if (bytes.size() % 2 != 0)
        std::snprintf(escape, sizeof(escape), "\\x%02X", bytes.back()), out += escape;
    return out;
}

} // namespace quortest
