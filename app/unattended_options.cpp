/*
 * Splits the command line into arguments and turns them into UnattendedOptions or an error text.
 * NextArgument moves a shared cursor forward one argument at a time. IsUnattendedArguments only
 * checks whether any of the three mode options appears. ParseUnattendedOptions reads every
 * argument and refuses any it does not know. TakePathValue takes the value after /out or /baseline
 * from the same cursor, so the parse loop goes on after that value.
 */
#include "app/unattended_options.h"

#include <string.h>

#include "base/textout.h"

const char kUnattendedUsage[] =
    "Usage: Sentrova.exe /scan [/out FOLDER] [/baseline FILE]\r\n"
    "  /scan            scan without a window and end; exit code 0: nothing flagged, 1: something\r\n"
    "                   flagged (with /baseline: something new), 2: the scan could not run\r\n"
    "  /out FOLDER      where overall.log, overall.json and the result files go (default: the\r\n"
    "                   current directory; created when missing)\r\n"
    "  /baseline FILE   an overall.json of an earlier run: mark each finding new or known and\r\n"
    "                   list what has gone\r\n";

namespace
{
enum { ARGUMENT_SIZE = MAX_PATH + 2 };

BOOL IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next argument into out; FALSE at the end of the arguments or when one does not fit.
BOOL NextArgument(const char** cursor, char* out, size_t size, BOOL* tooLong)
{
    const char* p = *cursor;
    while (IsBlank(*p))
        ++p;
    *tooLong = FALSE;
    if (!*p)
        return FALSE;
    size_t length = 0;
    BOOL quoted = FALSE;
    // Each quote toggles whether blanks end the argument, and the quote itself is dropped:
    // "C:\scan logs\" gives C:\scan logs\. Characters past size - 1 are still read but not stored,
    // so the cursor always ends after the whole argument and tooLong reports the cut.
    for (; *p && (quoted || !IsBlank(*p)); ++p)
    {
        if (*p == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (length + 1 >= size)
            *tooLong = TRUE;
        else
            out[length++] = *p;
    }
    out[length] = '\0';
    *cursor = p;
    return TRUE;
}

BOOL MakeFullPath(const char* path, char* out, size_t size)
{
    char* filePart = NULL;
    // GetFullPathNameA returns the size it needs when the buffer is too small, and the length
    // without the terminator when it succeeds. Only 0 < length < size means out holds the whole
    // path.
    DWORD length = GetFullPathNameA(path, static_cast<DWORD>(size), out, &filePart);
    return length > 0 && length < size;
}

// The value after an option, made a full path.
BOOL TakePathValue(const char** cursor, const char* option, char* out, size_t size, char* error, size_t errorSize)
{
    // ParseUnattendedOptions zeroes out first, so a non-empty out means the option was already
    // given.
    if (out[0])
    {
        FormatText(error, errorSize, "%s is given twice", option);
        return FALSE;
    }
    char value[ARGUMENT_SIZE];
    BOOL tooLong = FALSE;
    const char* before = *cursor;
    // A value that is itself an option, such as /scan, is refused and the cursor put back. A lone
    // "/" is accepted as a value.
    if (!NextArgument(cursor, value, sizeof(value), &tooLong) || (value[0] == '/' && value[1] != '\0'))
    {
        *cursor = before;
        FormatText(error, errorSize, "%s needs a %s after it", option, strcmp(option, "/out") == 0 ? "folder" : "file");
        return FALSE;
    }
    if (tooLong || !value[0] || !MakeFullPath(value, out, size))
    {
        FormatText(error, errorSize, "the path after %s is empty or too long", option);
        return FALSE;
    }
    return TRUE;
}
}

BOOL IsUnattendedArguments(const char* arguments)
{
    const char* cursor = arguments;
    char argument[ARGUMENT_SIZE];
    BOOL tooLong = FALSE;
    while (NextArgument(&cursor, argument, sizeof(argument), &tooLong))
    {
        // Returns at the first match. Unknown arguments before it do not matter here; only
        // ParseUnattendedOptions refuses them.
        if (lstrcmpiA(argument, "/scan") == 0 || lstrcmpiA(argument, "/out") == 0 || lstrcmpiA(argument, "/baseline") == 0)
            return TRUE;
    }
    return FALSE;
}

BOOL ParseUnattendedOptions(const char* arguments, UnattendedOptions* options, char* error, size_t errorSize)
{
    memset(options, 0, sizeof(*options));
    BOOL scan = FALSE;
    const char* cursor = arguments;
    char argument[ARGUMENT_SIZE];
    BOOL tooLong = FALSE;
    while (NextArgument(&cursor, argument, sizeof(argument), &tooLong))
    {
        if (lstrcmpiA(argument, "/scan") == 0)
            scan = TRUE;
        else if (lstrcmpiA(argument, "/?") == 0)
            options->help = TRUE;
        else if (lstrcmpiA(argument, "/out") == 0)
        {
            if (!TakePathValue(&cursor, "/out", options->outFolder, sizeof(options->outFolder), error, errorSize))
                return FALSE;
        }
        else if (lstrcmpiA(argument, "/baseline") == 0)
        {
            if (!TakePathValue(&cursor, "/baseline", options->baseline, sizeof(options->baseline), error, errorSize))
                return FALSE;
        }
        else
        {
            // The "..." marks an argument that was cut at ARGUMENT_SIZE - 1 characters.
            FormatText(error, errorSize, "unknown argument: %s%s", argument, tooLong ? "..." : "");
            return FALSE;
        }
    }
    // /? is enough on its own, even without /scan. outFolder is then left as parsed, possibly
    // empty.
    if (options->help)
        return TRUE;
    if (!scan)
    {
        CopyText(error, errorSize, "/scan is missing");
        return FALSE;
    }
    // Without /out, the current directory is made full at parse time, so outFolder is always a
    // full path when TRUE is returned for a scan.
    if (!options->outFolder[0] && !MakeFullPath(".", options->outFolder, sizeof(options->outFolder)))
    {
        CopyText(error, errorSize, "the current directory cannot be named");
        return FALSE;
    }
    return TRUE;
}
