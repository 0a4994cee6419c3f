#pragma once
// Step 15 of a run: DLLs that a keystroke loads into this process (the hook kind of keyboard
// logger), found by comparing the process's modules before and after the user presses Enter in a
// message box, and DLLs the reference component names ("keylogger.tmp", log section
// "Keyboard Logger && Suspicious Dll"). "ModuleList.tmp" holds the first walk during the scan.

#include <windows.h>

extern const char kKeystrokePromptText[];
extern const char kKeystrokePromptCaption[];   // "Detect Keyboard Logger..."

// Returns the number of DLLs reported (inserted by the keystroke or named by the component).
// Shows the keystroke prompt on the calling thread and waits until it is closed.
int ScanKeyboardLoggers(HANDLE hLog);

// What delivers the keystroke between the two module walks, called on the scanning thread; it
// returns once the key has reached this process. By default (NULL) the keystroke prompt, which
// the user closes with Enter; a scan nobody watches sets a keystroke source of its own.
typedef void (*KeystrokeSource)();
void SetKeystrokeSource(KeystrokeSource source);

// TRUE when modulePath is not among the lines of the module list file (compared without regard
// to case). FALSE also when the list file cannot be opened.
BOOL IsNewModule(const char* listFileName, const char* modulePath);

struct FileVersionAndSize
{
    WORD major;
    WORD minor;
    WORD build;
    WORD revision;
    int size;   // -1 when the file cannot be opened
};

// The file version from the file's version information (0.0.0.0 without one) and its size.
void GetFileVersionAndSize(const char* path, FileVersionAndSize* info);
