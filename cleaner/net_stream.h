#pragma once
// A TCP connection whose every wait is bounded: connecting, sending and receiving each give up
// after their time, so a server that stops answering or stops reading cannot hold the caller.
// Runs on the calling thread; Winsock must have been started.

#include "base/socket_handle.h"

enum NetResult
{
    NET_OK = 0,
    NET_CLOSED,     // the peer closed the connection
    NET_TIMEOUT,    // nothing came (or nothing could be sent) in time
    NET_FAILED      // a socket error
};

// Splits "host" or "host:port" (port 1 to 65535, default 25) into its parts. The host is a
// dotted IPv4 address or a host name of letters, digits, "-" and "."; anything else is refused.
// Returns FALSE for an empty or malformed text or a host longer than hostSize - 1.
BOOL ParseServerText(const char* text, char* host, int hostSize, unsigned short* port);

class CNetStream
{
public:
    CNetStream() {}

    // Resolves host (dotted address first, then a name lookup) and connects within timeoutMs.
    BOOL Connect(const char* host, unsigned short port, DWORD timeoutMs);
    // Sends every byte, waiting at most timeoutMs for the peer to take more.
    NetResult SendAll(const char* data, int length, DWORD timeoutMs);
    // Receives what is there (at least one byte), waiting at most timeoutMs; *received counts it.
    NetResult Receive(char* buffer, int size, DWORD timeoutMs, int* received);
    // The local address of the connection as an address literal "[a.b.c.d]".
    void LocalAddressLiteral(char* out, int outSize) const;
    void Close() { m_socket.Close(); }

private:
    // Waits until the socket can be read (or written); NET_OK, NET_TIMEOUT or NET_FAILED.
    NetResult Wait(bool forWrite, DWORD timeoutMs);

    CSocketHandle m_socket;
};
