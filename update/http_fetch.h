#pragma once
// One HTTP GET over WinINet, as the online update makes it: an Internet handle opened with the
// pre-configured access type and no agent name, the URL opened with no extra headers, flags or
// context, the Content-Length header read into a 32-byte text buffer, and the body read in
// pieces of at most 256 bytes. Blocking: the caller's thread waits for the server.

#include <windows.h>
#include <wininet.h>

// An Internet handle (session or request), closed by the destructor.
class CInternetHandle
{
public:
    CInternetHandle() : m_h(NULL) {}
    explicit CInternetHandle(HINTERNET h) : m_h(h) {}
    ~CInternetHandle() { Close(); }
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;

    bool IsValid() const { return m_h != NULL; }
    HINTERNET Get() const { return m_h; }
    void Reset(HINTERNET h) { Close(); m_h = h; }
    void Close()
    {
        if (m_h)
            InternetCloseHandle(m_h);
        m_h = NULL;
    }

private:
    HINTERNET m_h;
};

enum FetchStatus
{
    FETCH_OK,
    FETCH_NO_CONNECTION,    // the URL cannot be opened: no server, no network
    FETCH_HTTP_ERROR,       // the server answered with an error page (status other than 200)
    FETCH_NO_LENGTH,        // no usable Content-Length (none, chunked, or not a number that fits)
    FETCH_TOO_LARGE,        // Content-Length above what the caller accepts
    FETCH_INCOMPLETE,       // a read failed, or the body ended before Content-Length bytes
    FETCH_WRITE_FAILED      // the body could not be stored
};

// Where a body goes, piece by piece.
class CBodySink
{
public:
    virtual ~CBodySink() {}
    virtual bool Write(const BYTE* data, DWORD size) = 0;
};

// Collects a body in a caller's buffer.
class CMemorySink : public CBodySink
{
public:
    CMemorySink(BYTE* buffer, DWORD capacity) : m_buffer(buffer), m_capacity(capacity), m_size(0) {}
    bool Write(const BYTE* data, DWORD size) override;
    DWORD Size() const { return m_size; }

private:
    BYTE* m_buffer;
    DWORD m_capacity;
    DWORD m_size;
};

// Writes a body into an open file.
class CFileSink : public CBodySink
{
public:
    explicit CFileSink(HANDLE file) : m_file(file) {}
    bool Write(const BYTE* data, DWORD size) override;

private:
    HANDLE m_file;
};

// The number at the start of a Content-Length text: optional leading blanks and sign, then
// digits; no digits give 0. Values beyond the range of a 64-bit number stay at its limit
// instead of wrapping, so a hostile "99999999999999999999" cannot come out small.
LONGLONG ParseContentLength(const char* text);

// An open GET request.
class CHttpGet
{
public:
    // Opens url; FETCH_OK only for a response with status 200.
    FetchStatus Open(const char* url);
    // The announced body length; FALSE when there is no Content-Length header or its text does
    // not fit the 32-byte buffer.
    bool ContentLength(LONGLONG* length) const;
    // Reads exactly `length` bytes (in pieces of at most 256) into the sink.
    FetchStatus ReadBody(LONGLONG length, CBodySink* sink);

private:
    CInternetHandle m_session;
    CInternetHandle m_request;
};

// Opens url and reads its whole body into sink, refusing bodies longer than maxLength.
FetchStatus FetchUrl(const char* url, LONGLONG maxLength, CBodySink* sink, LONGLONG* length = NULL);
