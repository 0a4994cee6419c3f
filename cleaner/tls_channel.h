#pragma once
// TLS over a CNetStream through the system's own SChannel, for STARTTLS. The server's
// certificate is checked explicitly after the handshake: its chain must end in a root the
// system trusts and it must be issued for the host name the user gave. There is no way to
// switch these checks off.

#define SECURITY_WIN32
#include <windows.h>
#include <security.h>
#include <schannel.h>
#include <wincrypt.h>

#include "base/handles.h"
#include "cleaner/net_stream.h"

// An SSPI credentials handle.
class CCredentialsHandle
{
public:
    CCredentialsHandle() : m_valid(false) { SecInvalidateHandle(&m_h); }
    ~CCredentialsHandle() { Free(); }
    CCredentialsHandle(const CCredentialsHandle&) = delete;
    CCredentialsHandle& operator=(const CCredentialsHandle&) = delete;

    CredHandle* Put() { Free(); m_valid = true; return &m_h; }
    void Abandon() { m_valid = false; }   // the call that was to fill it failed
    CredHandle* Get() { return m_valid ? &m_h : NULL; }
    void Free()
    {
        if (m_valid)
            FreeCredentialsHandle(&m_h);
        m_valid = false;
    }

private:
    CredHandle m_h;
    bool m_valid;
};

// An SSPI security context.
class CSecurityContext
{
public:
    CSecurityContext() : m_valid(false) { SecInvalidateHandle(&m_h); }
    ~CSecurityContext() { Free(); }
    CSecurityContext(const CSecurityContext&) = delete;
    CSecurityContext& operator=(const CSecurityContext&) = delete;

    bool IsValid() const { return m_valid; }
    CtxtHandle* Get() { return &m_h; }
    void MarkValid() { m_valid = true; }
    void Free()
    {
        if (m_valid)
            DeleteSecurityContext(&m_h);
        m_valid = false;
        SecInvalidateHandle(&m_h);
    }

private:
    CtxtHandle m_h;
    bool m_valid;
};

// A certificate context (CertFreeCertificateContext) and a chain (CertFreeCertificateChain).
class CCertContext
{
public:
    CCertContext() : m_p(NULL) {}
    ~CCertContext() { if (m_p) CertFreeCertificateContext(m_p); }
    CCertContext(const CCertContext&) = delete;
    CCertContext& operator=(const CCertContext&) = delete;
    PCCERT_CONTEXT* Put() { return &m_p; }
    PCCERT_CONTEXT Get() const { return m_p; }

private:
    PCCERT_CONTEXT m_p;
};

class CCertChain
{
public:
    CCertChain() : m_p(NULL) {}
    ~CCertChain() { if (m_p) CertFreeCertificateChain(m_p); }
    CCertChain(const CCertChain&) = delete;
    CCertChain& operator=(const CCertChain&) = delete;
    PCCERT_CHAIN_CONTEXT* Put() { return &m_p; }
    PCCERT_CHAIN_CONTEXT Get() const { return m_p; }

private:
    PCCERT_CHAIN_CONTEXT m_p;
};

enum TlsResult
{
    TLS_OK = 0,
    TLS_HANDSHAKE_FAILED,     // no common protocol, a broken peer, SChannel unavailable
    TLS_CERT_UNTRUSTED,       // the chain does not end in a trusted root, or is not valid now
    TLS_CERT_WRONG_NAME,      // issued for another host
    TLS_CERT_FAILED,          // any other certificate fault (its code in CertError)
    TLS_NET_CLOSED,
    TLS_NET_TIMEOUT,
    TLS_NET_FAILED
};

class CTlsChannel
{
public:
    explicit CTlsChannel(CNetStream* stream);

    // Runs the client handshake for serverName and checks the server's certificate.
    TlsResult Handshake(const char* serverName, DWORD timeoutMs);
    DWORD CertError() const { return m_certError; }

    NetResult SendAll(const char* data, int length, DWORD timeoutMs);
    NetResult Receive(char* buffer, int size, DWORD timeoutMs, int* received);
    // Sends the close notification (best effort).
    void Shutdown(DWORD timeoutMs);

private:
    enum { IN_BUFFER_SIZE = 64 * 1024 };

    // Feeds m_in to InitializeSecurityContext until the handshake completes.
    TlsResult RunHandshake(bool haveInitialInput, DWORD timeoutMs);
    TlsResult VerifyCertificate();
    NetResult ReadMore(DWORD timeoutMs);
    NetResult SendToken(SecBuffer& token, DWORD timeoutMs);

    CNetStream* m_stream;
    CCredentialsHandle m_credentials;
    CSecurityContext m_context;
    SecPkgContext_StreamSizes m_sizes;
    char m_serverName[256];
    CHeapBlock m_inBlock;       // raw bytes from the server not yet decrypted
    int m_inLength;
    CHeapBlock m_plainBlock;    // decrypted bytes not yet handed out
    int m_plainStart;
    int m_plainLength;
    CHeapBlock m_outBlock;      // one encrypted record being built
    DWORD m_certError;
};
