#include "base/Console.h"
#include "base/Environment.h"
#include "base/Messages.h"

#include <gtest/gtest.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace
{

// Standard output goes to a file of this test, as when the launcher runs with its output redirected.
class CapturedOutput
{
public:
    static CapturedOutput& Instance()
    {
        static CapturedOutput instance;
        return instance;
    }

    // The bytes written since the last call.
    std::string Take()
    {
        LARGE_INTEGER size = {};
        ::GetFileSizeEx(m_file, &size);
        std::string bytes(static_cast<size_t>(size.QuadPart) - m_consumed, '\0');
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(m_consumed);
        DWORD read = 0;
        if (!bytes.empty())
            ::ReadFile(m_reader, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at);
        bytes.resize(read);
        m_consumed += read;
        return bytes;
    }

private:
    CapturedOutput()
    {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        wchar_t path[MAX_PATH];
        ::GetTempFileNameW(folder, L"qlo", 0, path);
        m_file = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        m_reader = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_file);
    }

    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_reader = INVALID_HANDLE_VALUE;
    size_t m_consumed = 0;
};

std::string Utf16(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring ErrorLine(const std::wstring& text)
{
    return L"Error: " + text + L"\r\n";
}

class MessagesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The first write classifies the output and puts the byte-order mark in front of everything.
        CapturedOutput::Instance();
        Environment().IsInteractive = false;
        ConsoleWrite(L"");
        ASSERT_EQ(GetStdHandleType(), StdHandleType::WinntRedirectedToFile);
        ASSERT_EQ(CapturedOutput::Instance().Take(), std::string("\xFF\xFE", 2));
    }

    void SetUp() override
    {
        Environment().IsInteractive = false;
        Environment().CompanyAndProductName = L"Quorvex StavrikTestRunner";
        CapturedOutput::Instance().Take();
        ::SetErrorInfo(0, nullptr);
    }

    std::string Output() { return CapturedOutput::Instance().Take(); }
};

ComPtr<IErrorInfo> RuntimeErrorInfo(const wchar_t* description)
{
    ComPtr<ICreateErrorInfo> created;
    EXPECT_EQ(::CreateErrorInfo(&created), S_OK);
    created->SetDescription(const_cast<LPOLESTR>(description));
    created->SetSource(const_cast<LPOLESTR>(L"mscorlib"));
    created->SetGUID(GUID{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}});
    created->SetHelpFile(const_cast<LPOLESTR>(L"help.chm"));
    created->SetHelpContext(42);
    ComPtr<IErrorInfo> info;
    created.As(&info);
    return info;
}

std::wstring Source(IErrorInfo* info)
{
    BSTR source = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    std::wstring text = BstrToString(source);
    ::SysFreeString(source);
    return text;
}

TEST_F(MessagesTest, ErrorGoesToRedirectedOutputAsOneLine)
{
    ShowError(L"Something \u201Cquoted\u201D failed.", L"Loading");
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Something \u201Cquoted\u201D failed.")));
}

TEST_F(MessagesTest, CaptionIsNameEnDashSuffix)
{
    EXPECT_EQ(ComposeCaption(L"System Requirements"), L"Quorvex StavrikTestRunner \u2013 System Requirements");
    Environment().CompanyAndProductName.clear();
    EXPECT_EQ(ComposeCaption(MESSAGE_CAPTION_SUFFIX), L" \u2013 Loading");
}

TEST_F(MessagesTest, Win32ErrorShowsTextSystemTextAndCode)
{
    std::wstring systemText = GetSystemErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(systemText.empty());
    EXPECT_EQ(ComposeWin32ErrorText(2, L"The resource #8765 could not be found.", L"Sys\r\n"),
              L"The resource #8765 could not be found. Sys\r\n (2)");
    EXPECT_EQ(ComposeWin32ErrorText(2, L"", L"Sys"), L"Sys (2)");
    EXPECT_EQ(ComposeWin32ErrorText(0x80070057, L"x", L""), L"x  (2147942487)");

    ShowWin32Error(ERROR_FILE_NOT_FOUND, L"The resource #8765 could not be found.");
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"The resource #8765 could not be found. " + systemText + L" (2)")));
}

TEST_F(MessagesTest, ComErrorWithoutErrorInformationEndsWithALineFeed)
{
    ShowComError(E_FAIL, nullptr, L"Could not open the pack.");
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Could not open the pack.\n")));

    ShowComError(E_FAIL, RuntimeErrorInfo(L"Access denied."), L"Could not open the pack.");
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Could not open the pack.\nAccess denied.")));

    ShowComError(E_FAIL, RuntimeErrorInfo(L"Access denied."), L"");
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Access denied.")));
}

TEST_F(MessagesTest, FatalStartReportWithoutErrorInformation)
{
    HRESULT hr = CannotRunTheProduct(S_OK, nullptr, L"The launcher has not been programed to execute any activity.");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Quorvex StavrikTestRunner could not start.\n\n"
                                        L"The launcher has not been programed to execute any activity. ")));
}

TEST_F(MessagesTest, FatalStartReportTakesGivenOrThreadErrorInformation)
{
    EXPECT_EQ(CannotRunTheProduct(E_NOINTERFACE, RuntimeErrorInfo(L"No such interface."), L"Failed to load."),
              E_NOINTERFACE);
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Quorvex StavrikTestRunner could not start.\n\nFailed to load. No such interface.")));

    ::SetErrorInfo(0, RuntimeErrorInfo(L"From the thread.").Get());
    EXPECT_EQ(CannotRunTheProduct(E_FAIL, nullptr, L"Failed."), E_FAIL);
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Quorvex StavrikTestRunner could not start.\n\nFailed. From the thread.")));
    ComPtr<IErrorInfo> left;
    EXPECT_EQ(::GetErrorInfo(0, &left), S_FALSE) << "the report takes the thread's error information";
}

TEST_F(MessagesTest, FatalReportOfACaughtFailure)
{
    EXPECT_EQ(CannotRunTheProduct(MakeFailure(E_POINTER, L"The method could not be found.")), E_POINTER);
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Quorvex StavrikTestRunner could not start.\n\nThe method could not be found.")));

    EXPECT_EQ(CannotRunTheProduct(CComFailure(E_FAIL)), E_FAIL);
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Quorvex StavrikTestRunner could not start.\n\n")));
}

TEST_F(MessagesTest, MakeFailureCarriesTheLauncherAsSource)
{
    CComFailure failure = MakeFailure(E_INVALIDARG, L"Bad value.");
    EXPECT_EQ(failure.Hr(), E_INVALIDARG);
    ASSERT_NE(failure.ErrorInfo(), nullptr);
    EXPECT_EQ(failure.Description(), L"Bad value.");
    EXPECT_EQ(Source(failure.ErrorInfo()), L"Quorvex Launcher");
}

TEST_F(MessagesTest, PrefixFailureKeepsTheOriginOfTheGivenFailure)
{
    CComFailure inner(static_cast<HRESULT>(0x80131604), RuntimeErrorInfo(L"Inner."));
    CComFailure prefixed = PrefixFailure(inner, L"Failed to invoke.", L" ");
    EXPECT_EQ(prefixed.Hr(), inner.Hr());
    EXPECT_EQ(prefixed.Description(), L"Failed to invoke. Inner.");
    ASSERT_NE(prefixed.ErrorInfo(), nullptr);
    EXPECT_EQ(Source(prefixed.ErrorInfo()), L"mscorlib");
    GUID guid = {};
    EXPECT_EQ(prefixed.ErrorInfo()->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid.Data1, 0x12345678u);
    BSTR helpFile = nullptr;
    EXPECT_EQ(prefixed.ErrorInfo()->GetHelpFile(&helpFile), S_OK);
    EXPECT_EQ(BstrToString(helpFile), L"help.chm");
    ::SysFreeString(helpFile);
    DWORD helpContext = 0;
    EXPECT_EQ(prefixed.ErrorInfo()->GetHelpContext(&helpContext), S_OK);
    EXPECT_EQ(helpContext, 42u);

    CComFailure bare = PrefixFailure(CComFailure(E_FAIL), L"Text", L"\n\n");
    EXPECT_EQ(bare.Description(), L"Text\n\n");
    ASSERT_NE(bare.ErrorInfo(), nullptr);
    EXPECT_EQ(Source(bare.ErrorInfo()), L"Quorvex Launcher");
}

TEST_F(MessagesTest, QuestionIsAnsweredNoAndWrittenOutWhenNotInteractive)
{
    EXPECT_FALSE(AskYesNoQuestion(L"Start anyway?", L"Framework"));
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"Start anyway?")));
}

TEST_F(MessagesTest, RedirectedOutputCutsTextsOf2048UnitsOrMoreWithAnEllipsis)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        std::wstring written;
    };
    const std::wstring pairAtCut = std::wstring(2045, L'p') + L"\U0001F600" + L"tail";
    const Case cases[] = {
        {"fits", std::wstring(2047, L'x'), std::wstring(2047, L'x')},
        {"at the limit", std::wstring(2048, L'y'), std::wstring(2046, L'y') + L"\u2026"},
        {"far beyond", std::wstring(70000, L'z'), std::wstring(2046, L'z') + L"\u2026"},
        {"surrogate pair across the cut", pairAtCut, std::wstring(2045, L'p') + L"\u2026"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShowError(c.text, L"Loading");
        EXPECT_EQ(Output(), Utf16(ErrorLine(c.written)));
    }
}

TEST_F(MessagesTest, SystemTextEndsAtItsLastNonBlankCharacter)
{
    EXPECT_EQ(TrimSystemErrorText(L"Resource name not found.\r\n"), L"Resource name not found.");
    EXPECT_EQ(TrimSystemErrorText(L"Two\r\nlines \t\r\n"), L"Two\r\nlines");
    EXPECT_EQ(TrimSystemErrorText(L"\r\n"), L"");
    EXPECT_EQ(TrimSystemErrorText(L""), L"");

    std::wstring systemText = GetSystemErrorText(ERROR_RESOURCE_NAME_NOT_FOUND);
    ASSERT_FALSE(systemText.empty());
    EXPECT_NE(systemText.back(), L'\n') << "the system's own line end stays";
    ShowWin32Error(ERROR_RESOURCE_NAME_NOT_FOUND, L"The resource #8766 could not be found.");
    EXPECT_EQ(Output(), Utf16(ErrorLine(L"The resource #8766 could not be found. " + systemText + L" (1814)")));
}

} // namespace

TEST(MessageRules, Win32ErrorsAsHresults)
{
    struct Case
    {
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {0, 0},
        {ERROR_MOD_NOT_FOUND, static_cast<HRESULT>(0x8007007E)},
        {ERROR_BAD_EXE_FORMAT, static_cast<HRESULT>(0x800700C1)},
        {0x12345, static_cast<HRESULT>(0x80072345)},
        {0x8007000E, static_cast<HRESULT>(0x8007000E)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HresultFromWin32(c.error), c.expected) << "error " << c.error;
}
