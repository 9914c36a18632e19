#pragma once
// Writes framework setup keys into one registry view of the prefix, and puts back afterwards
// what was there before.

#include <windows.h>

#include <string>
#include <vector>

namespace netfxtest
{

// The 64-bit and the 32-bit view, named whatever this build's own view is.
inline constexpr REGSAM VIEW_64 = KEY_WOW64_64KEY;
inline constexpr REGSAM VIEW_32 = KEY_WOW64_32KEY;

// The view this build reads without asking for one.
inline REGSAM OwnView()
{
    return sizeof(void*) == 8 ? VIEW_64 : VIEW_32;
}

inline REGSAM OtherView()
{
    return OwnView() == VIEW_64 ? VIEW_32 : VIEW_64;
}

// One key (a path relative to the written tree), with a value when name is given: a DWORD, or a
// string when text is given, or the key's default string when name is empty. A type other than 0
// writes the same bytes (the text's with its NUL, or the DWORD's four) under that type.
struct RegEntry
{
    std::wstring key;
    const wchar_t* name = nullptr;
    DWORD dword = 0;
    const wchar_t* text = nullptr;
    DWORD type = 0;
};

// Creates root\path in the view with the entries below it; false (with a test failure) when the
// registry refused.
bool WriteTree(HKEY root, const std::wstring& path, REGSAM view, const std::vector<RegEntry>& entries);
// Removes root\path with everything below it in the view; a missing key is fine.
void DeleteTree(HKEY root, const std::wstring& path, REGSAM view);
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view);

// A copy of a key with its values and subkeys, taken in one view and written back by Restore.
class CSavedKey
{
public:
    CSavedKey(HKEY root, std::wstring path, REGSAM view);
    CSavedKey(const CSavedKey&) = delete;
    CSavedKey& operator=(const CSavedKey&) = delete;
    // Deletes whatever is at the path now and writes back the saved copy (or nothing).
    ~CSavedKey();

    struct Value
    {
        std::wstring name;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    struct Node
    {
        std::vector<Value> values;
        std::vector<std::pair<std::wstring, Node>> subkeys;
    };

private:
    HKEY m_root;
    std::wstring m_path;
    REGSAM m_view;
    bool m_existed = false;
    Node m_saved;
};

} // namespace netfxtest
