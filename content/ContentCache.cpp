#include "content/ContentCache.h"

std::wstring GetContentFolderPath()
{
    // The content cache is not built yet; with no folder the startup flow uses the constant predictor.
    return {};
}
