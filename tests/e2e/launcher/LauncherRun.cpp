#include "tests/e2e/launcher/LauncherRun.h"

#include <cstdio>

using namespace quortest;

namespace e2e
{

std::wstring LauncherPath(const std::wstring& file)
{
    return ThisProgramFolder() + file;
}

std::wstring NativeTargetPath()
{
    return ThisProgramFolder() + L"QuorNativeTarget.dll";
}

RunningLaunch StartLauncher(const Launch& launch)
{
    RunningLaunch running;
    LaunchResult& result = running.result;
    std::wstring name = launch.launcher.substr(launch.launcher.find_last_of(L'\\') + 1);
    result.folder = MakeWorkFolder(name.substr(0, name.find(L'.')));
    result.marker = result.folder + L"target-ran.txt";

    ProcessOptions options;
    options.application = launch.launcher;
    options.arguments = launch.arguments;
    options.output = launch.output;
    options.outputFile = result.folder + L"output.txt";
    options.environment.push_back({L"QUOR_NATIVE_TARGET_RECORD", result.marker});
    options.environment.insert(options.environment.end(), launch.environment.begin(), launch.environment.end());
    options.timeoutMs = launch.timeoutMs;
    running.output = launch.output;
    running.child = CChildProcess::Start(options);
    return running;
}

LaunchResult RunningLaunch::Finish(DWORD timeoutMs)
{
    result.outcome = child.Wait(timeoutMs);
    result.output = output == StdOutput::Pipe ? result.outcome.pipeOutput : ReadFileBytes(result.folder + L"output.txt");
    return result;
}

LaunchResult RunLauncher(const Launch& launch)
{
    return StartLauncher(launch).Finish(launch.timeoutMs);
}

std::vector<std::wstring> NativeTargetArguments(const std::wstring& file, const std::wstring& method)
{
    return {L"-Launcher::NonInteractive", L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:NativeDynamicLibrary",
            L"-Launcher::AssemblyFile:" + file, L"-Launcher::MethodName:" + method};
}

std::vector<std::wstring> WithArguments(std::vector<std::wstring> first, const std::vector<std::wstring>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

std::vector<uint8_t> RedirectedErrors(const std::vector<std::wstring>& messages)
{
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (const std::wstring& message : messages)
    {
        std::vector<uint8_t> line = Utf16LeBytes(L"Error: " + message + L"\r\n");
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    return bytes;
}

std::wstring CutToRedirectedLimit(const std::wstring& message)
{
    if (message.size() < 2048)
        return message;
    size_t kept = 2046;
    if (IS_HIGH_SURROGATE(message[kept - 1]))
        --kept;
    return message.substr(0, kept) + L"\u2026";
}

std::wstring FatalStartReport(const std::wstring& product, const std::wstring& text)
{
    // No error information: the description after the text is empty, its blank separator stays.
    return product + L" could not start.\n\n" + text + L" ";
}

std::vector<uint8_t> NativeTargetLine()
{
    std::string line = "Native target ran\r\n";
    return std::vector<uint8_t>(line.begin(), line.end());
}

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

bool HaveDisplay()
{
    wchar_t display[256];
    DWORD length = ::GetEnvironmentVariableW(L"DISPLAY", display, 256);
    return length > 0 && length < 256;
}

} // namespace e2e

namespace
{

// Every run starts from an empty work folder: earlier runs' outputs and copies go first.
class CWorkFolders : public ::testing::Environment
{
public:
    void SetUp() override { quortest::ClearWorkFolders(); }
};

[[maybe_unused]] ::testing::Environment* const g_workFolders = ::testing::AddGlobalTestEnvironment(new CWorkFolders);

} // namespace
