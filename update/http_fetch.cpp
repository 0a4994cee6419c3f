/*
 * Performs one blocking HTTP GET through WinINet and passes the body to a sink. FetchUrl keeps a
 * fixed order: Open requires status 200, ContentLength reads the announced size, FetchUrl checks
 * it against the caller's maximum, and ReadBody copies exactly that many bytes into a CBodySink.
 * The sink is either a caller's buffer (CMemorySink) or an open file (CFileSink). CHttpGet owns
 * the session and request handles and closes them when it goes out of scope.
 */
#include "update/http_fetch.h"

#include <string.h>

#include "base/trace.h"

namespace
{
const DWORD kLengthTextSize = 32;
const DWORD kReadPiece = 256;
const DWORD kHttpOk = 200;
}

bool CMemorySink::Write(const BYTE* data, DWORD size)
{
    // m_size never passes m_capacity, so this subtraction cannot wrap; a piece that would overflow
    // is refused whole and nothing of it is copied.
    if (size > m_capacity - m_size)
        return false;
    memcpy(m_buffer + m_size, data, size);
    m_size += size;
    return true;
}

bool CFileSink::Write(const BYTE* data, DWORD size)
{
    DWORD written = 0;
    // A short write counts as failure, so ReadBody reports FETCH_WRITE_FAILED instead of leaving a
    // silently truncated file.
    return WriteFile(m_file, data, size, &written, NULL) && written == size;
}

LONGLONG ParseContentLength(const char* text)
{
    const LONGLONG kLimit = 0x7FFFFFFFFFFFFFFFLL;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    LONGLONG value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        int digit = *p - '0';
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    // A leading '-' gives a negative result, which both FetchUrl and CheckForNewVersion then
    // refuse.
    return negative ? -value : value;
}

FetchStatus CHttpGet::Open(const char* url)
{
    m_session.Reset(InternetOpenA(NULL, INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0));
    if (!m_session.IsValid())
        return FETCH_NO_CONNECTION;
    m_request.Reset(InternetOpenUrlA(m_session.Get(), url, NULL, 0, 0, 0));
    if (!m_request.IsValid())
    {
        SV_TRACE("update: cannot open %s (error %lu)", url, GetLastError());
        return FETCH_NO_CONNECTION;
    }
    // An error page is not what was asked for, however it is worded.
    DWORD status = 0;
    DWORD size = sizeof(status);
    // With HTTP_QUERY_FLAG_NUMBER the status comes back as a DWORD; if the query fails, status
    // stays 0 and the trace shows 0.
    if (!HttpQueryInfoA(m_request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, NULL) ||
        status != kHttpOk)
    {
        SV_TRACE("update: %s answered with status %lu", url, status);
        return FETCH_HTTP_ERROR;
    }
    return FETCH_OK;
}

bool CHttpGet::ContentLength(LONGLONG* length) const
{
    char text[kLengthTextSize];
    memset(text, 0, sizeof(text));
    // One byte short of the buffer, so the text always ends in a zero.
    DWORD size = sizeof(text) - 1;
    if (!HttpQueryInfoA(m_request.Get(), HTTP_QUERY_CONTENT_LENGTH, text, &size, NULL))
        return false;
    *length = ParseContentLength(text);
    return true;
}

FetchStatus CHttpGet::ReadBody(LONGLONG length, CBodySink* sink)
{
    LONGLONG remaining = length;
    while (remaining > 0)
    {
        BYTE piece[kReadPiece];
        memset(piece, 0, sizeof(piece));
        // Reads at most 256 bytes at a time: a 600-byte body is read as 256, 256 and 88. A length
        // of 0 skips the loop and returns FETCH_OK with nothing written.
        DWORD wanted = remaining < kReadPiece ? static_cast<DWORD>(remaining) : kReadPiece;
        DWORD read = 0;
        // A zero-byte read means the server stopped before the announced length; a count above
        // what was asked is treated like a failed read.
        if (!InternetReadFile(m_request.Get(), piece, wanted, &read) || read == 0 || read > wanted)
        {
            SV_TRACE("update: body ended %I64d bytes early", remaining);
            return FETCH_INCOMPLETE;
        }
        if (!sink->Write(piece, read))
            return FETCH_WRITE_FAILED;
        remaining -= read;
    }
    return FETCH_OK;
}

FetchStatus FetchUrl(const char* url, LONGLONG maxLength, CBodySink* sink, LONGLONG* length)
{
    CHttpGet get;
    FetchStatus status = get.Open(url);
    if (status != FETCH_OK)
        return status;
    LONGLONG announced = 0;
    // A parsed negative length is refused in the same way as a missing header.
    if (!get.ContentLength(&announced) || announced < 0)
        return FETCH_NO_LENGTH;
    if (announced > maxLength)
    {
        SV_TRACE("update: %s announces %I64d bytes, more than %I64d", url, announced, maxLength);
        return FETCH_TOO_LARGE;
    }
    if (length)
        *length = announced;
    return get.ReadBody(announced, sink);
}
