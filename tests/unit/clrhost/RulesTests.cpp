#include "clrhost/AppDomains.h"
#include "clrhost/RunClr.h"

#include <gtest/gtest.h>

namespace
{

std::wstring Written(const Version4& v)
{
    return FormatVersion(v, 4);
}

TEST(RunClrRules, RequiredFrameworkFromTheKeys)
{
    struct Case
    {
        const wchar_t* value;
        bool clientProfile;
        const wchar_t* expected;
    } cases[] = {
        {L"", false, L"4.6.1.0"},
        {L"0", false, L"4.6.1.0"},
        {L"0.0.0.0", false, L"4.6.1.0"},
        {L"v3.5", false, L"3.5.0.0"},
        {L"V3.5", true, L"3.5.0.0"},
        {L"3.5", true, L"3.5.0.0"},
        {L"0.5", false, L"0.5.0.0"},
        {L"4.8", false, L"4.8.0.0"},
        {L"v4.7.2", false, L"4.7.2.0"},
        {L"5.0", false, L"5.0.0.0"},
        {L"vv4", false, L"4.6.1.0"},
    };
    for (const Case& c : cases)
    {
        FrameworkVersion required = RunClr_RequiredFramework(c.clientProfile, c.value);
        EXPECT_EQ(Written(required), c.expected) << "NetfxRequiredVersion \"" << testing::PrintToString(std::wstring(c.value)) << "\"";
        EXPECT_EQ(required.clientProfile, c.clientProfile) << "the client profile is kept with the default too";
    }
}

TEST(RunClrRules, RequiredClrOfEachFrameworkMajor)
{
    struct Case
    {
        int32_t major;
        const wchar_t* expected;
    } cases[] = {{2, L"2.0.0.0"}, {3, L"2.0.0.0"}, {4, L"4.0.0.0"}, {5, L"4.0.0.0"}, {10, L"4.0.0.0"}};
    for (const Case& c : cases)
    {
        FrameworkVersion required;
        required.major = c.major;
        EXPECT_EQ(Written(RunClr_RequiredClr(required)), c.expected) << "framework major " << c.major;
    }
}

TEST(RunClrRules, RuntimeVersionTextsLoseOneLeadingV)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"v4.0.30319", L"4.0.30319.0"}, {L"V2.0.50727", L"2.0.50727.0"}, {L"4.0", L"4.0.0.0"},
        {L"v1.0.3705", L"1.0.3705.0"},   {L"", L"0.0.0.0"},                {L"vv4.0", L"0.0.0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(ParseRuntimeVersion(c.text)), c.expected) << testing::PrintToString(std::wstring(c.text));
}

TEST(RunClrRules, CandidateQualification)
{
    // Without the force flag a candidate qualifies when it is at least the required CLR, equality
    // included. With the flag the requirement is ignored and the candidate must be a 2.0:
    // 2.0.50727 passes although 4.0 is required, while 4.0.30319 and 2.1 are refused although 2.0
    // is required.
    struct Case
    {
        Version4 candidate;
        Version4 requiredClr;
        bool forceClr2;
        bool expected;
    } cases[] = {
        {{4, 0, 30319, 0}, {2, 0, 0, 0}, false, true},
        {{2, 0, 50727, 0}, {2, 0, 0, 0}, false, true},
        {{2, 0, 50727, 0}, {4, 0, 0, 0}, false, false},
        {{4, 0, 0, 0}, {4, 0, 0, 0}, false, true},
        {{1, 1, 4322, 0}, {2, 0, 0, 0}, false, false},
        {{2, 0, 50727, 0}, {4, 0, 0, 0}, true, true},
        {{4, 0, 30319, 0}, {2, 0, 0, 0}, true, false},
        {{2, 1, 0, 0}, {2, 0, 0, 0}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeCandidateQualifies(c.candidate, c.requiredClr, c.forceClr2), c.expected)
            << "candidate " << testing::PrintToString(Written(c.candidate)) << " required " << testing::PrintToString(Written(c.requiredClr))
            << " DebugForceClr2 " << c.forceClr2;
}

TEST(LoadAndRunRules, ManagedCoreOnlyForClr4AndFramework45)
{
    struct Case
    {
        Version4 runtime;
        FrameworkVersion required;
        bool expected;
    } cases[] = {
        {{4, 0, 30319, 0}, {{4, 5, 0, 0}, false}, true},
        {{4, 0, 30319, 0}, {{4, 6, 1, 0}, true}, true},
        {{4, 0, 30319, 0}, {{4, 0, 0, 0}, false}, false},
        {{4, 0, 30319, 0}, {{4, 4, 9, 9}, false}, false},
        {{4, 0, 30319, 0}, {{3, 5, 0, 0}, false}, false},
        {{2, 0, 50727, 0}, {{4, 7, 2, 0}, false}, false},
        {{5, 0, 0, 0}, {{5, 0, 0, 0}, false}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunClr_LoadAndRun_MayUseManagedCore(c.runtime, c.required), c.expected)
            << "runtime " << testing::PrintToString(Written(c.runtime)) << " required " << testing::PrintToString(Written(c.required));
}

TEST(LoadAndRunRules, BaseFolder)
{
    // AppDomainBaseDir wins over the expanded folder, which wins over the folder of the assembly
    // file. That last one is cut at the final separator of either kind, so "lib\x/tool.dll" gives
    // "lib\x"; a bare file name gives an empty folder, and ".." is returned unresolved.
    struct Case
    {
        const wchar_t* expanded;
        const wchar_t* appDomainBaseDir;
        const wchar_t* assemblyFile;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"", L"", L""},
        {L"C:\\cache", L"", L"C:\\app\\bin\\tool.dll", L"C:\\cache"},
        {L"C:\\cache", L"D:\\base", L"C:\\app\\bin\\tool.dll", L"D:\\base"},
        {L"", L"D:\\base", L"", L"D:\\base"},
        {L"", L"", L"C:\\app\\bin\\tool.dll", L"C:\\app\\bin"},
        {L"", L"", L"bin/sub\\tool.dll", L"bin/sub"},
        {L"", L"", L"lib\\x/tool.dll", L"lib\\x"},
        {L"", L"", L"tool.dll", L""},
        {L"", L"", L"..\\tool.dll", L".."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunClr_LoadAndRun_BaseFolder(c.expanded, c.appDomainBaseDir, c.assemblyFile), c.expected)
            << "expanded " << testing::PrintToString(std::wstring(c.expanded)) << " AppDomainBaseDir "
            << testing::PrintToString(std::wstring(c.appDomainBaseDir)) << " AssemblyFile "
            << testing::PrintToString(std::wstring(c.assemblyFile));
}

// The files of a folder C:\cache holding Tool.exe and Both.dll and Both.exe.
bool CacheFileExists(const std::wstring& path)
{
    return path == L"C:\\cache\\Tool.exe" || path == L"C:\\cache\\Both.dll" || path == L"C:\\cache\\Both.exe";
}

TEST(LoadAndRunRules, ProgramFile)
{
    struct Case
    {
        const wchar_t* baseFolder;
        const wchar_t* assemblyName;
        const wchar_t* assemblyFile;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\cache", L"Tool", L"", L"C:\\cache\\Tool.exe"},
        {L"C:\\cache\\", L"Tool, Version=1.0.0.0, Culture=neutral", L"", L"C:\\cache\\Tool.exe"},
        {L"C:\\cache", L"Both", L"", L"C:\\cache\\Both.dll"}, // the runtime probes NAME.dll first
        {L"C:\\cache", L"Missing", L"", L""},
        {L"C:\\cache", L" , Version=1.0.0.0", L"", L""},
        {L"", L"Tool", L"", L""},
        {L"C:\\cache", L"Tool", L"C:\\app\\tool.dll", L"C:\\cache\\Tool.exe"}, // the name wins, as for the load
        {L"C:\\app", L"", L"C:\\app\\tool.dll", L"C:\\app\\tool.dll"},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunClr_LoadAndRun_ProgramFile(c.baseFolder, c.assemblyName, c.assemblyFile, &CacheFileExists), c.expected)
            << "base " << testing::PrintToString(std::wstring(c.baseFolder)) << " AssemblyName "
            << testing::PrintToString(std::wstring(c.assemblyName)) << " AssemblyFile " << testing::PrintToString(std::wstring(c.assemblyFile));
    EXPECT_EQ(RunClr_LoadAndRun_ConfigurationFile(L"C:\\app\\tool.dll"), L"C:\\app\\tool.dll.config");
    EXPECT_EQ(RunClr_LoadAndRun_ConfigurationFile(L""), L"");
}

} // namespace
