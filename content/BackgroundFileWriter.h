#pragma once
// A first start spends most of its time creating, writing and moving files into place, and under
// Wine each of those calls waits for the server. A file whose whole content is inflated already is
// written here, on one of a few threads, while the expansion goes on with the next entries. The
// files' failures are reported on the expansion's thread, in the order of the files and before
// anything else that thread reports (the expansion settles first), and only the first of them: the
// messages and the result are those of one thread writing one file after another.

#include "base/Owners.h"
#include "content/ZipExpansion.h"

#include <windows.h>

#include <memory>
#include <string>

class CBackgroundFileWriter
{
public:
    // The threads and their buffers come with the first files handed over: a start that writes
    // nothing pays for none of them.
    explicit CBackgroundFileWriter(size_t bufferSize) : m_bufferSize(bufferSize) {}
    // Waits for the files in hand (a failure not settled by then is reported) and stops the threads.
    ~CBackgroundFileWriter();
    CBackgroundFileWriter(const CBackgroundFileWriter&) = delete;
    CBackgroundFileWriter& operator=(const CBackgroundFileWriter&) = delete;

    // Takes the first `length` bytes of `buffer` as the whole file `targetPath` (`targetAttributes`
    // as last queried, see CStagedFile::Create); `buffer` gets the memory of a file written before
    // in exchange. False, with nothing taken, after the report of a file before, which failed.
    // Without a thread the file is written at once, and false follows its own report.
    bool Write(const std::wstring& targetPath, DWORD targetAttributes, CExpansionBuffer& buffer, uint32_t length);
    // Waits for the files in hand; false after the first failure's report.
    bool Settle();

private:
    // Files in hand at once: with two, one thread's file calls wait for the server while the
    // other's are served.
    static constexpr unsigned THREADS = 2;

    struct Slot
    {
        CBackgroundFileWriter* Owner = nullptr;
        std::unique_ptr<CExpansionBuffer> File;
        std::wstring Path;
        DWORD Attributes = INVALID_FILE_ATTRIBUTES;
        uint32_t Length = 0;
        FileWriteOutcome Outcome;
        // Guarded by the owner's m_lock.
        bool Waiting = false;
        bool Done = true;
        UniqueHandle Thread;
    };

    bool Start(Slot& slot);
    // Waits for the oldest file in hand; false when it failed (reported when `report`).
    bool SettleOldest(bool report);
    static DWORD WINAPI Run(void* parameter);

    size_t m_bufferSize;
    Slot m_slots[THREADS];
    unsigned m_oldest = 0;
    unsigned m_inHand = 0;
    bool m_startFailed = false;
    // A lock and a condition variable, not events: under Wine each event call waits for the
    // server, as the file calls that these threads are here to overlap do.
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
    bool m_stop = false;
};
