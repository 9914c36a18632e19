#pragma once
// The calls a scenario makes fail, with error information set the way the runtime sets it.

#include <windows.h>

#include <string>

namespace testclr
{

struct Injected
{
    bool fired = false;
    HRESULT hr = S_OK;
};

// The scenario's rule for this call, object and first text argument, when one matches: its error
// information (or none) is now the thread's. Otherwise fired is false and the thread's error
// information is left as it was, as the runtime's objects leave it.
Injected Inject(const char* call, const std::wstring& target, const std::wstring& arg = {});

// Makes error information with the system's CreateErrorInfo and sets it on the thread.
void SetThreadError(const std::wstring& description, const std::wstring& source);

// The log line of a call: "<call> [<target>] <details> -> <hr>".
void LogCall(const char* call, const std::wstring& target, const std::string& details, HRESULT hr);

} // namespace testclr
