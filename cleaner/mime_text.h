#pragma once
// Text encodings the log submission needs: Base64 (SMTP logins and the protected password of
// "UserInfo.txt"), quoted-printable for the message's text part, and the MIME name of the
// code page the log's bytes are in.

#include <windows.h>

// Base64 of data (no line breaks) into out, terminated. Returns the length written, or -1 when
// out (outSize bytes, terminator included) is too small; out is then empty.
int Base64Encode(const BYTE* data, int length, char* out, int outSize);
// Decodes Base64 text (no blanks or line breaks; padding required). Returns the byte count, or
// -1 for malformed text or an output buffer that is too small.
int Base64Decode(const char* text, BYTE* out, int outSize);

// The MIME charset name of a Windows ANSI code page ("windows-1252", "shift_jis", ...).
// Code pages without a registered name get "windows-NNN".
void CharsetForCodePage(UINT codePage, char* out, int outSize);

// Where the encoder's output goes, a piece at a time.
class IQpSink
{
public:
    virtual void Put(const char* text, int length) = 0;

protected:
    ~IQpSink() {}
};

// Quoted-printable encoding of a byte stream, fed in pieces of any size. Every carriage return
// and line feed pair of the input becomes a line break of the output; a lone carriage return or
// line feed, "=", bytes outside printable ASCII, blanks before a line break or at the end and a
// "-" at the start of an output line (so no line can read as a MIME boundary) are written as
// "=XX", and lines are broken softly ("=" at the end) so that none is longer
// than 76 characters. Decoding the output gives the input back byte for byte.
class CQpEncoder
{
public:
    explicit CQpEncoder(IQpSink* sink);

    void Write(const char* data, int length);
    // Writes what the encoder still holds back; the output then ends without a line break unless
    // the input ended with one.
    void Finish();

    enum { MAX_LINE = 76 };

private:
    void Byte(unsigned char c);
    void Literal(char c);
    void Encoded(unsigned char c);
    void HardBreak();
    void FlushBlank(bool encode);
    void Room(int width);

    IQpSink* m_sink;
    int m_lineLength;
    char m_pendingBlank;   // a blank not yet written: encoded if a line break follows it
    bool m_pendingCr;      // a carriage return waiting to see whether a line feed follows
};
