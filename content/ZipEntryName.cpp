#include "content/ZipEntryName.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>

namespace
{

std::wstring Decode(UINT codePage, DWORD flags, const char* bytes, size_t length)
{
    if (length == 0)
        return {};
    int count = ::MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), nullptr, 0);
    std::wstring text(static_cast<size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        ::MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), text.data(), count);
    return text;
}

bool IsValidUtf8(const char* bytes, size_t length)
{
    return length == 0 || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), nullptr, 0) > 0;
}

constexpr uint32_t UTF8_NAME_FLAG = 0x800;
constexpr uint16_t UNICODE_PATH_FIELD = 0x7075;
constexpr UINT CP_OEM_US = 437;

// The Info-ZIP Unicode Path field's name, when the field is there and was written for this very name.
bool FindUnicodePath(const char* name, size_t length, const uint8_t* extra, size_t extraLength, const char*& unicodeName,
                     size_t& unicodeLength)
{
    size_t position = 0;
    while (extra != nullptr && position + 4 <= extraLength)
    {
        uint16_t id = static_cast<uint16_t>(extra[position] | (extra[position + 1] << 8));
        size_t size = static_cast<size_t>(extra[position + 2] | (extra[position + 3] << 8));
        const uint8_t* field = extra + position + 4;
        if (position + 4 + size > extraLength)
            return false;
        if (id == UNICODE_PATH_FIELD && size >= 5 && field[0] == 1)
        {
            uint32_t crc = static_cast<uint32_t>(field[1] | (field[2] << 8) | (field[3] << 16)) | (static_cast<uint32_t>(field[4]) << 24);
            uint32_t actual = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(length)));
            if (crc != actual)
                return false;
            unicodeName = reinterpret_cast<const char*>(field + 5);
            unicodeLength = size - 5;
            return true;
        }
        position += 4 + size;
    }
    return false;
}

bool IsAscii(const char* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

void DecodeEntryNameInto(std::wstring& decoded, const char* name, size_t length, uint32_t flags, const uint8_t* extra,
                         size_t extraLength)
{
    const char* unicodeName = nullptr;
    size_t unicodeLength = 0;
    if (FindUnicodePath(name, length, extra, extraLength, unicodeName, unicodeLength) && IsValidUtf8(unicodeName, unicodeLength))
        decoded = Decode(CP_UTF8, 0, unicodeName, unicodeLength);
    // ASCII reads alike in UTF-8 and in code page 437, and it is what nearly every pack holds.
    else if (IsAscii(name, length))
    {
        decoded.resize(length);
        for (size_t i = 0; i < length; ++i)
            decoded[i] = static_cast<wchar_t>(name[i]);
    }
    else if ((flags & UTF8_NAME_FLAG) != 0 || IsValidUtf8(name, length))
        decoded = Decode(CP_UTF8, 0, name, length);
    else
        decoded = Decode(CP_OEM_US, 0, name, length);
}

std::wstring DecodeEntryName(const char* name, size_t length, uint32_t flags, const uint8_t* extra, size_t extraLength)
{
    std::wstring decoded;
    DecodeEntryNameInto(decoded, name, length, flags, extra, extraLength);
    return decoded;
}

std::wstring MakeSafeEntryName(std::wstring name)
{
    static const wchar_t* const PARENT_PATTERNS[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
    for (;;)
    {
        if (name.size() >= 2 && name[1] == L':')
        {
            name.erase(0, 2);
            continue;
        }
        if (!name.empty() && (name[0] == L'\\' || name[0] == L'/'))
        {
            name.erase(0, 1);
            continue;
        }
        // Every pattern holds "..": most names have none and need no closer look.
        if (std::adjacent_find(name.begin(), name.end(), [](wchar_t a, wchar_t b) { return a == L'.' && b == L'.'; }) == name.end())
            return name;
        bool dropped = false;
        for (const wchar_t* pattern : PARENT_PATTERNS)
        {
            size_t found = name.find(pattern);
            if (found != std::wstring::npos)
            {
                name.erase(0, found + 4);
                dropped = true;
                break;
            }
        }
        if (!dropped)
            return name;
    }
}
