#include "content/BackgroundFileWriter.h"

#include <utility>

CBackgroundFileWriter::~CBackgroundFileWriter()
{
    Settle();
    ::AcquireSRWLockExclusive(&m_lock);
    m_stop = true;
    ::ReleaseSRWLockExclusive(&m_lock);
    ::WakeAllConditionVariable(&m_changed);
    for (Slot& slot : m_slots)
    {
        if (slot.Thread)
            ::WaitForSingleObject(slot.Thread.get(), INFINITE);
    }
}

bool CBackgroundFileWriter::Start(Slot& slot)
{
    if (slot.Thread)
        return true;
    if (m_startFailed)
        return false;
    m_startFailed = true;
    auto file = std::make_unique<CExpansionBuffer>(m_bufferSize);
    if (file->Data() == nullptr)
        return false;
    slot.Owner = this;
    slot.File = std::move(file);
    slot.Thread.reset(::CreateThread(nullptr, 0, Run, &slot, 0, nullptr));
    m_startFailed = !slot.Thread;
    return static_cast<bool>(slot.Thread);
}

bool CBackgroundFileWriter::Write(const std::wstring& targetPath, DWORD targetAttributes, CExpansionBuffer& buffer, uint32_t length)
{
    if (m_inHand == THREADS && !SettleOldest(true))
        return false;
    Slot& slot = m_slots[(m_oldest + m_inHand) % THREADS];
    if (!Start(slot))
    {
        // Without a thread of its own, the file is written after those in hand, here.
        return Settle() && ReportFileWrite(WriteWholeFile(targetPath, targetAttributes, buffer.Data(), length), targetPath);
    }
    slot.Path = targetPath;
    slot.Attributes = targetAttributes;
    slot.Length = length;
    slot.File->Swap(buffer);
    ++m_inHand;
    ::AcquireSRWLockExclusive(&m_lock);
    slot.Done = false;
    slot.Waiting = true;
    ::ReleaseSRWLockExclusive(&m_lock);
    ::WakeAllConditionVariable(&m_changed);
    return true;
}

bool CBackgroundFileWriter::SettleOldest(bool report)
{
    Slot& slot = m_slots[m_oldest];
    ::AcquireSRWLockExclusive(&m_lock);
    while (!slot.Done)
        ::SleepConditionVariableSRW(&m_changed, &m_lock, INFINITE, 0);
    ::ReleaseSRWLockExclusive(&m_lock);
    m_oldest = (m_oldest + 1) % THREADS;
    --m_inHand;
    if (slot.Outcome.Failed == FileWriteOutcome::Step::Done)
        return true;
    if (report)
        ReportFileWrite(slot.Outcome, slot.Path);
    return false;
}

bool CBackgroundFileWriter::Settle()
{
    bool ok = true;
    // After the first failure the expansion stops: the files after it were never to be written,
    // so their own failures are not reported.
    while (m_inHand > 0)
        ok = SettleOldest(ok) && ok;
    return ok;
}

DWORD WINAPI CBackgroundFileWriter::Run(void* parameter)
{
    auto* slot = static_cast<Slot*>(parameter);
    CBackgroundFileWriter* self = slot->Owner;
    for (;;)
    {
        ::AcquireSRWLockExclusive(&self->m_lock);
        while (!slot->Waiting && !self->m_stop)
            ::SleepConditionVariableSRW(&self->m_changed, &self->m_lock, INFINITE, 0);
        bool stop = self->m_stop;
        slot->Waiting = false;
        ::ReleaseSRWLockExclusive(&self->m_lock);
        if (stop)
            return 0;
        slot->Outcome = WriteWholeFile(slot->Path, slot->Attributes, slot->File->Data(), slot->Length);
        ::AcquireSRWLockExclusive(&self->m_lock);
        slot->Done = true;
        ::ReleaseSRWLockExclusive(&self->m_lock);
        ::WakeAllConditionVariable(&self->m_changed);
    }
}
