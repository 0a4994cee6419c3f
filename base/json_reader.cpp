/*
 * Parses a JSON text into a flat, index-linked document. Each value becomes a node in one growable
 * array, and every string, member name and number spelling is stored decoded in one growable text
 * block, which nodes point into by offset and length. CJsonParser descends recursively and adds a
 * container's node before its children's, so the root is always node 0. Children are linked
 * through firstChild and nextSibling. Parse empties the document and runs the parser; on failure
 * it reports the first error as a line and column and empties the document again.
 */
#include "base/json_reader.h"

#include <string.h>

#include "base/textout.h"

namespace
{
// Growth of the node and text blocks: doubling, from a small start, checked against overflow.
BOOL Grow(void** block, DWORD* capacity, DWORD needed, DWORD unitSize)
{
    if (needed <= *capacity)
        return TRUE;
    // A block with no capacity starts at 256 units, and doubling then reaches the need: capacity
    // 256 and need 300 give 512. Capacities past 0x3FFFFFFF units, or blocks past 0x7FFFFFFF
    // bytes, are refused.
    DWORD newCapacity = *capacity ? *capacity : 256;
    while (newCapacity < needed)
    {
        if (newCapacity > 0x7FFFFFFFu / 2)
            return FALSE;
        newCapacity *= 2;
    }
    ULONGLONG bytes = static_cast<ULONGLONG>(newCapacity) * unitSize;
    if (bytes > 0x7FFFFFFFu)
        return FALSE;
    // On failure *block and *capacity stay as they were, and HeapReAlloc keeps the old block, so
    // the caller's data survives.
    void* grown = *block ? HeapReAlloc(GetProcessHeap(), 0, *block, static_cast<SIZE_T>(bytes))
                         : HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(bytes));
    if (!grown)
        return FALSE;
    *block = grown;
    *capacity = newCapacity;
    return TRUE;
}

BOOL IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 sequence at text (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
size_t Utf8SequenceLength(const unsigned char* text, size_t available)
{
    unsigned char lead = text[0];
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0, C1, F5 to FF and continuation bytes fail as leads. The second byte's range narrows per
    // lead: at least A0 after E0 (else overlong), at most 9F after ED (else a surrogate), at least
    // 90 after F0, at most 8F after F4. Example: ED A0 80 would be U+D800 and gives 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 0;
    // This is checked before any byte after the lead is read, so a sequence cut off by the end of
    // the input gives 0.
    if (available < length)
        return 0;
    if (text[1] < low || text[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
    {
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    }
    return length;
}

size_t EncodeUtf8(unsigned long codePoint, char* out)
{
    // The caller passes at most U+10FFFF and no lone surrogate, so four bytes always suffice.
    // Example: U+20AC gives E2 82 AC.
    if (codePoint < 0x80)
    {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}
}

// Recursive descent over the input, one value per call; the depth is counted and capped, so the
// stack a document can take is fixed.
class CJsonParser
{
public:
    CJsonParser(CJsonDocument* document, const char* text, size_t length)
        : m_doc(document), m_text(text), m_length(length), m_pos(0), m_error(NULL), m_errorAt(0)
    {
    }

    BOOL ParseDocument()
    {
        // A UTF-8 byte order mark at the start is skipped and is not taken as part of a value.
        if (m_length >= 3 && memcmp(m_text, "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
        SkipSpace();
        if (m_pos == m_length)
            return Fail("the file holds no JSON value");
        DWORD root = 0;
        if (!ParseValue(&root, 1))
            return FALSE;
        SkipSpace();
        // Anything but whitespace after the root, such as a second value, fails.
        if (m_pos != m_length)
            return Fail("text after the end of the JSON value");
        return TRUE;
    }

    void DescribeError(char* out, size_t size) const
    {
        int line = 1;
        int column = 1;
        for (size_t i = 0; i < m_errorAt && i < m_length; ++i)
        {
            if (m_text[i] == '\n')
            {
                ++line;
                column = 1;
            }
            else
                ++column;
        }
        FormatText(out, size, "line %d, column %d: %s", line, column, m_error ? m_error : "invalid JSON");
    }

private:
    BOOL Fail(const char* why)
    {
        // Only the first failure is kept, so the callers returning FALSE on the way up leave the
        // message and position of the innermost cause.
        if (!m_error)
        {
            m_error = why;
            m_errorAt = m_pos;
        }
        return FALSE;
    }

    BOOL OutOfMemory() { return Fail("not enough memory to hold the document"); }

    BOOL AtEnd() const { return m_pos >= m_length; }

    void SkipSpace()
    {
        while (m_pos < m_length)
        {
            char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    BOOL ParseValue(DWORD* index, int depth)
    {
        // The root is parsed at depth 1, and each container adds one for its children.
        if (depth > CJsonDocument::MAX_DEPTH)
            return Fail("values nested deeper than 64 levels");
        SkipSpace();
        if (AtEnd())
            return Fail("unexpected end of the file: a value is missing");
        char c = m_text[m_pos];
        if (c == '{')
            return ParseContainer(index, depth, JSON_OBJECT);
        if (c == '[')
            return ParseContainer(index, depth, JSON_ARRAY);
        if (c == '"')
        {
            if (!m_doc->AddNode(JSON_STRING, index))
                return OutOfMemory();
            DWORD offset = 0;
            DWORD length = 0;
            if (!ParseString(&offset, &length))
                return FALSE;
            m_doc->m_nodes[*index].text = offset;
            m_doc->m_nodes[*index].textLength = length;
            return TRUE;
        }
        if (c == '-' || IsDigit(c))
            return ParseNumber(index);
        if (c == 't')
            return ParseLiteral("true", JSON_TRUE, index);
        if (c == 'f')
            return ParseLiteral("false", JSON_FALSE, index);
        if (c == 'n')
            return ParseLiteral("null", JSON_NULL, index);
        return Fail("expected a value (an object, array, string, number, true, false or null)");
    }

    BOOL ParseLiteral(const char* word, JsonType type, DWORD* index)
    {
        size_t length = strlen(word);
        // Moving to the end makes the error point at the end of the file. Only the word itself is
        // matched: "truex" reads as true, and the x then fails in the caller.
        if (m_length - m_pos < length)
        {
            m_pos = m_length;
            return Fail("unexpected end of the file inside a literal");
        }
        if (memcmp(m_text + m_pos, word, length) != 0)
            return Fail("expected a value (an object, array, string, number, true, false or null)");
        m_pos += length;
        if (!m_doc->AddNode(type, index))
            return OutOfMemory();
        return TRUE;
    }

    BOOL SkipDigits()
    {
        size_t start = m_pos;
        while (m_pos < m_length && IsDigit(m_text[m_pos]))
            ++m_pos;
        return m_pos > start;
    }

    BOOL ParseNumber(DWORD* index)
    {
        // The spelling is checked against the JSON grammar and stored as it stands, not converted.
        // A leading 0 ends the integer part, so "012" reads as 0 and the 1 then fails in the
        // caller; "1.", "-" and "1e" fail here.
        size_t start = m_pos;
        if (m_text[m_pos] == '-')
            ++m_pos;
        if (AtEnd())
            return Fail("unexpected end of the file inside a number");
        if (m_text[m_pos] == '0')
            ++m_pos;
        else if (!SkipDigits())
            return Fail("invalid number: a digit must follow '-'");
        if (m_pos < m_length && m_text[m_pos] == '.')
        {
            ++m_pos;
            if (!SkipDigits())
                return Fail("invalid number: a digit must follow '.'");
        }
        if (m_pos < m_length && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E'))
        {
            ++m_pos;
            if (m_pos < m_length && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            if (!SkipDigits())
                return Fail("invalid number: the exponent has no digits");
        }
        // A node left without its text after an allocation failure does not matter, because Parse
        // empties the document on any failure.
        if (!m_doc->AddNode(JSON_NUMBER, index))
            return OutOfMemory();
        DWORD offset = m_doc->m_textLength;
        if (!m_doc->AddText(m_text + start, m_pos - start))
            return OutOfMemory();
        m_doc->m_nodes[*index].text = offset;
        m_doc->m_nodes[*index].textLength = static_cast<DWORD>(m_pos - start);
        return TRUE;
    }

    BOOL ParseHex4(unsigned long* value)
    {
        // Nothing is consumed until all four digits are valid, so an error points at the first of
        // them; a short input moves to the end instead.
        if (m_length - m_pos < 4)
        {
            m_pos = m_length;
            return Fail("unexpected end of the file inside a \\u escape");
        }
        unsigned long result = 0;
        for (int i = 0; i < 4; ++i)
        {
            int digit = HexDigitValue(m_text[m_pos + i]);
            if (digit < 0)
                return Fail("invalid \\u escape: four hexadecimal digits expected");
            result = (result << 4) | static_cast<unsigned long>(digit);
        }
        m_pos += 4;
        *value = result;
        return TRUE;
    }

    // After the backslash and the 'u'.
    BOOL ParseUnicodeEscape()
    {
        unsigned long codePoint = 0;
        if (!ParseHex4(&codePoint))
            return FALSE;
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
            return Fail("invalid \\u escape: a low surrogate without a high one before it");
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF)
        {
            if (m_length - m_pos < 2 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u')
                return Fail("invalid \\u escape: a high surrogate without a low one after it");
            m_pos += 2;
            unsigned long low = 0;
            if (!ParseHex4(&low))
                return FALSE;
            if (low < 0xDC00 || low > 0xDFFF)
                return Fail("invalid \\u escape: a high surrogate without a low one after it");
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        }
        char encoded[4];
        if (!m_doc->AddText(encoded, EncodeUtf8(codePoint, encoded)))
            return OutOfMemory();
        return TRUE;
    }

    BOOL ParseEscape()
    {
        ++m_pos;   // the backslash
        if (AtEnd())
            return Fail("unexpected end of the file inside a string");
        char c = m_text[m_pos++];
        char decoded;
        switch (c)
        {
        case '"': decoded = '"'; break;
        case '\\': decoded = '\\'; break;
        case '/': decoded = '/'; break;
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case 'u': return ParseUnicodeEscape();
        default:
            // Stepping back makes the error point at the letter after the backslash.
            --m_pos;
            return Fail("invalid escape in a string");
        }
        if (!m_doc->AddText(&decoded, 1))
            return OutOfMemory();
        return TRUE;
    }

    // At the opening quote; the decoded text is appended to the document's text block.
    BOOL ParseString(DWORD* offset, DWORD* length)
    {
        *offset = m_doc->m_textLength;
        ++m_pos;
        // A run of printable ASCII and checked UTF-8 sequences is appended whole once a quote,
        // backslash or control character ends it. The length is the growth of the text block since
        // the opening quote, so each escape counts as its decoded bytes.
        size_t runStart = m_pos;
        for (;;)
        {
            if (AtEnd())
                return Fail("unexpected end of the file inside a string");
            unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\')
            {
                ++m_pos;
                continue;
            }
            // Bytes of 0x80 and above pass only as a whole well-formed sequence, so stored string
            // text is valid UTF-8.
            if (c >= 0x80)
            {
                size_t sequence = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_text + m_pos),
                                                     m_length - m_pos);
                if (sequence == 0)
                    return Fail("invalid UTF-8 in a string");
                m_pos += sequence;
                continue;
            }
            if (!m_doc->AddText(m_text + runStart, m_pos - runStart))
                return OutOfMemory();
            if (c == '"')
            {
                ++m_pos;
                *length = m_doc->m_textLength - *offset;
                return TRUE;
            }
            // Only characters below 0x20 remain here, and JSON forbids them raw in strings.
            if (c != '\\')
                return Fail("a control character in a string (it must be escaped)");
            if (!ParseEscape())
                return FALSE;
            runStart = m_pos;
        }
    }

    // Member names are decoded like strings into the same text block; whitespace is allowed on
    // both sides of the colon.
    BOOL ParseMemberName(DWORD* offset, DWORD* length)
    {
        SkipSpace();
        if (AtEnd())
            return Fail("unexpected end of the file: a member name is missing");
        if (m_text[m_pos] != '"')
            return Fail("expected a member name in double quotes");
        if (!ParseString(offset, length))
            return FALSE;
        SkipSpace();
        if (AtEnd())
            return Fail("unexpected end of the file: ':' is missing");
        if (m_text[m_pos] != ':')
            return Fail("expected ':' after a member name");
        ++m_pos;
        return TRUE;
    }

    BOOL ParseContainer(DWORD* index, int depth, JsonType type)
    {
        const char close = type == JSON_OBJECT ? '}' : ']';
        if (!m_doc->AddNode(type, index))
            return OutOfMemory();
        ++m_pos;
        SkipSpace();
        // An empty container closes at once. After a comma a value is required, so a trailing
        // comma, as in "[1,]", fails in ParseValue.
        if (!AtEnd() && m_text[m_pos] == close)
        {
            ++m_pos;
            return TRUE;
        }
        DWORD last = CJsonDocument::NONE;
        for (;;)
        {
            DWORD key = 0;
            DWORD keyLength = 0;
            if (type == JSON_OBJECT && !ParseMemberName(&key, &keyLength))
                return FALSE;
            // The key is attached after the value, because ParseValue is what adds the child's
            // node; array elements get a key of length 0.
            DWORD child = 0;
            if (!ParseValue(&child, depth + 1))
                return FALSE;
            // Indexes, not pointers: the node block may have moved while the child was parsed.
            m_doc->m_nodes[child].key = key;
            m_doc->m_nodes[child].keyLength = keyLength;
            // last chains each child to the one before, keeping members in input order; duplicate
            // names are all kept.
            if (last == CJsonDocument::NONE)
                m_doc->m_nodes[*index].firstChild = child;
            else
                m_doc->m_nodes[last].nextSibling = child;
            last = child;
            SkipSpace();
            if (AtEnd())
                return Fail(type == JSON_OBJECT ? "unexpected end of the file: ',' or '}' is missing"
                                                : "unexpected end of the file: ',' or ']' is missing");
            char c = m_text[m_pos++];
            if (c == close)
                return TRUE;
            if (c != ',')
            {
                --m_pos;
                return Fail(type == JSON_OBJECT ? "expected ',' or '}'" : "expected ',' or ']'");
            }
        }
    }

    CJsonDocument* m_doc;
    const char* m_text;
    size_t m_length;
    size_t m_pos;
    const char* m_error;
    size_t m_errorAt;
};

CJsonDocument::CJsonDocument()
    : m_nodes(NULL), m_nodeCount(0), m_nodeCapacity(0), m_texts(NULL), m_textLength(0), m_textCapacity(0)
{
}

CJsonDocument::~CJsonDocument()
{
    Reset();
}

void CJsonDocument::Reset()
{
    if (m_nodes)
        HeapFree(GetProcessHeap(), 0, m_nodes);
    if (m_texts)
        HeapFree(GetProcessHeap(), 0, m_texts);
    m_nodes = NULL;
    m_texts = NULL;
    m_nodeCount = m_nodeCapacity = m_textLength = m_textCapacity = 0;
}

BOOL CJsonDocument::AddNode(JsonType type, DWORD* index)
{
    // The count stays below NONE, so no real node's index equals NONE and the links can use it as
    // their end mark.
    if (m_nodeCount >= NONE - 1)
        return FALSE;
    void* block = m_nodes;
    if (!Grow(&block, &m_nodeCapacity, m_nodeCount + 1, sizeof(Node)))
        return FALSE;
    m_nodes = static_cast<Node*>(block);
    Node& node = m_nodes[m_nodeCount];
    // Grow does not zero new memory, so every field is set here.
    node.type = type;
    node.text = node.textLength = node.key = node.keyLength = 0;
    node.firstChild = node.nextSibling = NONE;
    *index = m_nodeCount++;
    return TRUE;
}

BOOL CJsonDocument::AddText(const char* bytes, size_t length)
{
    if (length == 0)
        return TRUE;
    // Strings, names and numbers are never stored longer than their input spelling, so the text
    // block stays within the input's size, which Parse caps at MAX_INPUT.
    if (length > MAX_INPUT || m_textLength > MAX_INPUT)
        return FALSE;
    void* block = m_texts;
    if (!Grow(&block, &m_textCapacity, m_textLength + static_cast<DWORD>(length), 1))
        return FALSE;
    m_texts = static_cast<char*>(block);
    memcpy(m_texts + m_textLength, bytes, length);
    m_textLength += static_cast<DWORD>(length);
    return TRUE;
}

BOOL CJsonDocument::Parse(const char* bytes, size_t length, char* error, size_t errorSize)
{
    Reset();
    // The size in the message is MAX_INPUT in whole MiB, rounded down.
    if (length > MAX_INPUT)
    {
        FormatText(error, errorSize, "the file is larger than %d MiB", MAX_INPUT / (1024 * 1024));
        return FALSE;
    }
    CJsonParser parser(this, bytes, length);
    if (parser.ParseDocument())
        return TRUE;
    // The error is described from the parser's view of the input before the document is emptied,
    // so a failed parse leaves no nodes behind.
    parser.DescribeError(error, errorSize);
    Reset();
    return FALSE;
}

JsonType CJsonDocument::Type(DWORD node) const
{
    // An index out of range, NONE included, reads as null.
    return node < m_nodeCount ? static_cast<JsonType>(m_nodes[node].type) : JSON_NULL;
}

DWORD CJsonDocument::First(DWORD container) const
{
    if (container >= m_nodeCount)
        return NONE;
    return m_nodes[container].firstChild;
}

DWORD CJsonDocument::Next(DWORD node) const
{
    if (node >= m_nodeCount)
        return NONE;
    return m_nodes[node].nextSibling;
}

DWORD CJsonDocument::Member(DWORD object, const char* name) const
{
    if (Type(object) != JSON_OBJECT)
        return NONE;
    size_t nameLength = strlen(name);
    // A linear scan comparing bytes exactly, case included; with duplicate names the first in
    // input order wins. A name holding a NUL cannot be found, since its length comes from strlen.
    for (DWORD child = First(object); child != NONE; child = Next(child))
    {
        const Node& node = m_nodes[child];
        if (node.keyLength == nameLength && memcmp(m_texts + node.key, name, nameLength) == 0)
            return child;
    }
    return NONE;
}

const char* CJsonDocument::Key(DWORD node, size_t* length) const
{
    // The returned text is not NUL-terminated and lives in the text block, valid until the next
    // Parse or Reset. Before any text is stored the block is NULL, hence the empty string.
    if (node >= m_nodeCount || !m_texts)
    {
        *length = 0;
        return "";
    }
    *length = m_nodes[node].keyLength;
    return m_texts + m_nodes[node].key;
}

const char* CJsonDocument::Text(DWORD node, size_t* length) const
{
    // For a number this is its input spelling; containers and literals have length 0.
    if (node >= m_nodeCount || !m_texts)
    {
        *length = 0;
        return "";
    }
    *length = m_nodes[node].textLength;
    return m_texts + m_nodes[node].text;
}

BOOL CJsonDocument::TextEquals(DWORD node, const char* text) const
{
    // Only string nodes compare, so a number whose spelling matches text still gives FALSE.
    if (Type(node) != JSON_STRING)
        return FALSE;
    size_t length = 0;
    const char* own = Text(node, &length);
    return length == strlen(text) && memcmp(own, text, length) == 0;
}
