/*
 * Each owner releases what it holds with the matching call in its destructor, and Close, Reset,
 * First or Allocate release the old handle before replacing it. None can be copied, so each handle
 * has one owner.
 */
#pragma once
// RAII owners for kernel handles, find handles, modules, heap blocks and service handles.

#include <windows.h>

// A kernel handle; both NULL and INVALID_HANDLE_VALUE mean "none".
class CHandle
{
public:
    CHandle() : m_h(INVALID_HANDLE_VALUE) {}
    explicit CHandle(HANDLE h) : m_h(h) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    // Both values are checked because Windows functions report failure with one or the other:
    // CreateFileA with INVALID_HANDLE_VALUE, OpenProcess with NULL.
    bool IsValid() const { return m_h != INVALID_HANDLE_VALUE && m_h != NULL; }
    HANDLE Get() const { return m_h; }
    operator HANDLE() const { return m_h; }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) { Close(); m_h = h; }
    // Gives up ownership without closing; the caller must close the returned handle.
    HANDLE Detach() { HANDLE h = m_h; m_h = INVALID_HANDLE_VALUE; return h; }
    void Close()
    {
        if (IsValid())
            CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

class CFindHandle
{
public:
    CFindHandle() : m_h(INVALID_HANDLE_VALUE) {}
    ~CFindHandle() { Close(); }
    CFindHandle(const CFindHandle&) = delete;
    CFindHandle& operator=(const CFindHandle&) = delete;

    bool First(const char* pattern, WIN32_FIND_DATAA* data)
    {
        // Any earlier search is closed first. A failed start leaves the owner empty, so Next then
        // returns false.
        Close();
        m_h = FindFirstFileA(pattern, data);
        return m_h != INVALID_HANDLE_VALUE;
    }
    // False both when no search is open and when FindNextFileA finds no more entries.
    bool Next(WIN32_FIND_DATAA* data) { return m_h != INVALID_HANDLE_VALUE && FindNextFileA(m_h, data); }
    void Close()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            FindClose(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

// A library loaded by name at run time.
class CLibrary
{
public:
    explicit CLibrary(const char* name) : m_h(LoadLibraryA(name)) {}
    ~CLibrary() { if (m_h) FreeLibrary(m_h); }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    bool IsLoaded() const { return m_h != NULL; }
    HMODULE Get() const { return m_h; }
    template <class Fn> Fn Proc(const char* name) const
    {
        // Null when the library did not load or has no such export; the caller names the function
        // type as Fn.
        return m_h ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_h, name))) : 0;
    }

private:
    HMODULE m_h;
};

// A block from the process heap.
class CHeapBlock
{
public:
    CHeapBlock() : m_p(0) {}
    // The memory is zero-filled; Get is null when the allocation failed.
    explicit CHeapBlock(SIZE_T bytes) : m_p(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)) {}
    ~CHeapBlock() { Free(); }
    CHeapBlock(const CHeapBlock&) = delete;
    CHeapBlock& operator=(const CHeapBlock&) = delete;

    void* Get() const { return m_p; }
    template <class T> T* As() const { return static_cast<T*>(m_p); }
    bool Allocate(SIZE_T bytes)
    {
        // The old block is freed first, so its contents are gone even if the new allocation fails.
        Free();
        m_p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
        return m_p != 0;
    }
    void Free()
    {
        if (m_p)
            HeapFree(GetProcessHeap(), 0, m_p);
        m_p = 0;
    }

private:
    void* m_p;
};

class CServiceHandle
{
public:
    // NULL is the only empty value, as the service-control functions return NULL on failure.
    CServiceHandle() : m_h(NULL) {}
    explicit CServiceHandle(SC_HANDLE h) : m_h(h) {}
    ~CServiceHandle() { Close(); }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;

    bool IsValid() const { return m_h != NULL; }
    operator SC_HANDLE() const { return m_h; }
    void Reset(SC_HANDLE h = NULL) { Close(); m_h = h; }
    void Close()
    {
        if (m_h)
            CloseServiceHandle(m_h);
        m_h = NULL;
    }

private:
    SC_HANDLE m_h;
};
