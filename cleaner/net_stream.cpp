/*
 * Parses the server text, resolves and connects over IPv4, and sends and receives with deadlines.
 * After Connect the socket is non-blocking, so SendAll and Receive try the call first and wait in
 * select() only on WSAEWOULDBLOCK. Each wait gets what is left of one deadline, measured with
 * GetTickCount from the start of the call. Connect closes any earlier socket first, so one
 * CNetStream can be connected again.
 */
#include "cleaner/net_stream.h"

#include <stdio.h>
#include <string.h>

#include "base/trace.h"

namespace
{
enum { DEFAULT_PORT = 25, MAX_PORT = 65535 };

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

BOOL ResolveIPv4(const char* host, in_addr* address)
{
    // inet_addr gives INADDR_NONE for text that is not a dotted address, so host names fall
    // through to the lookup.
    unsigned long dotted = inet_addr(host);
    if (dotted != INADDR_NONE)
    {
        address->s_addr = dotted;
        return TRUE;
    }
    // Winsock 1.1's lookup: what Windows XP resolves, IPv4 only like the connection itself.
    hostent* entry = gethostbyname(host);
    // Only an IPv4 answer of the expected address size is used, and the first address in the list
    // is the one taken.
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != sizeof(in_addr) || !entry->h_addr_list[0])
    {
        SV_TRACE("smtp: cannot resolve %s (error %d)", host, WSAGetLastError());
        return FALSE;
    }
    memcpy(address, entry->h_addr_list[0], sizeof(in_addr));
    return TRUE;
}

// Milliseconds as the timeval select() takes.
timeval TimeoutValue(DWORD ms)
{
    timeval value;
    value.tv_sec = static_cast<long>(ms / 1000);
    // For example, 2500 ms become 2 s and 500000 us.
    value.tv_usec = static_cast<long>((ms % 1000) * 1000);
    return value;
}
}

BOOL ParseServerText(const char* text, char* host, int hostSize, unsigned short* port)
{
    if (hostSize <= 0)
        return FALSE;
    host[0] = '\0';
    *port = DEFAULT_PORT;
    int length = 0;
    // Scans up to the first colon, and every character before it must be a host character:
    // "mail.example.net:587" yields a 16-character host.
    while (text[length] && text[length] != ':')
    {
        if (!IsHostChar(text[length]))
            return FALSE;
        ++length;
    }
    // length >= hostSize refuses a host that would leave no room for the terminator.
    if (length == 0 || length >= hostSize)
        return FALSE;
    if (text[length] == ':')
    {
        const char* digits = text + length + 1;
        int value = 0;
        int count = 0;
        for (; digits[count]; ++count)
        {
            // More than five digits are refused before the value can overflow; "65536" passes here
            // and fails the range check below.
            if (digits[count] < '0' || digits[count] > '9' || count >= 5)
                return FALSE;
            value = value * 10 + (digits[count] - '0');
        }
        if (count == 0 || value < 1 || value > MAX_PORT)
            return FALSE;
        *port = static_cast<unsigned short>(value);
    }
    memcpy(host, text, static_cast<size_t>(length));
    host[length] = '\0';
    return TRUE;
}

BOOL CNetStream::Connect(const char* host, unsigned short port, DWORD timeoutMs)
{
    m_socket.Close();
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!ResolveIPv4(host, &address.sin_addr))
        return FALSE;
    m_socket.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket.IsValid())
        return FALSE;
    // Non-blocking from here on: every wait goes through select() with its own bound.
    u_long nonBlocking = 1;
    if (ioctlsocket(m_socket.Get(), FIONBIO, &nonBlocking) != 0)
        return FALSE;
    // A non-blocking connect usually reports WSAEWOULDBLOCK; one that completes at once is done.
    if (connect(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return TRUE;
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return FALSE;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(m_socket.Get(), &writable);
    FD_SET(m_socket.Get(), &failed);
    timeval wait = TimeoutValue(timeoutMs);
    // Winsock reports a failed non-blocking connect in the except set; a timeout or a select error
    // counts as failure too.
    if (select(0, NULL, &writable, &failed, &wait) <= 0 || FD_ISSET(m_socket.Get(), &failed))
    {
        SV_TRACE("smtp: cannot connect to %s:%u", host, port);
        m_socket.Close();
        return FALSE;
    }
    int error = 0;
    int errorSize = sizeof(error);
    // Being writable alone does not prove success: SO_ERROR holds the outcome of the connect.
    if (getsockopt(m_socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &errorSize) != 0 || error)
    {
        m_socket.Close();
        return FALSE;
    }
    return TRUE;
}

NetResult CNetStream::Wait(bool forWrite, DWORD timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_socket.Get(), &set);
    timeval wait = TimeoutValue(timeoutMs);
    int ready = forWrite ? select(0, NULL, &set, NULL, &wait) : select(0, &set, NULL, NULL, &wait);
    if (ready < 0)
        return NET_FAILED;
    return ready == 0 ? NET_TIMEOUT : NET_OK;
}

NetResult CNetStream::SendAll(const char* data, int length, DWORD timeoutMs)
{
    if (!m_socket.IsValid())
        return NET_FAILED;
    // elapsed is an unsigned difference, so it stays right across the tick counter's wraparound.
    DWORD start = GetTickCount();
    int sent = 0;
    while (sent < length)
    {
        int n = send(m_socket.Get(), data + sent, length - sent, 0);
        if (n > 0)
        {
            sent += n;
            continue;
        }
        int error = WSAGetLastError();
        // Reset, abort and shutdown errors read as the peer closing; any other error is a socket
        // failure.
        if (n == 0 || error != WSAEWOULDBLOCK)
            return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN ? NET_CLOSED : NET_FAILED;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return NET_TIMEOUT;
        // The wait gets only what is left of timeoutMs, so partial sends and waits together stay
        // within about one deadline.
        NetResult ready = Wait(true, timeoutMs - elapsed);
        if (ready != NET_OK)
            return ready;
    }
    return NET_OK;
}

NetResult CNetStream::Receive(char* buffer, int size, DWORD timeoutMs, int* received)
{
    *received = 0;
    if (!m_socket.IsValid() || size <= 0)
        return NET_FAILED;
    DWORD start = GetTickCount();
    for (;;)
    {
        // Returns after the first recv that yields data, however little; callers loop for more.
        int n = recv(m_socket.Get(), buffer, size, 0);
        if (n > 0)
        {
            *received = n;
            return NET_OK;
        }
        // recv returning 0 is the peer's orderly close.
        if (n == 0)
            return NET_CLOSED;
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK)
            return error == WSAECONNRESET || error == WSAECONNABORTED ? NET_CLOSED : NET_FAILED;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return NET_TIMEOUT;
        NetResult ready = Wait(false, timeoutMs - elapsed);
        if (ready != NET_OK)
            return ready;
    }
}

void CNetStream::LocalAddressLiteral(char* out, int outSize) const
{
    if (outSize <= 0)
        return;
    sockaddr_in local;
    int localSize = sizeof(local);
    memset(&local, 0, sizeof(local));
    if (getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_addr is in network order, so its bytes in memory already run a, b, c, d.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&local.sin_addr);
    snprintf(out, static_cast<size_t>(outSize), "[%u.%u.%u.%u]", bytes[0], bytes[1], bytes[2], bytes[3]);
}
