#pragma once
// Worker threads: AfxBeginThread(proc, param) runs proc(param) on a new thread and returns its
// CWinThread, which by default deletes itself (closing m_hThread) when the thread ends - so the
// returned pointer may be stale at once. To wait for a thread, keep the object alive:
//
//     CWinThread* pThread = AfxBeginThread(ScanThreadProc, &params, THREAD_PRIORITY_NORMAL,
//                                          0, CREATE_SUSPENDED);
//     pThread->m_bAutoDelete = FALSE;       // before it can run: it reads this when it ends
//     pThread->ResumeThread();
//     ...
//     ::WaitForSingleObject(pThread->m_hThread, INFINITE);
//     delete pThread;
//
// (or, suspended likewise, DuplicateHandle m_hThread and wait on the copy).
//
// A worker that changes this thread's windows (SetWindowText, EnableWindow on its controls)
// sends messages to this thread and waits for them: wait for such a worker with
// FwWaitHandlingSentMessages, never with a plain WaitForSingleObject, or each waits for the other.
#include <windows.h>

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread {
public:
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    virtual ~CWinThread();   // closes m_hThread
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    HANDLE m_hThread;
    DWORD m_nThreadID;
    BOOL m_bAutoDelete;   // delete this object when the thread ends (default TRUE)

    // Starts the thread (dwCreateFlags: 0 or CREATE_SUSPENDED).
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);
    DWORD ResumeThread();
    DWORD SuspendThread();
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);

private:
    static unsigned __stdcall ThreadEntry(void* pThis);
    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
};

// NULL when the thread could not be started.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);

// Waits until hObject is signalled, meanwhile handling the messages other threads send to this
// thread's windows; posted messages stay in the queue. Returns WAIT_OBJECT_0 or WAIT_FAILED.
// When pfnEvery is given it is called with pParam after every periodMs of waiting, for waits
// that must nudge the other thread along (for example answer a box it shows). The sent-only
// wait of the framework's message loop (fw/msgloop.h).
DWORD FwWaitHandlingSentMessages(HANDLE hObject, void (*pfnEvery)(void*) = NULL, void* pParam = NULL,
                                 DWORD periodMs = 200);
