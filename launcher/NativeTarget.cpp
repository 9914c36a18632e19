#include "launcher/NativeTarget.h"

#include "base/Messages.h"
#include "base/Owners.h"

#include <optional>

namespace
{

constexpr wchar_t INVOKE_METHOD_MODE[] = L"InvokeMethod";

std::wstring CollectTargetErrors(const CommandLine& keys, bool& isManaged)
{
    auto given = [&](const wchar_t* name) { return !FindValue(keys, name).empty(); };
    std::wstring target = FindValue(keys, L"Target");
    std::wstring errors;

    if (target.empty() || EqualsIgnoreCase(target, L"Assembly"))
    {
        bool name = given(L"AssemblyName");
        bool file = given(L"AssemblyFile");
        if (!name && !file)
            errors += L"\nEither assembly name or assembly file path must be specified. ";
        if (name && file)
            errors += L"\nBoth assembly name and assembly file path cannot be specified at the same time. ";
        if (!given(L"ClassName"))
            errors += L"\nThe class name must be specified. ";
        if (!given(L"MethodName"))
            errors += L"\nThe method name must be specified. ";
        isManaged = true;
    }
    else if (EqualsIgnoreCase(target, L"NativeExecutable"))
    {
        if (!given(L"AssemblyFile"))
            errors += L"\nExecutable file path must be specified. ";
        if (!given(L"MethodName"))
            errors += L"\nThe method name must be specified. ";
        isManaged = false;
    }
    else if (EqualsIgnoreCase(target, L"NativeDynamicLibrary") || EqualsIgnoreCase(target, L"NativeStaticLibrary"))
    {
        if (!given(L"AssemblyFile"))
            errors += L"\nLibrary file path must be specified. ";
        if (!given(L"MethodName"))
            errors += L"\nThe method name must be specified. ";
        isManaged = false;
    }
    else
    {
        errors += L"\nThe launcher does not support the \u201C" + target + L"\u201D execution target because it is not a known target. ";
    }
    return errors;
}

// The export name in the system ANSI code page, converted exactly: a best-fit or default character
// would name another export ("\uFF32ecordRun" would become "RecordRun"), so such a name has none.
std::optional<std::string> ToAnsiExactly(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // UTF-8 converts every character exactly and takes neither the flag nor the default check.
    bool utf8 = ::GetACP() == CP_UTF8;
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultCheck = utf8 ? nullptr : &usedDefault;
    int length = static_cast<int>(text.size());
    int size = ::WideCharToMultiByte(CP_ACP, flags, text.c_str(), length, nullptr, 0, nullptr, usedDefaultCheck);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string narrow(size, '\0');
    if (::WideCharToMultiByte(CP_ACP, flags, text.c_str(), length, narrow.data(), size, nullptr, usedDefaultCheck) != size ||
        usedDefault)
        return std::nullopt;
    return narrow;
}

} // namespace

bool ValidateLaunchParameters(const CommandLine& keys, bool& isManaged, std::wstring& reportText)
{
    std::wstring mode = FindValue(keys, L"Mode");
    if (mode.empty())
    {
        reportText = L"The launcher has not been programed to execute any activity.";
        return false;
    }
    if (!EqualsIgnoreCase(mode, INVOKE_METHOD_MODE))
    {
        reportText = L"Unsupported launcher mode \u201C" + mode + L"\u201D.";
        return false;
    }
    std::wstring errors = CollectTargetErrors(keys, isManaged);
    if (errors.empty())
        return true;
    reportText = std::wstring(L"Cannot run the launcher in the ") + INVOKE_METHOD_MODE + L" mode." + errors;
    return false;
}

HRESULT VerifyCommandLineParameters(bool& isManaged)
{
    std::wstring reportText;
    if (ValidateLaunchParameters(GetCommandLineKeys(), isManaged, reportText))
        return S_OK;
    CannotRunTheProduct(S_OK, nullptr, reportText);
    return E_INVALIDARG;
}

HRESULT RunNativeTarget()
{
    std::wstring target = FindValue(L"Target");
    if (EqualsIgnoreCase(target, L"NativeDynamicLibrary"))
        return InvokeNativeDynamicLibrary(FindValue(L"AssemblyFile"), FindValue(L"MethodName"));
    if (EqualsIgnoreCase(target, L"NativeExecutable"))
        return CannotRunTheProduct(E_FAIL, nullptr, L"Unsupported invocation target (executable)!");
    return CannotRunTheProduct(E_FAIL, nullptr, L"Unsupported invocation target (static-library)!");
}

HRESULT InvokeNativeDynamicLibrary(const std::wstring& file, const std::wstring& method)
{
    // The target library is loaded as given: opening the product's own DLL is the job.
    UniqueModule library(::LoadLibraryW(file.c_str()));
    if (!library)
    {
        DWORD code = ::GetLastError();
        return CannotRunTheProduct(E_FAIL, nullptr,
                                   L"Failed to load library '" + file + L"'!\nError: " + std::to_wstring(code) + L"\n");
    }

    using NativeEntry = void(WINAPI*)();
    NativeEntry entry = nullptr;
    DWORD code = ERROR_PROC_NOT_FOUND;
    if (std::optional<std::string> name = ToAnsiExactly(method))
    {
        entry = reinterpret_cast<NativeEntry>(::GetProcAddress(library.get(), name->c_str()));
        if (entry == nullptr)
            code = ::GetLastError();
    }
    if (entry == nullptr)
    {
        return CannotRunTheProduct(E_FAIL, nullptr,
                                   L"Method '" + method + L"' not found!\nError: " + std::to_wstring(code) + L"\n");
    }
    try
    {
        entry();
    }
    catch (...)
    {
        // The exception's unwinding code lives in the library: unloading it now would leave the
        // unwinder running unmapped code. The process ends soon after with the exception's code.
        library.release();
        throw;
    }
    return S_OK;
}
