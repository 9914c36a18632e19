#pragma once
// Every message of the launcher: message boxes in an interactive launch, "Error: " lines on
// standard output otherwise, and the COM failures with the error information they carry.

#include <windows.h>
#include <oaidl.h>
#include <wrl/client.h>

#include <string>

inline constexpr wchar_t MESSAGE_CAPTION_SUFFIX[] = L"Loading";
inline constexpr wchar_t MESSAGE_CAPTION_SEPARATOR[] = L" \u2013 ";
inline constexpr wchar_t ERROR_INFO_SOURCE[] = L"Quorvex Launcher";

// An HRESULT with optional error information; raised as an exception by the CLR hosting code.
class CComFailure
{
public:
    explicit CComFailure(HRESULT hr, Microsoft::WRL::ComPtr<IErrorInfo> errorInfo = nullptr)
        : m_hr(hr), m_errorInfo(std::move(errorInfo))
    {
    }

    // The failure with the given error information, or else the thread's own (which that clears).
    static CComFailure WithThreadErrorInfo(HRESULT hr, Microsoft::WRL::ComPtr<IErrorInfo> errorInfo);

    HRESULT Hr() const { return m_hr; }
    IErrorInfo* ErrorInfo() const { return m_errorInfo.Get(); }
    // The error information's description; empty without one. Never the system's text for the code.
    std::wstring Description() const;

private:
    HRESULT m_hr;
    Microsoft::WRL::ComPtr<IErrorInfo> m_errorInfo;
};

// A failure that ends the launch with this HRESULT as the exit code.
class CHresultException
{
public:
    explicit CHresultException(HRESULT hr) : m_hr(hr) {}
    HRESULT Hr() const { return m_hr; }

private:
    HRESULT m_hr;
};

// A Win32 error as an HRESULT: 0 or below unchanged, otherwise 0x80070000 with its low 16 bits.
HRESULT HresultFromWin32(DWORD error);

std::wstring BstrToString(BSTR text);

// The window that owns a message box, asked each time one is shown. The main flow hands down the
// splash window's; until then, and without a window, a box has no owner.
using MessageOwnerSource = HWND (*)();
void SetMessageOwnerSource(MessageOwnerSource source);
HWND MessageOwnerWindow();

std::wstring ComposeCaption(const wchar_t* captionSuffix);
// The text and a blank (when there is a text), the system's text, and the code in parentheses.
std::wstring ComposeWin32ErrorText(DWORD code, const std::wstring& text, const std::wstring& systemText);
// The system's text for the code up to its last non-blank character; empty when it has none.
std::wstring GetSystemErrorText(DWORD code);
std::wstring TrimSystemErrorText(std::wstring text);

void ShowError(const std::wstring& text, const wchar_t* captionSuffix);
// How many error messages (of every form) this process has shown so far.
unsigned ShownErrorCount();
void ShowWin32Error(DWORD code, const std::wstring& text);
void ShowComError(HRESULT hr, Microsoft::WRL::ComPtr<IErrorInfo> errorInfo, const std::wstring& text);

// The fatal start report: "<product> could not start.", an empty line, the text and the description.
HRESULT CannotRunTheProduct(HRESULT hr, Microsoft::WRL::ComPtr<IErrorInfo> errorInfo, const std::wstring& text);
// The fatal report of a caught failure.
HRESULT CannotRunTheProduct(const CComFailure& failure);

// Always No in a non-interactive launch, where nothing is shown.
bool AskYesNoQuestion(const std::wstring& text, const wchar_t* captionSuffix);

CComFailure MakeFailure(HRESULT hr, const std::wstring& description);
CComFailure PrefixFailure(const CComFailure& failure, const std::wstring& text, const std::wstring& separator);
