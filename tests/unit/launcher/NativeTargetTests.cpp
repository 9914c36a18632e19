#include "launcher/NativeTarget.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

constexpr wchar_t HEADER[] = L"Cannot run the launcher in the InvokeMethod mode.";

struct Case
{
    std::vector<std::wstring> arguments;
    bool valid;
    std::optional<bool> isManaged; // none where the kind of target is never decided
    std::wstring reportText;
};

TEST(ValidateLaunchParameters, AcceptsCompleteTargetsAndNamesWhatIsMissing)
{
    const std::wstring assembly = L"\nEither assembly name or assembly file path must be specified. ";
    const std::wstring both = L"\nBoth assembly name and assembly file path cannot be specified at the same time. ";
    const std::wstring className = L"\nThe class name must be specified. ";
    const std::wstring method = L"\nThe method name must be specified. ";
    const Case cases[] = {
        {{}, false, std::nullopt, L"The launcher has not been programed to execute any activity."},
        {{L"-Launcher::Mode"}, false, std::nullopt, L"The launcher has not been programed to execute any activity."},
        {{L"-Mode:InvokeMethod"}, false, std::nullopt, L"The launcher has not been programed to execute any activity."},
        {{L"-Launcher::Mode:Run"}, false, std::nullopt, L"Unsupported launcher mode \u201CRun\u201D."},
        {{L"-Launcher::Mode:invokemethod"}, false, true, HEADER + assembly + className + method},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::ClassName:A", L"-Launcher::MethodName:M"}, false, true,
         HEADER + assembly},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyName:A", L"-Launcher::AssemblyFile:a.dll",
          L"-Launcher::ClassName:A", L"-Launcher::MethodName:M"},
         false, true, HEADER + both},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyFile:a.dll", L"-Launcher::ClassName:A",
          L"-Launcher::MethodName:M"},
         true, true, L""},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:ASSEMBLY", L"-Launcher::AssemblyName:A",
          L"-Launcher::ClassName: ", L"-Launcher::MethodName:M"},
         true, true, L""},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:Foo"}, false, std::nullopt,
         HEADER + std::wstring(L"\nThe launcher does not support the \u201CFoo\u201D execution target because it is not a known target. ")},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:NativeExecutable"}, false, false,
         HEADER + std::wstring(L"\nExecutable file path must be specified. ") + method},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:nativedynamiclibrary", L"-Launcher::MethodName:M"}, false,
         false, HEADER + std::wstring(L"\nLibrary file path must be specified. ")},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:NativeStaticLibrary", L"-Launcher::AssemblyFile:x.lib"},
         false, false, HEADER + method},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:NativeExecutable", L"-Launcher::AssemblyFile:x.exe",
          L"-Launcher::MethodName:M"},
         true, false, L""},
        {{L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:NativeDynamicLibrary", L"-Launcher::AssemblyFile:x.dll",
          L"-Launcher::MethodName:M"},
         true, false, L""},
    };
    for (const Case& c : cases)
    {
        CommandLine keys;
        FillCommandLineArgs(keys, c.arguments);
        bool isManaged = !c.isManaged.value_or(false);
        std::wstring reportText;
        std::string name = testing::PrintToString(c.arguments);
        EXPECT_EQ(ValidateLaunchParameters(keys, isManaged, reportText), c.valid) << name;
        EXPECT_EQ(reportText, c.reportText) << name;
        if (c.isManaged)
        {
            EXPECT_EQ(isManaged, *c.isManaged) << name;
        }
    }
}

} // namespace
