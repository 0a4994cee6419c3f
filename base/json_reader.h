#pragma once
// Reading a JSON document (RFC 8259) that comes from outside: a report written by an earlier run,
// possibly edited, truncated or replaced by anything at all. The parser checks the whole grammar
// (numbers, escapes, surrogate pairs, UTF-8), keeps to fixed limits and reports the first fault
// with its line and column; it never reads past its input, never recurses deeper than
// MAX_DEPTH and fails cleanly when memory runs out, so no input can crash the program.
//
// The document is kept as a tree of nodes in one block; strings are stored decoded (UTF-8).

#include <windows.h>
#include <stddef.h>

enum JsonType
{
    JSON_NULL,
    JSON_FALSE,
    JSON_TRUE,
    JSON_NUMBER,
    JSON_STRING,
    JSON_ARRAY,
    JSON_OBJECT
};

class CJsonDocument
{
public:
    static constexpr DWORD NONE = 0xFFFFFFFFu;
    enum
    {
        MAX_DEPTH = 64,
        MAX_INPUT = 256 * 1024 * 1024,
        ERROR_TEXT_SIZE = 160
    };

    CJsonDocument();
    ~CJsonDocument();
    CJsonDocument(const CJsonDocument&) = delete;
    CJsonDocument& operator=(const CJsonDocument&) = delete;

    // Parses length bytes (a UTF-8 byte-order mark at the start is skipped). FALSE with the
    // reason in error ("line 3, column 17: unterminated string") when the text is not one
    // complete JSON value or breaks a limit.
    BOOL Parse(const char* bytes, size_t length, char* error, size_t errorSize);

    DWORD Root() const { return m_nodeCount > 0 ? 0 : NONE; }
    JsonType Type(DWORD node) const;
    // The first element or member of an array or object, and the one after a node; NONE at the end.
    DWORD First(DWORD container) const;
    DWORD Next(DWORD node) const;
    // The member of an object with this name (the first one when names repeat); NONE when absent.
    DWORD Member(DWORD object, const char* name) const;
    // A member's name, and the text of a string (decoded) or a number (as written); UTF-8, not
    // zero-terminated when it holds a zero (\u0000), so always use the length.
    const char* Key(DWORD node, size_t* length) const;
    const char* Text(DWORD node, size_t* length) const;
    // TRUE when node is a string equal to text.
    BOOL TextEquals(DWORD node, const char* text) const;

private:
    struct Node
    {
        DWORD type;
        DWORD text;        // offset in m_texts
        DWORD textLength;
        DWORD key;
        DWORD keyLength;
        DWORD firstChild;
        DWORD nextSibling;
    };

    friend class CJsonParser;
    BOOL AddNode(JsonType type, DWORD* index);
    BOOL AddText(const char* bytes, size_t length);
    void Reset();

    Node* m_nodes;
    DWORD m_nodeCount;
    DWORD m_nodeCapacity;
    char* m_texts;
    DWORD m_textLength;
    DWORD m_textCapacity;
};
