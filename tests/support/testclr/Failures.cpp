#include "tests/support/testclr/Failures.h"

#include "tests/support/testclr/CallLog.h"
#include "tests/support/testclr/Scenario.h"

#include <oleauto.h>
#include <wrl/client.h>

namespace testclr
{

namespace
{

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

void SetThreadError(const std::wstring& description, const std::wstring& source)
{
    Microsoft::WRL::ComPtr<ICreateErrorInfo> create;
    if (FAILED(::CreateErrorInfo(&create)))
        return;
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    create->SetSource(const_cast<LPOLESTR>(source.c_str()));
    Microsoft::WRL::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info)))
        ::SetErrorInfo(0, info.Get());
}

Injected Inject(const char* call, const std::wstring& target, const std::wstring& arg)
{
    Injected injected;
    for (FailRule& rule : CurrentScenario().failures)
    {
        if (rule.call != call || (rule.target && !SameText(*rule.target, target)) || (rule.arg && !SameText(*rule.arg, arg)))
            continue;
        ++rule.seen;
        if (rule.nth != 0 && rule.seen != rule.nth)
            continue;
        injected.fired = true;
        injected.hr = rule.hr;
        if (rule.description)
            SetThreadError(*rule.description, rule.source);
        else
            ::SetErrorInfo(0, nullptr);
        return injected;
    }
    // Like the runtime's own objects, a call that succeeds leaves the thread's error information alone.
    return injected;
}

void LogCall(const char* call, const std::wstring& target, const std::string& details, HRESULT hr)
{
    std::string line = call;
    if (!target.empty())
        line += " [" + Utf8(target) + "]";
    if (!details.empty())
        line += " " + details;
    Log(line + " -> " + Hex(static_cast<uint32_t>(hr)));
}

} // namespace testclr
