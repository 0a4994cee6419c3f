#pragma once
// The command line of the unattended scan:
//
//     Sentrova.exe /scan [/out FOLDER] [/baseline FILE]
//
// Options begin with "/" and are matched without regard to case; each value is the next
// argument. Arguments are separated by blanks; double quotes keep blanks inside one argument
// and are removed; a backslash is an ordinary character, so a quoted folder may end in one
// ("C:\scan logs\"). A command line that holds one of the three options is this mode's, and a
// "-" in it is an ordinary character too: the maintenance option "-U" is looked for only on other
// command lines (app/startup.h).

#include <windows.h>
#include <stddef.h>

struct UnattendedOptions
{
    BOOL help;                    // "/?": print the usage and end
    char outFolder[MAX_PATH];     // full path; the current directory when /out is not given
    char baseline[MAX_PATH];      // full path; empty without /baseline
};

extern const char kUnattendedUsage[];

// TRUE when an argument is "/scan", "/out" or "/baseline" (in any case): the command line is the
// unattended scan's. Other "/" arguments (those of the test programs built on the application)
// are not.
BOOL IsUnattendedArguments(const char* arguments);

// Reads the arguments (the command line after the program path). Relative paths are made full
// against the current directory. FALSE with the reason in error when the command line is not one
// of this mode's.
BOOL ParseUnattendedOptions(const char* arguments, UnattendedOptions* options, char* error, size_t errorSize);
