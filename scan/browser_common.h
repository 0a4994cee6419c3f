#pragma once
// Registry reading shared by the start-up and browser scanners: key listings that stop at the
// first value that does not fit, value data taken as text, the DLL behind a COM class, and
// environment expansion that never cuts a path.

#include <windows.h>
#include <stdarg.h>
#include <stddef.h>

#include "base/regutil.h"

enum
{
    LISTED_NAME_SIZE = 100,   // value names of up to 99 characters
    LISTED_DATA_LIMIT = 260,  // value data of up to 260 bytes
    CLASS_DLL_LIMIT = 260,    // an InprocServer32 path of up to 260 bytes
    INI_LINE_SIZE = 1024,     // one WIN.INI or SYSTEM.INI line with its line end
    // Room for the longest line written: a whole INI line with its label and line end. A line
    // cut short would lose its line end and run into the next one.
    SCAN_OUTPUT_LINE_SIZE = INI_LINE_SIZE + 64
};

// A scanner's two outputs: lines of its log section and lines of its result file, each
// formatted into one fixed buffer and written with its exact length. Writes to an invalid
// handle fail silently.
class CScanOutput
{
public:
    CScanOutput(HANDLE log, HANDLE result);
    CScanOutput(const CScanOutput&) = delete;
    CScanOutput& operator=(const CScanOutput&) = delete;

    void Log(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
    void Result(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

private:
    void Write(HANDLE file, const char* format, va_list args);

    HANDLE m_log;
    HANDLE m_result;
    char m_line[SCAN_OUTPUT_LINE_SIZE];
};

// Lists the values of an open key from index 0 in registry order. The listing ends at the
// first value that cannot be read whole, exactly as at the end of the key: a name of more
// than 99 characters or data of more than 260 bytes stops it.
class CValueListing
{
public:
    // withData FALSE reads names only; data of any length then passes.
    CValueListing(const CRegKey& key, BOOL withData);
    CValueListing(const CValueListing&) = delete;
    CValueListing& operator=(const CValueListing&) = delete;

    // Reads the next value; FALSE at the end of the listing.
    BOOL Next();
    const char* Name() const { return m_name; }
    // The data as text whatever its type (numbers and binary data are their bytes, cut at the
    // first zero), without expansion of environment strings.
    const char* Data() const { return m_data; }
    DWORD Type() const { return m_type; }

private:
    const CRegKey& m_key;
    BOOL m_withData;
    DWORD m_index;
    BOOL m_ended;
    DWORD m_type;
    char m_name[LISTED_NAME_SIZE];
    char m_data[LISTED_DATA_LIMIT + 1];   // stored data need not end in a zero
};

// Reads a value's data as text whatever its type: at most size - 1 bytes, always terminated.
// FALSE, with an empty buffer, when the value is missing or its data is longer.
BOOL ReadValueText(HKEY key, const char* name, char* buffer, size_t size, DWORD* type = NULL);

// Expands environment strings in text; a result that would not fit in size bytes leaves the
// text as it was rather than cut it.
void ExpandInPlace(char* text, size_t size);

// The DLL of a COM class: the default value of HKEY_CLASSES_ROOT "CLSID\<classId>\InprocServer32".
// Empty when the class is not registered or the path is longer than the buffer. With expand,
// a REG_EXPAND_SZ path has its environment strings expanded.
void ReadClassDllPath(const char* classId, char* path, size_t size, BOOL expand);
