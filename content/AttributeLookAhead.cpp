#include "content/AttributeLookAhead.h"

#include "content/ContentNames.h"
#include "content/StagedFile.h"

#include <algorithm>
#include <utility>

CAttributeLookAhead::CAttributeLookAhead(ZipHandle archive, const std::wstring& cacheFolder, int32_t entryLimit)
    : m_archive(archive), m_cacheFolder(cacheFolder), m_count(std::min(CountEntries(archive), entryLimit))
{
    SYSTEM_INFO system = {};
    ::GetSystemInfo(&system);
    unsigned helpers = std::min<unsigned>(MAX_HELPERS, system.dwNumberOfProcessors > 1 ? system.dwNumberOfProcessors - 1 : 0);
#ifdef QUOR_WITHOUT_LOOK_AHEAD
    // The benchmark's build without helpers, the expansion asking about every file itself.
    helpers = 0;
#endif
    if (m_count < MIN_ENTRIES || helpers == 0)
        return;
    m_slots.reset(new Slot[WINDOW]);
    for (unsigned i = 0; i < helpers; ++i)
    {
        // A helper that can't start leaves its share to the others and to the expansion.
        UniqueHandle helper(::CreateThread(nullptr, 0, Run, this, 0, nullptr));
        if (helper)
            m_helpers.push_back(std::move(helper));
    }
}

CAttributeLookAhead::~CAttributeLookAhead()
{
    m_stop.store(true);
    WakeHelpers();
    for (const UniqueHandle& helper : m_helpers)
        ::WaitForSingleObject(helper.get(), INFINITE);
}

DWORD CAttributeLookAhead::QueryFile(ZipHandle archive, int32_t index, const std::wstring& path, uint64_t& size)
{
    if (m_slots != nullptr && archive == m_archive && index >= 0)
    {
        Slot& slot = m_slots[static_cast<size_t>(index % WINDOW)];
        int32_t expected = index;
        if (slot.Entry.compare_exchange_strong(expected, BUSY, std::memory_order_acquire))
        {
            // The helper made the path as the expansion does (MakeEntryTargetPath): any other path
            // is another file.
            bool same = slot.Path == path;
            DWORD attributes = slot.Attributes;
            uint64_t answeredSize = slot.Size;
            slot.Entry.store(FREE, std::memory_order_release);
            if (same)
            {
                size = answeredSize;
                return attributes;
            }
        }
    }
    return ::QueryFile(path, size);
}

DWORD WINAPI CAttributeLookAhead::Run(void* parameter)
{
    auto* self = static_cast<CAttributeLookAhead*>(parameter);
    std::wstring name, path, unknownFlag;
    for (;;)
    {
        int32_t entry = self->m_next.fetch_add(1);
        // Never further ahead than the window: the slot would still hold an answer to come.
        if (entry >= self->m_count || !self->WaitForRoom(entry))
            return 0;
        if (entry >= self->m_reached.load(std::memory_order_relaxed))
            self->Ask(entry, name, path, unknownFlag);
    }
}

bool CAttributeLookAhead::WaitForRoom(int32_t entry)
{
    if (entry < m_reached.load() + WINDOW)
        return !m_stop.load();
    ::AcquireSRWLockExclusive(&m_lock);
    while (!m_stop.load() && entry >= m_reached.load() + WINDOW)
    {
        // Asks for a wake a step past this entry's need; the expansion reads m_wakeAt after it
        // moves m_reached, this helper m_reached after it lowers m_wakeAt, so one of them sees
        // the other's move.
        int32_t wakeAt = entry - WINDOW + 1 + WAKE_STEP;
        if (wakeAt < m_wakeAt.load())
            m_wakeAt.store(wakeAt);
        if (entry < m_reached.load() + WINDOW)
            break;
        ::SleepConditionVariableSRW(&m_roomMade, &m_lock, INFINITE, 0);
    }
    ::ReleaseSRWLockExclusive(&m_lock);
    return !m_stop.load();
}

void CAttributeLookAhead::WakeHelpers()
{
    // Taken once the waiting helper sleeps, which releases it: the wake can't come too early.
    ::AcquireSRWLockExclusive(&m_lock);
    m_wakeAt.store(NOBODY_WAITS);
    ::ReleaseSRWLockExclusive(&m_lock);
    ::WakeAllConditionVariable(&m_roomMade);
}

void CAttributeLookAhead::Ask(int32_t entry, std::wstring& name, std::wstring& path, std::wstring& unknownFlag)
{
    // Only plain files the expansion would save: every other entry it looks at itself.
    if (!PeekEntryName(m_archive, entry, name) || name.size() >= ZIP_ENTRY_NAME_CAPACITY)
        return;
    uint32_t flags = MakeEntryTargetPath(m_cacheFolder, name, path, unknownFlag);
    if ((flags & SaveFile) == 0 || !unknownFlag.empty() || !IsSafeRelativePath(std::wstring_view(path).substr(m_cacheFolder.size() + 1)))
        return;
    // A slot that holds an older entry's answer is free to take: the expansion has passed that entry.
    Slot& slot = m_slots[static_cast<size_t>(entry % WINDOW)];
    int32_t held = slot.Entry.load(std::memory_order_relaxed);
    if (held == BUSY || !slot.Entry.compare_exchange_strong(held, BUSY, std::memory_order_acquire))
        return;
    slot.Path.swap(path);
    slot.Attributes = ::QueryFile(slot.Path, slot.Size);
    slot.Entry.store(entry, std::memory_order_release);
}
