#pragma once
// Line reading shared by the scanners, the pages and the overall log.

#include <windows.h>

#include <string>

// Reads one line of an open file, one byte per read, into consecutive bytes of buffer.
// Returns 0 at once when the first read yields no byte. Otherwise stops at a line feed,
// which is stored but not counted, and returns the bytes before it (a carriage return before
// the line feed is stored and counted). When the count reaches limit before a line feed, the
// first limit bytes of buffer are zeroed and limit is returned; the rest of the line comes with
// the next call. No terminating zero is written: callers zero the buffer before each call.
// A line holding only a line feed returns 0, as the end of the file does.
// A limit of 0 or less reads nothing and returns 0, so no call can write past a buffer.
int ReadLine(HANDLE file, char* buffer, int limit);

// The same line semantics through a 64 KiB read buffer, for files of many lines (hosts files
// from block lists run to hundreds of thousands of lines). Unlike ReadLine it tells an empty
// line from the end of the file, so callers can read past empty lines.
class CLineReader
{
public:
    explicit CLineReader(HANDLE file);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // Reads the next line into buffer as ReadLine does and stores its count in *length.
    // Returns FALSE only at the end of the file (nothing read).
    BOOL Next(char* buffer, int limit, int* length);

    // Exactly ReadLine's result: the count, 0 for an empty line and at the end of the file.
    int ReadLine(char* buffer, int limit);

private:
    BOOL Fill();   // FALSE at the end of the file
    BOOL NextByteByByte(char* buffer, int limit, int* length);
    BOOL ReadByte(char* byte);

    enum { BUFFER_SIZE = 64 * 1024 };
    HANDLE m_file;
    char* m_data;
    DWORD m_pos;
    DWORD m_end;
};

// Reads the whole file at path into *bytes, opened with `share` (FILE_SHARE_READ keeps writers
// out while it is read). A file larger than maxBytes is not read. FALSE with the system's error
// in *error: ERROR_FILE_TOO_LARGE past maxBytes, ERROR_READ_FAULT when the file got shorter.
BOOL ReadWholeFile(const char* path, DWORD share, DWORD maxBytes, std::string* bytes, DWORD* error);
