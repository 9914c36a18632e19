#pragma once
// Runs the launchers of this build folder from the Windows side and states what they should leave.

#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace e2e
{

constexpr DWORD EXIT_S_OK = 0;
constexpr DWORD EXIT_E_INVALIDARG = 0x80070057;
constexpr DWORD EXIT_E_FAIL = 0x80004005;
constexpr DWORD EXIT_E_ABORT = 0x80004004;
constexpr DWORD EXIT_E_NOTIMPL = 0x80004001;

// The product's caption separator, blank, EN DASH, blank.
inline const std::wstring DASH = L" \u2013 ";
inline const std::wstring PRODUCT = L"Quorvex StavrikTestRunner";
inline const std::wstring PROBE = L"Quorvex StuffedProbe";

std::wstring LauncherPath(const std::wstring& file = QUOR_LAUNCHER_FILE);
std::wstring NativeTargetPath();

struct Launch
{
    std::wstring launcher = LauncherPath();
    std::vector<std::wstring> arguments;
    quortest::StdOutput output = quortest::StdOutput::File;
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
    DWORD timeoutMs = 20000;
};

struct LaunchResult
{
    quortest::ProcessOutcome outcome;
    std::vector<uint8_t> output; // the bytes of standard output's file
    std::wstring folder;         // the run's own work folder (output, marker)
    std::wstring marker;         // where RecordRun writes when it runs
    bool TargetRan() const { return quortest::FileExists(marker); }
};

// A started launch for tests that drive its windows; Finish waits and collects.
struct RunningLaunch
{
    quortest::CChildProcess child;
    quortest::StdOutput output = quortest::StdOutput::File;
    LaunchResult result;
    LaunchResult Finish(DWORD timeoutMs = 20000);
};

RunningLaunch StartLauncher(const Launch& launch);
LaunchResult RunLauncher(const Launch& launch);

// The arguments of a non-interactive call of the native target's export.
std::vector<std::wstring> NativeTargetArguments(const std::wstring& file, const std::wstring& method);
std::vector<std::wstring> WithArguments(std::vector<std::wstring> first, const std::vector<std::wstring>& more);

// What a redirected standard output holds after these error messages: FF FE, then each as
// "Error: ", the text and "\r\n", in UTF-16LE.
std::vector<uint8_t> RedirectedErrors(const std::vector<std::wstring>& messages);
// A message as a redirected output holds it: one of 2048 units or more is cut to 2047 with a
// closing ellipsis, never between the halves of a surrogate pair.
std::wstring CutToRedirectedLimit(const std::wstring& message);
// The fatal start report of a product for a text, as the launcher composes it without error information.
std::wstring FatalStartReport(const std::wstring& product, const std::wstring& text);
// The bytes that the native target writes to a redirected standard output.
std::vector<uint8_t> NativeTargetLine();

std::string Hex(DWORD value);
bool HaveDisplay();

// Fails the test with both sides readable when the bytes differ.
#define EXPECT_OUTPUT_EQ(expected, actual)                                                                            \
    EXPECT_TRUE((expected) == (actual)) << "expected output: " << quortest::DescribeUtf16(expected)                   \
                                        << "\n  actual output: " << quortest::DescribeUtf16(actual)
#define EXPECT_EXIT_CODE(expected, outcome)                                                                           \
    EXPECT_EQ(e2e::Hex(expected), e2e::Hex((outcome).exitCode))

} // namespace e2e
