#pragma once
// Makes QuorUrlRecorder.exe (beside the test program) the prefix's http and https handler, and
// reads what it recorded. Every suite registers the same command, so suites running at once in
// one prefix do not undo each other; each names its own record file through QUOR_URL_RECORD,
// which the opened handler inherits from the opening process.

#include <string>
#include <vector>

namespace quortest
{

// The registry error, or 0 when both handlers are registered.
long RegisterUrlRecorder();

// Points QUOR_URL_RECORD of this process (and so of the handlers it opens) at the file, deleting
// what a file of that name holds; false when it cannot.
bool SetUrlRecordFile(const std::wstring& path);

// The addresses recorded in the file, one per line; waits up to timeoutMs until there are at
// least `expected` of them.
std::vector<std::string> WaitForRecordedUrls(const std::wstring& path, size_t expected, unsigned timeoutMs);

} // namespace quortest
