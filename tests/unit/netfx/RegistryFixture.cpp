#include "tests/unit/netfx/RegistryFixture.h"

#include "base/Owners.h"

#include <gtest/gtest.h>

namespace netfxtest
{

namespace
{

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

UniqueRegKey CreateKey(HKEY root, const std::wstring& path, REGSAM view)
{
    UniqueRegKey key;
    LSTATUS status = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(), nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS) << "RegCreateKeyExW of " << Narrow(path);
    return key;
}

bool ReadNode(HKEY key, CSavedKey::Node& node)
{
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        DWORD type = 0;
        DWORD size = 0;
        if (::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        CSavedKey::Value value{std::wstring(name, nameLength), type, std::vector<BYTE>(size)};
        nameLength = 16384;
        ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, value.data.data(), &size);
        value.data.resize(size);
        node.values.push_back(std::move(value));
    }
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (::RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        UniqueRegKey subkey;
        if (::RegOpenKeyExW(key, name, 0, KEY_READ, subkey.put()) != ERROR_SUCCESS)
            continue;
        CSavedKey::Node child;
        ReadNode(subkey.get(), child);
        node.subkeys.emplace_back(std::wstring(name, nameLength), std::move(child));
    }
    return true;
}

void WriteNode(HKEY root, const std::wstring& path, REGSAM view, const CSavedKey::Node& node)
{
    UniqueRegKey key = CreateKey(root, path, view);
    if (!key)
        return;
    for (const CSavedKey::Value& value : node.values)
        ::RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
    for (const auto& [name, child] : node.subkeys)
        WriteNode(root, path + L"\\" + name, view, child);
}

} // namespace

bool WriteTree(HKEY root, const std::wstring& path, REGSAM view, const std::vector<RegEntry>& entries)
{
    if (!CreateKey(root, path, view))
        return false;
    for (const RegEntry& entry : entries)
    {
        std::wstring full = entry.key.empty() ? path : path + L"\\" + entry.key;
        UniqueRegKey key = CreateKey(root, full, view);
        if (!key)
            return false;
        if (entry.name == nullptr)
            continue;
        LSTATUS status;
        if (entry.text != nullptr)
            status = ::RegSetValueExW(key.get(), entry.name, 0, entry.type != 0 ? entry.type : REG_SZ, reinterpret_cast<const BYTE*>(entry.text),
                                      static_cast<DWORD>((wcslen(entry.text) + 1) * sizeof(wchar_t)));
        else
            status = ::RegSetValueExW(key.get(), entry.name, 0, entry.type != 0 ? entry.type : REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&entry.dword), sizeof(DWORD));
        EXPECT_EQ(status, ERROR_SUCCESS) << "RegSetValueExW of " << Narrow(full) << " " << Narrow(entry.name);
        if (status != ERROR_SUCCESS)
            return false;
    }
    return true;
}

void DeleteTree(HKEY root, const std::wstring& path, REGSAM view)
{
    size_t slash = path.find_last_of(L'\\');
    std::wstring parentPath = slash == std::wstring::npos ? L"" : path.substr(0, slash);
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    UniqueRegKey parent;
    if (::RegOpenKeyExW(root, parentPath.c_str(), 0, KEY_ALL_ACCESS | view, parent.put()) != ERROR_SUCCESS)
        return;
    LSTATUS status = ::RegDeleteTreeW(parent.get(), name.c_str());
    EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << "RegDeleteTreeW of " << Narrow(path) << ": " << status;
    EXPECT_FALSE(KeyExists(root, path, view)) << Narrow(path) << " is still there after RegDeleteTreeW";
}

bool KeyExists(HKEY root, const std::wstring& path, REGSAM view)
{
    UniqueRegKey key;
    return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

CSavedKey::CSavedKey(HKEY root, std::wstring path, REGSAM view) : m_root(root), m_path(std::move(path)), m_view(view)
{
    UniqueRegKey key;
    m_existed = ::RegOpenKeyExW(m_root, m_path.c_str(), 0, KEY_READ | m_view, key.put()) == ERROR_SUCCESS;
    if (m_existed)
        ReadNode(key.get(), m_saved);
}

CSavedKey::~CSavedKey()
{
    DeleteTree(m_root, m_path, m_view);
    if (m_existed)
        WriteNode(m_root, m_path, m_view, m_saved);
}

} // namespace netfxtest
