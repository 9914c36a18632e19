#pragma once
// A warm start asks the file system about every file of the pack, one after another, and those
// questions are most of its time. Helper threads ask ahead of the expansion about the files that
// the entries still to come are saved as; the expansion goes on in its own order and decides as
// before, taking each answer from here when a helper has it for that very path, asking otherwise.
// The helpers only read the pack and ask about files: they write nothing and show nothing.

#include "base/Owners.h"
#include "content/ZipReader.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAttributeLookAhead
{
public:
    // Packs with fewer entries than this are done before a helper would have started.
    static constexpr int32_t MIN_ENTRIES = 256;

    // Starts the helpers for the first `entryLimit` entries of `archive`, saved below `cacheFolder`
    // (both must outlive the object); none for a small pack or a single processor.
    CAttributeLookAhead(ZipHandle archive, const std::wstring& cacheFolder, int32_t entryLimit);
    // Stops the helpers and waits for them.
    ~CAttributeLookAhead();
    CAttributeLookAhead(const CAttributeLookAhead&) = delete;
    CAttributeLookAhead& operator=(const CAttributeLookAhead&) = delete;

    // The expansion has come to entry `index`: the helpers leave the entries before it, and one
    // that waits for room in the window goes on once the expansion has made enough of it.
    void Reached(int32_t index)
    {
        m_reached.store(index);
        if (index >= m_wakeAt.load())
            WakeHelpers();
    }
    // What QueryFile(path, size) says of the file that entry `index` of `archive` is saved as
    // (the entries of a NuGet package inside the pack are asked about there and then).
    DWORD QueryFile(ZipHandle archive, int32_t index, const std::wstring& path, uint64_t& size);

private:
    static constexpr int32_t FREE = -1;
    static constexpr int32_t BUSY = -2;
    // How far the helpers may run ahead: the answer for entry i lies in slot i % WINDOW.
    static constexpr int32_t WINDOW = 256;
    // A helper at the window's end is woken once this many slots are free again, not for each one:
    // a wake costs the expansion more than a question it saves.
    static constexpr int32_t WAKE_STEP = WINDOW / 8;
    static constexpr int32_t NOBODY_WAITS = INT32_MAX;
    static constexpr unsigned MAX_HELPERS = 3;

    struct Slot
    {
        // The entry whose answer the slot holds, FREE, or BUSY while one thread uses it.
        std::atomic<int32_t> Entry{FREE};
        std::wstring Path;
        DWORD Attributes = INVALID_FILE_ATTRIBUTES;
        uint64_t Size = 0;
    };

    static DWORD WINAPI Run(void* parameter);
    // False when the helpers are stopped before `entry` comes into the window.
    bool WaitForRoom(int32_t entry);
    void WakeHelpers();
    void Ask(int32_t entry, std::wstring& name, std::wstring& path, std::wstring& unknownFlag);

    ZipHandle m_archive;
    const std::wstring& m_cacheFolder;
    int32_t m_count;
    std::unique_ptr<Slot[]> m_slots;
    std::atomic<int32_t> m_next{0};
    std::atomic<int32_t> m_reached{0};
    // The entry the expansion must reach for a waiting helper to go on; NOBODY_WAITS otherwise.
    std::atomic<int32_t> m_wakeAt{NOBODY_WAITS};
    std::atomic<bool> m_stop{false};
    // Guards the helpers' sleep on m_roomMade, so that no wake comes between a test and the sleep.
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_roomMade = CONDITION_VARIABLE_INIT;
    std::vector<UniqueHandle> m_helpers;
};
