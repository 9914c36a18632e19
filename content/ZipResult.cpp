// The result codes of the reader layer and their fixed texts, which reach the user in the
// expansion's messages.

#include "content/ZipArchive.h"

namespace
{

// The process-wide most recent result, which ResultText(1) resolves to.
uint32_t g_recentResult = ZR_OK;

} // namespace

uint32_t RememberResult(uint32_t result)
{
    g_recentResult = result;
    return result;
}

std::wstring ResultText(uint32_t code)
{
    if (code == ZR_RECENT)
        code = g_recentResult;
    switch (code)
    {
    case 0: return L"Success";
    case 0x100: return L"Culdn't duplicate handle";
    case 0x200: return L"Couldn't create/open file";
    case 0x300: return L"Failed to allocate memory";
    case 0x400: return L"Error writing to file";
    case 0x500: return L"File not found in the zipfile";
    case 0x600: return L"Still more data to unzip";
    case 0x700: return L"Zipfile is corrupt or not a zipfile";
    case 0x800: return L"Error reading file";
    case 0x1000: return L"Correct password required";
    case 0x10000: return L"Caller: faulty arguments";
    case 0x20000: return L"Caller: can only get memory of a memory zipfile";
    case 0x30000: return L"Caller: not enough space allocated for memory zipfile";
    case 0x40000: return L"Caller: there was a previous error";
    case 0x50000: return L"Caller: additions to the zip have already been ended";
    case 0x60000: return L"Zip-bug: the anticipated size turned out wrong";
    case 0x70000: return L"Caller: the file had already been partially unzipped";
    case 0x80000: return L"Caller: mixing creation and opening of zip";
    case 0x1000000: return L"Zip-bug: internal initialisation not completed";
    case 0x2000000: return L"Zip-bug: trying to seek the unseekable";
    case 0x4000000: return L"Zip-bug: tried to change mind, but not allowed";
    case 0x5000000: return L"Zip-bug: an internal error during flation";
    default: return L"unknown zip result code";
    }
}
