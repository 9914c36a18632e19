// Linked whole into the suites that show windows: with DISPLAY set, a desktop that cannot show
// windows fails the program once, with a sentence naming it, instead of every window test after it
// failing on its own ("no message box appeared").

#include "tests/support/desktop/DesktopCheck.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

namespace
{

bool HaveDisplay()
{
    return ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

// Before the first test: a failure here skips every test of the program.
class CDesktopAtStart : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!HaveDisplay())
            return;
        std::string problem = quortest::DesktopProblem();
        ASSERT_TRUE(problem.empty()) << problem << "; none of this program's tests was run";
    }
};

// After a failed test: when the desktop is what failed, the tests after it cannot pass either.
class CDesktopAfterFailure : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!HaveDisplay() || !test.result()->Failed())
            return;
        std::string problem = quortest::DesktopProblem();
        if (problem.empty())
            return;
        std::printf("[  DESKTOP ] %s.%s failed because %s; the tests after it were not run\n", test.test_suite_name(),
                    test.name(), problem.c_str());
        std::fflush(stdout);
        ::ExitProcess(1);
    }
};

[[maybe_unused]] ::testing::Environment* const g_desktopAtStart =
    ::testing::AddGlobalTestEnvironment(new CDesktopAtStart);

[[maybe_unused]] const bool g_desktopAfterFailure = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CDesktopAfterFailure);
    return true;
}();

} // namespace
