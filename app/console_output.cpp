/*
 * Chooses where each stream's text goes and writes it unbuffered with WriteFile. The constructor
 * keeps every standard handle the starter handed over. Only when one is missing does it attach to
 * the parent's console and open its "CONOUT$" for the missing ones; the destructor closes that
 * handle. Out and Err format one line and append "\r\n", and Write sends text as it is.
 */
#include "app/console_output.h"

#include <stdarg.h>
#include <string.h>

#include "base/textout.h"

namespace
{
typedef BOOL(WINAPI* AttachConsoleFunction)(DWORD processId);

const DWORD kParentProcess = static_cast<DWORD>(-1);   // ATTACH_PARENT_PROCESS

BOOL IsUsable(HANDLE handle)
{
    return handle != NULL && handle != INVALID_HANDLE_VALUE;
}

// A handle the starter really handed over. A window program started from a console without a
// redirection may find a console handle of its parent's among its standard handles, which means
// nothing in its own process: the system cannot tell what it is.
BOOL IsHandedOver(HANDLE handle)
{
    if (!IsUsable(handle))
        return FALSE;
    SetLastError(NO_ERROR);
    // GetFileType returns FILE_TYPE_UNKNOWN both for a handle of unknown type and on failure;
    // clearing the last error first tells the two apart, since only a failure sets it.
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

HANDLE OpenStartersConsole()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    AttachConsoleFunction attach =
        kernel ? reinterpret_cast<AttachConsoleFunction>(reinterpret_cast<void*>(GetProcAddress(kernel, "AttachConsole")))
               : NULL;
    // Without AttachConsole, or when it fails, the missing streams get INVALID_HANDLE_VALUE and
    // WriteAll drops their text.
    if (!attach || !attach(kParentProcess))
        return INVALID_HANDLE_VALUE;
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       0, NULL);
}

void WriteAll(HANDLE handle, const char* text, size_t length)
{
    if (!IsUsable(handle))
        return;
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(length), &written, NULL);
}
}

CConsoleOutput::CConsoleOutput()
    : m_out(GetStdHandle(STD_OUTPUT_HANDLE)), m_err(GetStdHandle(STD_ERROR_HANDLE)), m_console(INVALID_HANDLE_VALUE)
{
    BOOL outHanded = IsHandedOver(m_out);
    BOOL errHanded = IsHandedOver(m_err);
    if (outHanded && errHanded)
        return;
    m_console = OpenStartersConsole();
    if (!outHanded)
        m_out = m_console;
    if (!errHanded)
        m_err = m_console;
}

CConsoleOutput::~CConsoleOutput()
{
    if (IsUsable(m_console))
        CloseHandle(m_console);
}

void CConsoleOutput::WriteLine(HANDLE handle, const char* format, va_list args)
{
    char line[LINE_SIZE];
    // Two bytes are held back so the "\r\n" always fits; no terminating zero is needed, since
    // WriteAll is given the length.
    int length = FormatTextV(line, sizeof(line) - 2, format, args);
    memcpy(line + length, "\r\n", 2);
    WriteAll(handle, line, static_cast<size_t>(length) + 2);
}

void CConsoleOutput::Out(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(m_out, format, args);
    va_end(args);
}

void CConsoleOutput::Err(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(m_err, format, args);
    va_end(args);
}

void CConsoleOutput::Write(BOOL toError, const char* text)
{
    WriteAll(toError ? m_err : m_out, text, strlen(text));
}
