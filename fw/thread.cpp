/*
 * Starts worker threads through _beginthreadex, with ThreadEntry as the entry point and the
 * CWinThread object as its argument. The thread is created suspended so the object's handle and
 * id, and in AfxBeginThread its priority, are set before the procedure runs. When the procedure
 * returns, ThreadEntry frees temporary window objects and deletes the object if m_bAutoDelete is
 * set, which also closes m_hThread. FwWaitHandlingSentMessages is the sent-only FwPump wait for
 * such a thread.
 */
#include "fw/thread.h"

#include "fw/msgloop.h"
#include "fw/wnd.h"

#include <process.h>

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_hThread(NULL), m_nThreadID(0), m_bAutoDelete(TRUE), m_pfnThreadProc(pfnThreadProc),
      m_pThreadParams(pParam)
{
}

CWinThread::~CWinThread()
{
    if (m_hThread != NULL)
        ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    // One object starts at most one thread; a second call returns FALSE.
    if (m_hThread != NULL)
        return FALSE;
    unsigned threadId = 0;
    // Always suspended at first, so m_hThread and m_nThreadID are set before the thread runs.
    uintptr_t handle = _beginthreadex(lpSecurityAttrs, nStackSize, ThreadEntry, this,
                                      CREATE_SUSPENDED, &threadId);
    // _beginthreadex returns 0 on failure, and the object then stays unstarted.
    if (handle == 0)
        return FALSE;
    m_hThread = reinterpret_cast<HANDLE>(handle);
    m_nThreadID = threadId;
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);   // from here on `this` may be gone (auto-delete)
    return TRUE;
}

unsigned __stdcall CWinThread::ThreadEntry(void* pThis)
{
    CWinThread* pThread = static_cast<CWinThread*>(pThis);
    // The procedure's result is returned from the entry point and becomes the thread's exit code.
    UINT result = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    // Frees the temporary window objects of CWnd::FromHandle, as the default OnIdle does for the
    // application's loop.
    CWnd::DeleteTempMap();
    // m_bAutoDelete is read only now, after the procedure has returned.
    if (pThread->m_bAutoDelete)
        delete pThread;
    return result;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                           UINT nStackSize, DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (pfnThreadProc == NULL)
        return NULL;
    CWinThread* pThread = new CWinThread(pfnThreadProc, pParam);
    // CREATE_SUSPENDED is forced so that SetThreadPriority acts before the procedure runs; the
    // caller's flag only decides whether the thread is resumed here.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        // No thread exists to delete the object, so it is deleted here.
        delete pThread;
        return NULL;
    }
    pThread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();   // from here on the object may be gone (auto-delete)
    return pThread;
}

DWORD FwWaitHandlingSentMessages(HANDLE hObject, void (*pfnEvery)(void*), void* pParam, DWORD periodMs)
{
    FwPumpSpec wait = {};
    wait.sentOnly = TRUE;
    wait.waitFor = hObject;
    wait.every = pfnEvery;
    wait.context = pParam;
    wait.periodMs = periodMs;
    // No condition is set, so FW_PUMP_DONE comes only from the handle being signalled; every other
    // end maps to WAIT_FAILED. With pfnEvery NULL the wait has no timeout and periodMs is unused.
    return FwPump(wait) == FW_PUMP_DONE ? WAIT_OBJECT_0 : WAIT_FAILED;
}
