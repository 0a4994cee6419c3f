#pragma once
// Walking the running processes and the modules of one process. Two system facilities can do
// this: the process status library "PSAPI" (NT family) and the Tool Help functions of
// "Kernel32" (9x family, later also NT). Neither is linked: both are looked up by name when the
// enumerator is created, so the program starts where one of them is missing.

#include <windows.h>
#include <tlhelp32.h>

#include "base/handles.h"

enum class EnumMethod : DWORD
{
    None = 0,       // no facility available: every walk yields nothing
    Psapi = 1,      // EnumProcesses, EnumProcessModules, GetModuleFileNameExA
    ToolHelp = 2    // CreateToolhelp32Snapshot, Process32First/Next, Module32First/Next
};

enum
{
    PROCESS_NAME_SIZE = 256,
    MODULE_PATH_SIZE = 256,
    ENUM_CAPACITY_STEP = 256   // entries the id and handle arrays grow by
};

extern const char kNameSecurityRestriction[];   // "N/A (security restriction)"
extern const char kNameError[];                 // "N/A (error)"

// One process of a walk: its id and its image path or name (cut to 255 characters).
class CProcessEntry
{
public:
    CProcessEntry();
    const char* Name() const { return m_szName; }
    DWORD ProcessId() const { return m_dwProcessId; }

private:
    friend class CProcessEnumerator;
    void Set(DWORD processId, const char* name);

    char m_szName[PROCESS_NAME_SIZE];
    DWORD m_dwProcessId;
};

// One module of a walk: the full path of its file (cut to 255 characters).
class CModuleEntry
{
public:
    CModuleEntry();
    const char* Path() const { return m_szPath; }

private:
    friend class CProcessEnumerator;
    void Set(const char* path);

    char m_szPath[MODULE_PATH_SIZE];
};

// Used by one thread for one scan. A process walk and a module walk may be open at once;
// starting a walk of either kind restarts that kind.
class CProcessEnumerator
{
public:
    // initialCapacity: entries of the id and handle arrays before the first growth.
    explicit CProcessEnumerator(DWORD initialCapacity = ENUM_CAPACITY_STEP);
    CProcessEnumerator(const CProcessEnumerator&) = delete;
    CProcessEnumerator& operator=(const CProcessEnumerator&) = delete;

    // Switches to method when all of its functions were found; returns the method in force.
    EnumMethod SelectMethod(EnumMethod method);
    EnumMethod Method() const { return m_method; }
    BOOL IsAvailable(EnumMethod method) const;

    BOOL FirstProcess(CProcessEntry* entry);
    BOOL NextProcess(CProcessEntry* entry);
    // The process's main image comes first. NextModule takes the same process id again.
    BOOL FirstModule(DWORD processId, CModuleEntry* entry);
    BOOL NextModule(DWORD processId, CModuleEntry* entry);

    // Entries the id and handle arrays currently hold room for.
    DWORD Capacity() const { return m_capacity; }

private:
    typedef BOOL(WINAPI* EnumProcessesFn)(DWORD*, DWORD, DWORD*);
    typedef BOOL(WINAPI* EnumProcessModulesFn)(HANDLE, HMODULE*, DWORD, DWORD*);
    typedef DWORD(WINAPI* GetModuleFileNameExFn)(HANDLE, HMODULE, LPSTR, DWORD);
    typedef HANDLE(WINAPI* CreateSnapshotFn)(DWORD, DWORD);
    typedef BOOL(WINAPI* ProcessWalkFn)(HANDLE, PROCESSENTRY32*);
    typedef BOOL(WINAPI* ModuleWalkFn)(HANDLE, MODULEENTRY32*);

    BOOL ListProcessIds();
    BOOL ListModuleHandles(DWORD processId);
    void FillProcessFromId(DWORD processId, CProcessEntry* entry) const;
    BOOL FillModuleFromHandle(DWORD processId, HMODULE module, CModuleEntry* entry) const;
    BOOL PsapiNextProcess(CProcessEntry* entry);
    BOOL PsapiNextModule(DWORD processId, CModuleEntry* entry);

    EnumMethod m_method;
    CLibrary m_psapi;
    CLibrary m_kernel;
    EnumProcessesFn m_pEnumProcesses;
    EnumProcessModulesFn m_pEnumProcessModules;
    GetModuleFileNameExFn m_pGetModuleFileNameEx;
    CreateSnapshotFn m_pCreateSnapshot;
    ProcessWalkFn m_pProcessFirst;
    ProcessWalkFn m_pProcessNext;
    ModuleWalkFn m_pModuleFirst;
    ModuleWalkFn m_pModuleNext;

    // Psapi: one capacity for both arrays; each array has a read position and a count of
    // entries not yet returned.
    DWORD m_capacity;
    CHeapBlock m_processIds;
    DWORD m_processPos;
    DWORD m_processLeft;
    CHeapBlock m_moduleHandles;
    DWORD m_modulePos;
    DWORD m_moduleLeft;

    // ToolHelp: at most one snapshot of each kind, and the records the walk functions fill.
    CHandle m_processSnapshot;
    CHandle m_moduleSnapshot;
    PROCESSENTRY32 m_processRecord;
    MODULEENTRY32 m_moduleRecord;
};
