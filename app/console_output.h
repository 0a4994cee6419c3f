#pragma once
// Text for whoever started the program from a command line, a script or a management tool.
// Sentrova.exe is a window program: it has standard output and error only when its starter hands
// it some (a redirection, a pipe), and otherwise writes to the console of the process that started
// it, when there is one (AttachConsole, looked up at run time: older Windows lack it). Without
// either the text goes nowhere; the run goes on all the same.

#include <windows.h>

class CConsoleOutput
{
public:
    CConsoleOutput();
    ~CConsoleOutput();
    CConsoleOutput(const CConsoleOutput&) = delete;
    CConsoleOutput& operator=(const CConsoleOutput&) = delete;

    // One line each, "\r\n" added; written at once, unbuffered.
    void Out(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
    void Err(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
    // Text as it is (the usage text), to standard output or error.
    void Write(BOOL toError, const char* text);

private:
    enum { LINE_SIZE = 1024 };
    void WriteLine(HANDLE handle, const char* format, va_list args);

    HANDLE m_out;
    HANDLE m_err;
    HANDLE m_console;   // "CONOUT$" of the starter's console, when one was attached
};
