/*
 * Composes the launcher's error texts and sends them to a message box or standard output, as
 * Environment().IsInteractive decides. Win32 codes, COM failures and fatal start reports all end
 * in ShowError, which also counts them. COM failures travel as CComFailure values; adding text to
 * one builds a new error object and leaves the given one unchanged.
 */
#include "base/Messages.h"

#include "base/Console.h"
#include "base/Environment.h"

using Microsoft::WRL::ComPtr;

namespace
{

constexpr DWORD SYSTEM_TEXT_CAPACITY = 4096;

// Every report counts, so a tool that checks a pack can tell a clean run from one that spoke.
unsigned g_shownErrorCount = 0;

MessageOwnerSource g_messageOwnerSource = nullptr;

// The result is null when the interface cannot be had; PrefixFailure checks for this, and
// CComFailure accepts it as no error information.
ComPtr<IErrorInfo> ToErrorInfo(const ComPtr<ICreateErrorInfo>& created)
{
    ComPtr<IErrorInfo> errorInfo;
    created.As(&errorInfo);
    return errorInfo;
}

// Carries over everything except the description, which PrefixFailure has already set. A getter
// that fails costs only its own field, with the GUID and help context falling back to zero.
// Strings returned by the getters belong to the caller and are freed here.
void CopyErrorInfoOrigin(IErrorInfo* from, ICreateErrorInfo* to)
{
    BSTR source = nullptr;
    if (SUCCEEDED(from->GetSource(&source)))
    {
        to->SetSource(source);
        ::SysFreeString(source);
    }
    GUID guid = {};
    if (FAILED(from->GetGUID(&guid)))
        guid = GUID{};
    to->SetGUID(guid);
    BSTR helpFile = nullptr;
    if (SUCCEEDED(from->GetHelpFile(&helpFile)))
    {
        to->SetHelpFile(helpFile);
        ::SysFreeString(helpFile);
    }
    DWORD helpContext = 0;
    if (FAILED(from->GetHelpContext(&helpContext)))
        helpContext = 0;
    to->SetHelpContext(helpContext);
}

} // namespace

CComFailure CComFailure::WithThreadErrorInfo(HRESULT hr, ComPtr<IErrorInfo> errorInfo)
{
    if (!errorInfo)
    {
        ComPtr<IErrorInfo> threadErrorInfo;
        // GetErrorInfo answers S_FALSE when the thread has no error object, which SUCCEEDED would
        // accept, so the test is for S_OK exactly.
        if (::GetErrorInfo(0, &threadErrorInfo) == S_OK)
            errorInfo = std::move(threadErrorInfo);
    }
    return CComFailure(hr, std::move(errorInfo));
}

std::wstring CComFailure::Description() const
{
    if (!m_errorInfo)
        return {};
    BSTR description = nullptr;
    if (FAILED(m_errorInfo->GetDescription(&description)))
        return {};
    std::wstring text = BstrToString(description);
    ::SysFreeString(description);
    return text;
}

std::wstring BstrToString(BSTR text)
{
    // A null BSTR stands for an empty string. SysStringLen reads the stored length, so embedded
    // NULs are kept.
    return text == nullptr ? std::wstring() : std::wstring(text, ::SysStringLen(text));
}

std::wstring ComposeCaption(const wchar_t* captionSuffix)
{
    return Environment().CompanyAndProductName + MESSAGE_CAPTION_SEPARATOR + captionSuffix;
}

std::wstring ComposeWin32ErrorText(DWORD code, const std::wstring& text, const std::wstring& systemText)
{
    // Code 5 with the text "Cannot open it." and the system text "Access is denied." gives "Cannot
    // open it. Access is denied. (5)".
    std::wstring result = systemText + L" (" + std::to_wstring(code) + L")";
    if (!text.empty())
        result = text + L" " + result;
    return result;
}

std::wstring TrimSystemErrorText(std::wstring text)
{
    // The system's texts end in a line break, which would split the line before the code.
    size_t end = text.find_last_not_of(L" \t\r\n");
    // A text of nothing but blanks is erased from 0. Otherwise the cut falls behind the last other
    // character: in "No.\r\n" that is index 2, so erasing starts at 3.
    text.erase(end == text.npos ? 0 : end + 1);
    return text;
}

std::wstring GetSystemErrorText(DWORD code)
{
    wchar_t buffer[SYSTEM_TEXT_CAPACITY];
    // FormatMessageW returns 0 when it fails, which makes the string empty without reading the
    // unset buffer.
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer, SYSTEM_TEXT_CAPACITY, nullptr);
    return TrimSystemErrorText(std::wstring(buffer, length));
}

HRESULT HresultFromWin32(DWORD error)
{
    // Seen as signed, a value with the top bit set is negative and is taken to be an HRESULT
    // already. Error 2 is positive and becomes 0x80070002.
    HRESULT value = static_cast<HRESULT>(error);
    return value <= 0 ? value : static_cast<HRESULT>((error & 0x0000FFFF) | 0x80070000);
}

void SetMessageOwnerSource(MessageOwnerSource source)
{
    g_messageOwnerSource = source;
}

HWND MessageOwnerWindow()
{
    return g_messageOwnerSource != nullptr ? g_messageOwnerSource() : nullptr;
}

unsigned ShownErrorCount()
{
    return g_shownErrorCount;
}

void ShowError(const std::wstring& text, const wchar_t* captionSuffix)
{
    ++g_shownErrorCount;
    std::wstring caption = ComposeCaption(captionSuffix);
    if (!Environment().IsInteractive)
    {
        ConsoleWrite(L"Error: ");
        ConsoleWriteLine(text.c_str());
        return;
    }
    ::MessageBoxW(MessageOwnerWindow(), text.c_str(), caption.c_str(), MB_ICONERROR);
}

void ShowWin32Error(DWORD code, const std::wstring& text)
{
    ShowError(ComposeWin32ErrorText(code, text, GetSystemErrorText(code)), MESSAGE_CAPTION_SUFFIX);
}

void ShowComError(HRESULT hr, ComPtr<IErrorInfo> errorInfo, const std::wstring& text)
{
    std::wstring description = CComFailure::WithThreadErrorInfo(hr, std::move(errorInfo)).Description();
    ShowError(text.empty() ? description : text + L"\n" + description, MESSAGE_CAPTION_SUFFIX);
}

HRESULT CannotRunTheProduct(HRESULT hr, ComPtr<IErrorInfo> errorInfo, const std::wstring& text)
{
    // The thread's error information is picked up before any other COM call could replace it. The
    // text goes in front of the description here, and the overload below then adds its own
    // opening: text "T" and description "D" end as "T D" under the "could not start" line.
    CComFailure failure = CComFailure::WithThreadErrorInfo(hr, std::move(errorInfo));
    return CannotRunTheProduct(PrefixFailure(failure, text, L" "));
}

HRESULT CannotRunTheProduct(const CComFailure& failure)
{
    CComFailure report = PrefixFailure(failure, Environment().CompanyAndProductName + L" could not start.", L"\n\n");
    ShowError(report.Description(), MESSAGE_CAPTION_SUFFIX);
    // The caller gets the original code back, so it can serve as the result of the launch.
    return failure.Hr();
}

bool AskYesNoQuestion(const std::wstring& text, const wchar_t* captionSuffix)
{
    if (!Environment().IsInteractive)
    {
        // Answered No without a window: the question is written out, or the launch would end saying nothing.
        ShowError(text, captionSuffix);
        return false;
    }
    std::wstring caption = ComposeCaption(captionSuffix);
    // No is the default button, so pressing Enter does not agree by accident. A box that fails to
    // open returns 0, which also counts as No.
    return ::MessageBoxW(MessageOwnerWindow(), text.c_str(), caption.c_str(),
                         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

CComFailure MakeFailure(HRESULT hr, const std::wstring& description)
{
    ComPtr<ICreateErrorInfo> created;
    // Without an error object the failure still carries its HRESULT, only the description is lost.
    if (FAILED(::CreateErrorInfo(&created)))
        return CComFailure(hr);
    created->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    created->SetSource(const_cast<LPOLESTR>(ERROR_INFO_SOURCE));
    return CComFailure(hr, ToErrorInfo(created));
}

CComFailure PrefixFailure(const CComFailure& failure, const std::wstring& text, const std::wstring& separator)
{
    ComPtr<ICreateErrorInfo> created;
    // When no new object can be made the original failure is returned, so its code and description
    // survive without the added text.
    if (FAILED(::CreateErrorInfo(&created)))
        return failure;
    std::wstring description = text + separator + failure.Description();
    created->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    if (failure.ErrorInfo() != nullptr)
        CopyErrorInfoOrigin(failure.ErrorInfo(), created.Get());
    else
        created->SetSource(const_cast<LPOLESTR>(ERROR_INFO_SOURCE));
    ComPtr<IErrorInfo> errorInfo = ToErrorInfo(created);
    if (!errorInfo)
        return failure;
    return CComFailure(failure.Hr(), std::move(errorInfo));
}
