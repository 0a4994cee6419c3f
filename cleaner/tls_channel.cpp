/*
 * Wraps a CNetStream in a client-side TLS session through SChannel, for the SMTP client's
 * STARTTLS. Handshake must run first. It acquires credentials, exchanges handshake messages, sizes
 * the record buffer from the stream sizes, and checks the server certificate against m_serverName.
 * After that, SendAll encrypts in records of at most cbMaximumMessage bytes, and Receive decrypts
 * records buffered in m_inBlock into m_plainBlock, handing the plain text out piece by piece.
 * Shutdown sends the close alert without waiting for a reply. Bytes left over from one call stay
 * at the front of m_inBlock for the next.
 */
#include "cleaner/tls_channel.h"

#include <string.h>

#include "base/textout.h"
#include "base/trace.h"

namespace
{
// ALLOCATE_MEMORY makes SChannel allocate each output token, which CContextBuffer later frees.
// EXTENDED_ERROR lets a failing step return an alert to send to the server.
const DWORD kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                              ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

// Frees a buffer SChannel allocated for us.
class CContextBuffer
{
public:
    explicit CContextBuffer(SecBuffer& buffer) : m_buffer(buffer) {}
    ~CContextBuffer()
    {
        if (m_buffer.pvBuffer)
            FreeContextBuffer(m_buffer.pvBuffer);
        // The pointer is cleared so the buffer cannot be freed twice.
        m_buffer.pvBuffer = NULL;
    }
    CContextBuffer(const CContextBuffer&) = delete;
    CContextBuffer& operator=(const CContextBuffer&) = delete;

private:
    SecBuffer& m_buffer;
};

TlsResult FromNet(NetResult result)
{
    // Called only with results other than NET_OK. Anything other than closed or timed out counts
    // as a network failure.
    switch (result)
    {
    case NET_CLOSED:
        return TLS_NET_CLOSED;
    case NET_TIMEOUT:
        return TLS_NET_TIMEOUT;
    default:
        return TLS_NET_FAILED;
    }
}
}

CTlsChannel::CTlsChannel(CNetStream* stream)
    : m_stream(stream), m_inLength(0), m_plainStart(0), m_plainLength(0), m_certError(0)
{
    memset(&m_sizes, 0, sizeof(m_sizes));
    m_serverName[0] = '\0';
}

NetResult CTlsChannel::ReadMore(DWORD timeoutMs)
{
    // A full buffer with no complete record left means no further record can be read.
    if (m_inLength >= IN_BUFFER_SIZE)
        return NET_FAILED;   // a record larger than TLS allows
    int received = 0;
    // New bytes are appended after those already held, and the count grows only on success.
    NetResult result = m_stream->Receive(m_inBlock.As<char>() + m_inLength, IN_BUFFER_SIZE - m_inLength, timeoutMs, &received);
    if (result == NET_OK)
        m_inLength += received;
    return result;
}

NetResult CTlsChannel::SendToken(SecBuffer& token, DWORD timeoutMs)
{
    // An empty token is not an error: that step simply has nothing to send.
    if (!token.pvBuffer || token.cbBuffer == 0)
        return NET_OK;
    return m_stream->SendAll(static_cast<const char*>(token.pvBuffer), static_cast<int>(token.cbBuffer), timeoutMs);
}

TlsResult CTlsChannel::Handshake(const char* serverName, DWORD timeoutMs)
{
    // The name is used both as the target of the handshake and later for the certificate name
    // check.
    CopyText(m_serverName, sizeof(m_serverName), serverName);
    if (!m_inBlock.Allocate(IN_BUFFER_SIZE) || !m_plainBlock.Allocate(IN_BUFFER_SIZE))
        return TLS_HANDSHAKE_FAILED;

    SCHANNEL_CRED settings;
    memset(&settings, 0, sizeof(settings));
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    // The certificate is checked below, with the host name; no client certificate is offered.
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    SECURITY_STATUS status = AcquireCredentialsHandleA(NULL, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, NULL,
                                                       &settings, NULL, NULL, m_credentials.Put(), &expiry);
    if (status != SEC_E_OK)
    {
        m_credentials.Abandon();
        SV_TRACE("smtp: no SChannel credentials (0x%08lX)", static_cast<unsigned long>(status));
        return TLS_HANDSHAKE_FAILED;
    }

    SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    // The first call has no input and produces the opening handshake message; any status other
    // than SEC_I_CONTINUE_NEEDED means the handshake never started.
    status = InitializeSecurityContextA(m_credentials.Get(), NULL, m_serverName, kContextRequest, 0, 0, NULL, 0,
                                        m_context.Get(), &outDesc, &attributes, &expiry);
    CContextBuffer freeOut(out);
    if (status != SEC_I_CONTINUE_NEEDED)
    {
        SV_TRACE("smtp: TLS handshake did not start (0x%08lX)", static_cast<unsigned long>(status));
        return TLS_HANDSHAKE_FAILED;
    }
    // From here on the context exists, so Receive, SendAll and Shutdown accept it.
    m_context.MarkValid();
    NetResult sent = SendToken(out, timeoutMs);
    if (sent != NET_OK)
        return FromNet(sent);
    // false: this message got no reply yet, so the loop reads before its first call.
    TlsResult result = RunHandshake(false, timeoutMs);
    if (result != TLS_OK)
        return result;
    status = QueryContextAttributesA(m_context.Get(), SECPKG_ATTR_STREAM_SIZES, &m_sizes);
    // The record buffer holds header, largest payload and trailer; for example, sizes of 5, 16384
    // and 36 give 16425 bytes.
    if (status != SEC_E_OK || !m_outBlock.Allocate(m_sizes.cbHeader + m_sizes.cbMaximumMessage + m_sizes.cbTrailer))
        return TLS_HANDSHAKE_FAILED;
    return VerifyCertificate();
}

TlsResult CTlsChannel::RunHandshake(bool haveInitialInput, DWORD timeoutMs)
{
    // Input already held is used as it is. Otherwise, and whenever nothing is held, the loop reads
    // first.
    bool needInput = !haveInitialInput || m_inLength == 0;
    int certificateRequests = 0;
    for (;;)
    {
        if (needInput)
        {
            NetResult read = ReadMore(timeoutMs);
            if (read != NET_OK)
                return FromNet(read);
        }
        SecBuffer in[2] = {{static_cast<ULONG>(m_inLength), SECBUFFER_TOKEN, m_inBlock.Get()}, {0, SECBUFFER_EMPTY, NULL}};
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
        SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
        ULONG attributes = 0;
        TimeStamp expiry;
        // Each call is given every byte collected so far; SChannel reports any unused tail in
        // in[1].
        SECURITY_STATUS status = InitializeSecurityContextA(m_credentials.Get(), m_context.Get(), m_serverName,
                                                            kContextRequest, 0, 0, &inDesc, 0, NULL, &outDesc,
                                                            &attributes, &expiry);
        CContextBuffer freeOut(out);
        // A partial message: read more and retry with the bytes held plus the new ones.
        if (status == SEC_E_INCOMPLETE_MESSAGE)
        {
            needInput = true;
            continue;
        }
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || (FAILED(status) && (attributes & ISC_RET_EXTENDED_ERROR)))
        {
            // An alert for the server when the handshake failed, the next flight otherwise.
            NetResult sent = SendToken(out, timeoutMs);
            // When the handshake has failed, a failed alert send is ignored, since the failure
            // below is returned anyway.
            if (sent != NET_OK && !FAILED(status))
                return FromNet(sent);
        }
        if (FAILED(status))
        {
            SV_TRACE("smtp: TLS handshake failed (0x%08lX)", static_cast<unsigned long>(status));
            return TLS_HANDSHAKE_FAILED;
        }
        if (status == SEC_I_INCOMPLETE_CREDENTIALS)
        {
            // The server asked for a client certificate: the same input again, going on without
            // one (the credentials offer none). Once is enough to tell.
            if (++certificateRequests > 1)
                return TLS_HANDSHAKE_FAILED;
            needInput = false;
            continue;
        }
        // SECBUFFER_EXTRA names the last cbBuffer bytes as unused. With 1200 bytes held and 200
        // extra, bytes 1000..1199 move to the front and m_inLength becomes 200.
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 && static_cast<int>(in[1].cbBuffer) <= m_inLength)
        {
            memmove(m_inBlock.Get(), m_inBlock.As<char>() + m_inLength - in[1].cbBuffer, in[1].cbBuffer);
            m_inLength = static_cast<int>(in[1].cbBuffer);
        }
        else
        {
            m_inLength = 0;
        }
        // Leftover bytes after the final step stay in m_inBlock, where Receive decrypts them as
        // the first application data.
        if (status == SEC_E_OK)
            return TLS_OK;
        // Bytes left over are the start of the server's next message.
        needInput = m_inLength == 0;
    }
}

TlsResult CTlsChannel::VerifyCertificate()
{
    // Manual validation was requested, so the server certificate is checked here.
    CCertContext certificate;
    if (QueryContextAttributesA(m_context.Get(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, certificate.Put()) != SEC_E_OK ||
        !certificate.Get())
    {
        m_certError = static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
        return TLS_CERT_FAILED;
    }
    // The chain is built for server authentication, using the certificate's own store so
    // intermediates sent by the server are found.
    char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuth};
    CERT_CHAIN_PARA chainPara;
    memset(&chainPara, 0, sizeof(chainPara));
    chainPara.cbSize = sizeof(chainPara);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    CCertChain chain;
    if (!CertGetCertificateChain(NULL, certificate.Get(), NULL, certificate.Get()->hCertStore, &chainPara, 0, NULL,
                                 chain.Put()) ||
        !chain.Get())
    {
        m_certError = GetLastError();
        return TLS_CERT_FAILED;
    }

    WCHAR wideName[256];
    // A name that does not convert into 256 wide characters fails the check without setting
    // m_certError.
    if (!MultiByteToWideChar(CP_ACP, 0, m_serverName, -1, wideName, sizeof(wideName) / sizeof(wideName[0])))
        return TLS_CERT_FAILED;
    HTTPSPolicyCallbackData server;
    memset(&server, 0, sizeof(server));
    server.cbStruct = sizeof(server);
    server.dwAuthType = AUTHTYPE_SERVER;
    server.pwszServerName = wideName;
    CERT_CHAIN_POLICY_PARA policy;
    memset(&policy, 0, sizeof(policy));
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &server;
    CERT_CHAIN_POLICY_STATUS verdict;
    memset(&verdict, 0, sizeof(verdict));
    verdict.cbSize = sizeof(verdict);
    // The API call failing differs from a refused certificate, which arrives in verdict.dwError.
    // Either way, m_certError keeps the code for the caller.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.Get(), &policy, &verdict))
    {
        m_certError = GetLastError();
        return TLS_CERT_FAILED;
    }
    m_certError = verdict.dwError;
    // A name mismatch and trust problems get their own results; any other code is traced and
    // reported as a general failure.
    switch (static_cast<HRESULT>(verdict.dwError))
    {
    case S_OK:
        return TLS_OK;
    case CERT_E_CN_NO_MATCH:
        return TLS_CERT_WRONG_NAME;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING:
    case TRUST_E_CERT_SIGNATURE:
        return TLS_CERT_UNTRUSTED;
    default:
        SV_TRACE("smtp: certificate of %s refused (0x%08lX)", m_serverName, verdict.dwError);
        return TLS_CERT_FAILED;
    }
}

NetResult CTlsChannel::SendAll(const char* data, int length, DWORD timeoutMs)
{
    // Zero stream sizes mean Handshake did not get that far.
    if (!m_context.IsValid() || m_sizes.cbMaximumMessage == 0)
        return NET_FAILED;
    char* record = m_outBlock.As<char>();
    while (length > 0)
    {
        // For example, 40000 bytes with a 16384-byte maximum go out as 16384, 16384 and 7232.
        int chunk = length < static_cast<int>(m_sizes.cbMaximumMessage) ? length : static_cast<int>(m_sizes.cbMaximumMessage);
        // The payload is placed after the header space, because EncryptMessage works in place
        // around it.
        memcpy(record + m_sizes.cbHeader, data, static_cast<size_t>(chunk));
        SecBuffer buffers[4] = {{m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record},
                                {static_cast<ULONG>(chunk), SECBUFFER_DATA, record + m_sizes.cbHeader},
                                {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + m_sizes.cbHeader + chunk},
                                {0, SECBUFFER_EMPTY, NULL}};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        if (EncryptMessage(m_context.Get(), 0, &desc, 0) != SEC_E_OK)
            return NET_FAILED;
        // The sizes EncryptMessage reports are used, since the trailer may come out shorter than
        // cbTrailer.
        int total = static_cast<int>(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        NetResult sent = m_stream->SendAll(record, total, timeoutMs);
        if (sent != NET_OK)
            return sent;
        data += chunk;
        length -= chunk;
    }
    return NET_OK;
}

NetResult CTlsChannel::Receive(char* buffer, int size, DWORD timeoutMs, int* received)
{
    *received = 0;
    if (!m_context.IsValid())
        return NET_FAILED;
    // The whole call has one deadline; the unsigned subtraction below still works when the tick
    // count wraps around.
    DWORD start = GetTickCount();
    // Plain text left from an earlier record is handed out before anything is decrypted.
    while (m_plainLength == 0)
    {
        SECURITY_STATUS status = SEC_E_INCOMPLETE_MESSAGE;
        SecBuffer buffers[4];
        // With nothing held, the status stays incomplete, so the loop reads first.
        if (m_inLength > 0)
        {
            buffers[0] = {static_cast<ULONG>(m_inLength), SECBUFFER_DATA, m_inBlock.Get()};
            for (int i = 1; i < 4; ++i)
                buffers[i] = {0, SECBUFFER_EMPTY, NULL};
            SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
            status = DecryptMessage(m_context.Get(), &desc, 0, NULL);
        }
        if (status == SEC_E_INCOMPLETE_MESSAGE)
        {
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs)
                return NET_TIMEOUT;
            // Each read gets only the time left before the deadline.
            NetResult read = ReadMore(timeoutMs - elapsed);
            if (read != NET_OK)
                return read;
            continue;
        }
        // The server closed the TLS session, which is reported like a closed connection.
        if (status == SEC_I_CONTEXT_EXPIRED)
            return NET_CLOSED;
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE)
            return NET_FAILED;
        // The plain text lies inside m_in: copy it out before the extra bytes move down.
        const SecBuffer* extra = NULL;
        for (const SecBuffer& piece : buffers)
        {
            // Decryption works in place, so the data buffer points into m_inBlock.
            if (piece.BufferType == SECBUFFER_DATA && piece.cbBuffer > 0 && piece.cbBuffer <= IN_BUFFER_SIZE)
            {
                memcpy(m_plainBlock.Get(), piece.pvBuffer, piece.cbBuffer);
                m_plainStart = 0;
                m_plainLength = static_cast<int>(piece.cbBuffer);
            }
            if (piece.BufferType == SECBUFFER_EXTRA && piece.cbBuffer > 0)
                extra = &piece;
        }
        // Same shift as in RunHandshake: unused bytes move to the front for the next record.
        if (extra && static_cast<int>(extra->cbBuffer) <= m_inLength)
        {
            memmove(m_inBlock.Get(), m_inBlock.As<char>() + m_inLength - extra->cbBuffer, extra->cbBuffer);
            m_inLength = static_cast<int>(extra->cbBuffer);
        }
        else
        {
            m_inLength = 0;
        }
        if (status == SEC_I_RENEGOTIATE)
        {
            // Post-handshake messages (TLS 1.3 session tickets) go back through the handshake call.
            TlsResult again = RunHandshake(true, timeoutMs);
            if (again != TLS_OK)
                return again == TLS_NET_CLOSED ? NET_CLOSED : again == TLS_NET_TIMEOUT ? NET_TIMEOUT : NET_FAILED;
        }
    }
    // At most size bytes are handed out; the rest stays in m_plainBlock from m_plainStart for the
    // next call.
    int count = m_plainLength < size ? m_plainLength : size;
    memcpy(buffer, m_plainBlock.As<char>() + m_plainStart, static_cast<size_t>(count));
    m_plainStart += count;
    m_plainLength -= count;
    *received = count;
    return NET_OK;
}

void CTlsChannel::Shutdown(DWORD timeoutMs)
{
    if (!m_context.IsValid())
        return;
    // Asks SChannel to build a close alert; the next call returns it as the output token.
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control = {sizeof(type), SECBUFFER_TOKEN, &type};
    SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, &control};
    if (ApplyControlToken(m_context.Get(), &controlDesc) != SEC_E_OK)
        return;
    SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    TimeStamp expiry;
    InitializeSecurityContextA(m_credentials.Get(), m_context.Get(), m_serverName, kContextRequest, 0, 0, NULL, 0, NULL,
                               &outDesc, &attributes, &expiry);
    CContextBuffer freeOut(out);
    // The send is best effort, and no reply from the server is awaited.
    SendToken(out, timeoutMs);
}
