#pragma once
// CWinApp: the application object (one per process, usually a static instance of a derived
// class) and its message loop. WinMain hands it to FwWinMain:
//
//     CSentrovaApp theApp;
//     int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow)
//     {
//         return FwWinMain(&theApp, hInstance, nCmdShow);
//     }
//
// Every message loop of the framework, this one included, is FwPump (fw/msgloop.h); a handler
// that must wait while the windows keep working calls FwPumpUntil.
#include <windows.h>

class CWnd;

// String table entry holding the application title, the caption of AfxMessageBox.
#define AFX_IDS_APP_TITLE 0xE000

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    HINSTANCE m_hInstance;
    CWnd* m_pMainWnd;      // destroying it ends the message loop (CWnd::OnNcDestroy)
    int m_nCmdShow;
    int m_nExitCode;       // the code of the WM_QUIT that ended the loop

    // FALSE ends the process at once (FwWinMain then calls ExitInstance).
    virtual BOOL InitInstance();
    // Returns the process exit code; the default returns m_nExitCode.
    virtual int ExitInstance();
    // The application's message loop (FwPump, outermost): on WM_QUIT, or when no message can be
    // taken any more (m_nExitCode is then -1), returns ExitInstance().
    virtual int Run();
    // Takes one message (waiting for it), offers it to PreTranslateMessage, dispatches it.
    // FALSE when the message was WM_QUIT or GetMessage failed.
    BOOL PumpMessage();
    // TRUE asks for another call with count + 1 while the queue stays empty. The default frees
    // the temporary window objects of CWnd::FromHandle and returns FALSE.
    virtual BOOL OnIdle(LONG count);
    // Whether a message just dispatched starts a new round of idle work. The default: every
    // message but paint messages, caret blinks and mouse moves that did not move.
    virtual BOOL IsIdleMessage(const MSG* pMsg);
    // Sees every queued message first; the default offers it to the windows it is for
    // (AfxPreTranslateMessage: modeless dialogs do their keyboard handling there).
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Only stores the name; nothing is written under it.
    void SetRegistryKey(const char* companyName);
    const char* GetRegistryKey() const { return m_szRegistryKey; }
    // Three-dimensional controls are what Win32 draws anyway: nothing to do.
    void Enable3dControls() {}
    void Enable3dControlsStatic() {}

private:
    char m_szRegistryKey[256];
    POINT m_ptLastMouse;   // where the last mouse move was, for IsIdleMessage
    UINT m_nLastMouseMsg;
};

// Runs the application: InitInstance, then Run (which ends with ExitInstance); when
// InitInstance fails, destroys a main window it may have made and returns ExitInstance().
int FwWinMain(CWinApp* pApp, HINSTANCE hInstance, int nCmdShow);

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// Where dialog templates, strings, bitmaps and icons are loaded from.
HINSTANCE AfxGetResourceHandle();
// Hosting ActiveX controls needs no preparation here: nothing to do.
inline void AfxEnableControlContainer() {}

// Copies the application title (string AFX_IDS_APP_TITLE, else the program's file name
// without extension) into buffer and returns it.
const char* AfxLoadAppTitle(char* buffer, int size);

// A message box captioned with the application title, owned by the application's window in
// front. Without an icon flag, MB_OK and MB_OKCANCEL get the exclamation icon, the yes/no kinds
// the question icon.
int AfxMessageBox(const char* text, UINT type = MB_OK);
int AfxMessageBox(UINT stringId, UINT type = MB_OK);

// Windows Sockets 1.1 for the process; FALSE when it is not available. Cleaned up at exit.
// (WSADATA is struct WSAData; declared here so that this header leaves the choice between
// <winsock.h> and <winsock2.h> to its users.)
struct WSAData;
BOOL AfxSocketInit(struct WSAData* pWsaData = NULL);
