/*
 * CProcessEnumerator walks the processes, and the modules of one process, through either Tool Help
 * snapshots or PSAPI. Both sets of functions are looked up by name through m_kernel and m_psapi,
 * and the constructor prefers Tool Help. FirstProcess or FirstModule starts a walk and the
 * matching Next call continues it. The cursor state (snapshots, id and handle arrays, position and
 * remaining counters) lives in the object, so one process walk and one module walk can run side by
 * side. With neither method available, every walk is empty. CProcessEntry and CModuleEntry keep
 * their own copies of the name or path.
 */
#include "scan/process_enum.h"

#include <string.h>

#include "base/textout.h"
#include "base/trace.h"

// Name given when the process cannot be opened with the query access; kNameError is used when its
// module name cannot be read.
const char kNameSecurityRestriction[] = "N/A (security restriction)";
const char kNameError[] = "N/A (error)";

namespace
{
// Query information and read memory: what naming a process's main module needs.
const DWORD kProcessQueryAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
}

// The name is empty until Set is called.
CProcessEntry::CProcessEntry() : m_dwProcessId(0)
{
    memset(m_szName, 0, sizeof(m_szName));
}

void CProcessEntry::Set(DWORD processId, const char* name)
{
    m_dwProcessId = processId;
    // Copies into the entry's own buffer, so the caller's string may go away afterwards.
    CopyText(m_szName, sizeof(m_szName), name);
}

CModuleEntry::CModuleEntry()
{
    memset(m_szPath, 0, sizeof(m_szPath));
}

void CModuleEntry::Set(const char* path)
{
    CopyText(m_szPath, sizeof(m_szPath), path);
}

// An initial capacity of 0 becomes ENUM_CAPACITY_STEP. The capacity is shared by the process id
// and module handle arrays and only grows.
CProcessEnumerator::CProcessEnumerator(DWORD initialCapacity)
    : m_method(EnumMethod::None),
      m_psapi("PSAPI"),
      m_kernel("Kernel32"),
      m_capacity(initialCapacity ? initialCapacity : static_cast<DWORD>(ENUM_CAPACITY_STEP)),
      m_processPos(0),
      m_processLeft(0),
      m_modulePos(0),
      m_moduleLeft(0)
{
    // IsAvailable tests these pointers for non-null before a method is chosen.
    m_pEnumProcesses = m_psapi.Proc<EnumProcessesFn>("EnumProcesses");
    m_pEnumProcessModules = m_psapi.Proc<EnumProcessModulesFn>("EnumProcessModules");
    m_pGetModuleFileNameEx = m_psapi.Proc<GetModuleFileNameExFn>("GetModuleFileNameExA");
    m_pCreateSnapshot = m_kernel.Proc<CreateSnapshotFn>("CreateToolhelp32Snapshot");
    m_pProcessFirst = m_kernel.Proc<ProcessWalkFn>("Process32First");
    m_pProcessNext = m_kernel.Proc<ProcessWalkFn>("Process32Next");
    m_pModuleFirst = m_kernel.Proc<ModuleWalkFn>("Module32First");
    m_pModuleNext = m_kernel.Proc<ModuleWalkFn>("Module32Next");

    memset(&m_processRecord, 0, sizeof(m_processRecord));
    // Tool Help requires dwSize to be set before Process32First and Module32First; each record is
    // set up once here.
    m_processRecord.dwSize = sizeof(m_processRecord);
    memset(&m_moduleRecord, 0, sizeof(m_moduleRecord));
    m_moduleRecord.dwSize = sizeof(m_moduleRecord);

    // Tool Help is preferred; if neither method is complete, m_method stays None.
    if (IsAvailable(EnumMethod::ToolHelp))
        m_method = EnumMethod::ToolHelp;
    else if (IsAvailable(EnumMethod::Psapi))
        m_method = EnumMethod::Psapi;
    else
        SV_TRACE("process walk: neither PSAPI nor Tool Help found; every walk is empty");
}

BOOL CProcessEnumerator::IsAvailable(EnumMethod method) const
{
    switch (method)
    {
    case EnumMethod::None:
        // None always counts as available, so SelectMethod(None) always succeeds and makes every
        // later walk empty.
        return TRUE;
    case EnumMethod::Psapi:
        return m_pEnumProcesses && m_pEnumProcessModules && m_pGetModuleFileNameEx;
    case EnumMethod::ToolHelp:
        return m_pCreateSnapshot && m_pProcessFirst && m_pProcessNext && m_pModuleFirst && m_pModuleNext;
    }
    return FALSE;
}

// Returns the method in force; when the request is not available, the previous method stays.
EnumMethod CProcessEnumerator::SelectMethod(EnumMethod method)
{
    if (IsAvailable(method))
        m_method = method;
    else
        SV_TRACE("process walk: method %d not available, keeping %d", static_cast<int>(method),
                 static_cast<int>(m_method));
    return m_method;
}

// ---- process walk ------------------------------------------------------------------------

BOOL CProcessEnumerator::ListProcessIds()
{
    // Resetting the counters first means a failed listing leaves an empty walk.
    m_processPos = 0;
    m_processLeft = 0;
    for (;;)
    {
        // With a capacity of 256, the array is 1024 bytes.
        DWORD arrayBytes = m_capacity * sizeof(DWORD);
        if (!m_processIds.Allocate(arrayBytes))
            return FALSE;
        DWORD bytesReturned = 0;
        if (!m_pEnumProcesses(m_processIds.As<DWORD>(), arrayBytes, &bytesReturned))
        {
            SV_TRACE("process walk: EnumProcesses failed (error %lu)", GetLastError());
            return FALSE;
        }
        // A full array may have cut the list: read it again into a larger one.
        if (bytesReturned >= arrayBytes)
        {
            // The larger capacity stays in the object, so later walks start with it.
            m_capacity += ENUM_CAPACITY_STEP;
            continue;
        }
        m_processLeft = bytesReturned / sizeof(DWORD);
        return TRUE;
    }
}

void CProcessEnumerator::FillProcessFromId(DWORD processId, CProcessEntry* entry) const
{
    // Each process is opened on its own; a refusal names it kNameSecurityRestriction rather than
    // ending the walk.
    CHandle process(OpenProcess(kProcessQueryAccess, FALSE, processId));
    if (!process.IsValid())
    {
        entry->Set(processId, kNameSecurityRestriction);
        return;
    }
    HMODULE mainModule = NULL;
    DWORD needed = 0;
    char name[PROCESS_NAME_SIZE];
    memset(name, 0, sizeof(name));
    // With room for one handle, EnumProcessModules returns only the first module, the process's
    // executable; needed is not used.
    if (!m_pEnumProcessModules(process, &mainModule, sizeof(mainModule), &needed) ||
        !m_pGetModuleFileNameEx(process, mainModule, name, sizeof(name)))
    {
        entry->Set(processId, kNameError);
        return;
    }
    // Forces termination in case the name filled the buffer.
    name[sizeof(name) - 1] = '\0';
    entry->Set(processId, name);
}

BOOL CProcessEnumerator::PsapiNextProcess(CProcessEntry* entry)
{
    if (m_processLeft == 0)
        return FALSE;
    // Reads the id at the cursor, then advances; returns FALSE once every listed id has been used.
    FillProcessFromId(m_processIds.As<DWORD>()[m_processPos], entry);
    ++m_processPos;
    --m_processLeft;
    return TRUE;
}

BOOL CProcessEnumerator::FirstProcess(CProcessEntry* entry)
{
    switch (m_method)
    {
    case EnumMethod::Psapi:
        // An empty or failed id listing makes the walk return FALSE at once.
        return ListProcessIds() && PsapiNextProcess(entry);
    case EnumMethod::ToolHelp:
        // Replaces any snapshot left by an earlier process walk.
        m_processSnapshot.Reset(m_pCreateSnapshot(TH32CS_SNAPPROCESS, 0));
        if (!m_processSnapshot.IsValid() || !m_pProcessFirst(m_processSnapshot, &m_processRecord))
        {
            SV_TRACE("process walk: no process snapshot (error %lu)", GetLastError());
            return FALSE;
        }
        // Tool Help gives only the executable's file name, while the PSAPI path gives the full
        // path, so names differ in form between methods.
        entry->Set(m_processRecord.th32ProcessID, m_processRecord.szExeFile);
        return TRUE;
    case EnumMethod::None:
        break;
    }
    return FALSE;
}

BOOL CProcessEnumerator::NextProcess(CProcessEntry* entry)
{
    switch (m_method)
    {
    case EnumMethod::Psapi:
        return PsapiNextProcess(entry);
    case EnumMethod::ToolHelp:
        // Calling Next before a successful First finds no valid snapshot and returns FALSE.
        if (!m_processSnapshot.IsValid() || !m_pProcessNext(m_processSnapshot, &m_processRecord))
            return FALSE;
        entry->Set(m_processRecord.th32ProcessID, m_processRecord.szExeFile);
        return TRUE;
    case EnumMethod::None:
        break;
    }
    return FALSE;
}

// ---- module walk -------------------------------------------------------------------------

BOOL CProcessEnumerator::ListModuleHandles(DWORD processId)
{
    m_modulePos = 0;
    m_moduleLeft = 0;
    for (;;)
    {
        // Module handles are pointers: 8 bytes each in the 64-bit build.
        DWORD arrayBytes = m_capacity * sizeof(HMODULE);
        if (!m_moduleHandles.Allocate(arrayBytes))
            return FALSE;
        // The process is reopened on every retry of the listing.
        CHandle process(OpenProcess(kProcessQueryAccess, FALSE, processId));
        if (!process.IsValid())
        {
            SV_TRACE("module walk: cannot open process %lu (error %lu)", processId, GetLastError());
            return FALSE;
        }
        DWORD bytesReturned = 0;
        if (!m_pEnumProcessModules(process, m_moduleHandles.As<HMODULE>(), arrayBytes, &bytesReturned))
        {
            SV_TRACE("module walk: EnumProcessModules failed for %lu (error %lu)", processId, GetLastError());
            return FALSE;
        }
        if (bytesReturned >= arrayBytes)
        {
            m_capacity += ENUM_CAPACITY_STEP;
            continue;
        }
        m_moduleLeft = bytesReturned / sizeof(HMODULE);
        return TRUE;
    }
}

BOOL CProcessEnumerator::FillModuleFromHandle(DWORD processId, HMODULE module, CModuleEntry* entry) const
{
    // Opens the process again for every module. A failed open returns FALSE, which ends the
    // caller's walk.
    CHandle process(OpenProcess(kProcessQueryAccess, FALSE, processId));
    if (!process.IsValid())
        return FALSE;
    char path[MODULE_PATH_SIZE];
    memset(path, 0, sizeof(path));
    // An unreadable module still yields TRUE, with kNameError as its path, so the walk goes on.
    if (!m_pGetModuleFileNameEx(process, module, path, sizeof(path)))
    {
        entry->Set(kNameError);
        return TRUE;
    }
    path[sizeof(path) - 1] = '\0';
    entry->Set(path);
    return TRUE;
}

BOOL CProcessEnumerator::PsapiNextModule(DWORD processId, CModuleEntry* entry)
{
    if (m_moduleLeft == 0)
        return FALSE;
    // The cursor moves before the fill, so a failed fill ends the walk with the remaining handles
    // unread.
    HMODULE module = m_moduleHandles.As<HMODULE>()[m_modulePos];
    ++m_modulePos;
    --m_moduleLeft;
    return FillModuleFromHandle(processId, module, entry);
}

BOOL CProcessEnumerator::FirstModule(DWORD processId, CModuleEntry* entry)
{
    switch (m_method)
    {
    case EnumMethod::Psapi:
        return ListModuleHandles(processId) && PsapiNextModule(processId, entry);
    case EnumMethod::ToolHelp:
        // Snapshots only the modules of the given process; replaces any earlier module snapshot.
        m_moduleSnapshot.Reset(m_pCreateSnapshot(TH32CS_SNAPMODULE, processId));
        if (!m_moduleSnapshot.IsValid() || !m_pModuleFirst(m_moduleSnapshot, &m_moduleRecord))
        {
            SV_TRACE("module walk: no module snapshot of %lu (error %lu)", processId, GetLastError());
            return FALSE;
        }
        // szExePath is the module's full path.
        entry->Set(m_moduleRecord.szExePath);
        return TRUE;
    case EnumMethod::None:
        break;
    }
    return FALSE;
}

BOOL CProcessEnumerator::NextModule(DWORD processId, CModuleEntry* entry)
{
    switch (m_method)
    {
    case EnumMethod::Psapi:
        return PsapiNextModule(processId, entry);
    case EnumMethod::ToolHelp:
        // Returns FALSE before a successful FirstModule and when the snapshot is exhausted.
        if (!m_moduleSnapshot.IsValid() || !m_pModuleNext(m_moduleSnapshot, &m_moduleRecord))
            return FALSE;
        entry->Set(m_moduleRecord.szExePath);
        return TRUE;
    case EnumMethod::None:
        break;
    }
    return FALSE;
}
