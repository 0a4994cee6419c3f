#pragma once
// RAII owner of a Winsock socket: closed on every path that leaves the owner.

#include <winsock2.h>

class CSocketHandle
{
public:
    CSocketHandle() : m_s(INVALID_SOCKET) {}
    explicit CSocketHandle(SOCKET s) : m_s(s) {}
    ~CSocketHandle() { Close(); }
    CSocketHandle(const CSocketHandle&) = delete;
    CSocketHandle& operator=(const CSocketHandle&) = delete;

    bool IsValid() const { return m_s != INVALID_SOCKET; }
    SOCKET Get() const { return m_s; }
    void Reset(SOCKET s = INVALID_SOCKET)
    {
        Close();
        m_s = s;
    }
    void Close()
    {
        if (m_s != INVALID_SOCKET)
            closesocket(m_s);
        m_s = INVALID_SOCKET;
    }

private:
    SOCKET m_s;
};
