#pragma once
// Checks on the launcher's message boxes shared by the interactive tests.

#include "tests/support/msgbox/MessageBoxDriver.h"
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e
{

constexpr DWORD DIALOG_TIMEOUT_MS = 10000;

// The caption and static text in full, and exactly these buttons in this order.
inline void ExpectDialog(HWND dialog, const std::wstring& caption, const std::wstring& text, const std::vector<int>& buttons)
{
    quortest::DialogContent content = quortest::ReadDialog(dialog);
    EXPECT_EQ(quortest::Narrow(caption), quortest::Narrow(content.caption));
    EXPECT_EQ(quortest::Narrow(text), quortest::Narrow(content.text));
    std::vector<int> ids;
    for (const quortest::DialogButton& button : content.buttons)
        ids.push_back(button.id);
    EXPECT_EQ(buttons, ids);
}

// Waits for the next message box of the launch, checks it and presses OK; false when none came.
inline bool ExpectDialogAndPressOk(DWORD processId, HANDLE process, const std::wstring& caption, const std::wstring& text,
                                   HWND previous = nullptr)
{
    if (previous != nullptr)
        quortest::WaitForWindowGone(previous, DIALOG_TIMEOUT_MS);
    HWND dialog = quortest::WaitForDialog(processId, DIALOG_TIMEOUT_MS, process, previous);
    EXPECT_NE(dialog, nullptr) << "no message box appeared for: " << quortest::Narrow(text);
    if (dialog == nullptr)
        return false;
    ExpectDialog(dialog, caption, text, {IDOK});
    EXPECT_TRUE(quortest::PressButton(dialog, IDOK));
    quortest::WaitForWindowGone(dialog, DIALOG_TIMEOUT_MS);
    return true;
}

} // namespace e2e
