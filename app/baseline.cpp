/*
 * Loads an earlier JSON report as a baseline and matches the findings of a new run against it by a
 * text key. Load parses the file, checks the shape of every finding and counts the findings per
 * key in m_entries. Match then uses up those counts one at a time as the run's findings come in,
 * and WriteGone copies out the baseline findings whose counts were not used up. Keys are built the
 * same way on both sides: BeginKey writes the category, the kind and the flagged mark, then each
 * identifying field is added as a length-prefixed part. Load must succeed before Match or
 * WriteGone is called.
 */
#include "app/baseline.h"

#include <string.h>

#include "app/finding_layouts.h"
#include "base/handles.h"
#include "base/json_writer.h"
#include "base/system_error.h"
#include "base/textout.h"

namespace
{
BOOL IsAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return FALSE;
    }
    return TRUE;
}

// Each part is written as "+length:" followed by its bytes, so parts cannot run into each other:
// "ab" then "c" gives "+2:ab+1:c", while "a" then "bc" gives "+1:a+2:bc".
void AppendPart(std::string* key, const char* bytes, size_t length)
{
    char prefix[24];
    FormatText(prefix, sizeof(prefix), "+%lu:", static_cast<unsigned long>(length));
    key->append(prefix);
    key->append(bytes, length);
}

// Result files hold ANSI text, reports UTF-8: keys hold UTF-8.
void AppendAnsiPart(std::string* key, const char* text, size_t length)
{
    // Pure ASCII bytes are the same in ANSI and UTF-8. Text longer than 0x7FFFFFF bytes is also
    // kept as it is, which keeps the int casts and the `* 3` below within int range.
    if (IsAscii(text, length) || length > 0x7FFFFFF)
    {
        AppendPart(key, text, length);
        return;
    }
    int wideLength = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), NULL, 0);
    // A UTF-16 unit takes at most three UTF-8 bytes, so wideLength * 3 bytes is always enough;
    // both blocks get one extra unit of room.
    CHeapBlock wide(static_cast<SIZE_T>(wideLength) * sizeof(WCHAR) + sizeof(WCHAR));
    CHeapBlock utf8(static_cast<SIZE_T>(wideLength) * 3 + 1);
    int utf8Length = 0;
    if (wideLength > 0 && wide.Get() && utf8.Get() &&
        MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.As<WCHAR>(), wideLength) == wideLength)
        utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.As<WCHAR>(), wideLength, utf8.As<char>(), wideLength * 3,
                                         NULL, NULL);
    // If any step fails, the ANSI bytes go in unconverted, so a key is still built.
    if (utf8Length > 0)
        AppendPart(key, utf8.As<char>(), static_cast<size_t>(utf8Length));
    else
        AppendPart(key, text, length);
}

void BeginKey(std::string* key, const char* category, size_t categoryLength, int kind, BOOL flagged)
{
    key->clear();
    AppendPart(key, category, categoryLength);
    // The kind becomes one character, or '-' for NO_KIND, followed by 'F' or 'N': kind 2 and
    // flagged give "2F" after the category part. Only two of the three chars are appended.
    char state[3] = {static_cast<char>(kind == NO_KIND ? '-' : '0' + kind), flagged ? 'F' : 'N', 0};
    key->append(state, 2);
}

BOOL IsZeroText(const char* text, size_t length)
{
    return length == 1 && text[0] == '0';
}

BOOL IsOneText(const char* text, size_t length)
{
    return length == 1 && text[0] == '1';
}

// Writes a value of the document again, in the order it was read; leaveOut names one member of the
// outer object to leave out.
void CopyValue(const CJsonDocument& doc, DWORD node, CJsonWriter* writer, const char* leaveOut)
{
    size_t length = 0;
    switch (doc.Type(node))
    {
    case JSON_NULL: writer->Null(); break;
    case JSON_TRUE: writer->Boolean(TRUE); break;
    case JSON_FALSE: writer->Boolean(FALSE); break;
    case JSON_NUMBER:
    {
        const char* text = doc.Text(node, &length);
        writer->RawNumber(text, length);
        break;
    }
    case JSON_STRING:
    {
        const char* text = doc.Text(node, &length);
        writer->Utf8String(text, length);
        break;
    }
    case JSON_ARRAY:
        writer->BeginArray();
        for (DWORD child = doc.First(node); child != CJsonDocument::NONE; child = doc.Next(child))
            CopyValue(doc, child, writer, NULL);
        writer->EndArray();
        break;
    case JSON_OBJECT:
        writer->BeginObject();
        for (DWORD child = doc.First(node); child != CJsonDocument::NONE; child = doc.Next(child))
        {
            const char* name = doc.Key(child, &length);
            // Names are compared byte for byte. Only the outer call passes leaveOut and nested
            // calls pass NULL, so a nested member with the same name is kept.
            if (leaveOut && strlen(leaveOut) == length && memcmp(name, leaveOut, length) == 0)
                continue;
            // Member names are written as they were read; they may hold any text.
            std::string copy(name, length);
            writer->Name(copy.c_str());
            CopyValue(doc, child, writer, NULL);
        }
        writer->EndObject();
        break;
    }
}
}

void FindingIdentity(const FindingLine& line, std::string* key)
{
    const char* category = line.category->category;
    BeginKey(key, category, strlen(category), line.kind, line.flagged);
    const char* names[MAX_FINDING_FIELDS];
    BOOL identifying[MAX_FINDING_FIELDS];
    // The first field and whether the verdict is exactly "0" pick which form of the category's
    // layout applies; a line without fields uses an empty selector.
    int count = FindingFieldNames(line.category, line.kind, line.fieldCount > 0 ? line.fields[0] : "",
                                  line.fieldCount > 0 ? line.fieldLengths[0] : 0,
                                  IsZeroText(line.verdict, line.verdictLength), names, identifying);
    for (int i = 0; i < count; ++i)
    {
        if (!identifying[i])
            continue;
        // An identifying name beyond the line's own fields adds "-", the same mark KeyOf adds for
        // a member missing from the report, so keys from both sides agree.
        if (i < line.fieldCount)
            AppendAnsiPart(key, line.fields[i], line.fieldLengths[i]);
        else
            key->append("-");
    }
}

void CBaseline::KeyOf(DWORD finding, std::string* key) const
{
    size_t categoryLength = 0;
    const char* category = m_doc.Text(m_doc.Member(finding, "category"), &categoryLength);
    const CategoryLayout* layout = FindCategoryLayout(category, categoryLength);
    size_t verdictLength = 0;
    const char* verdict = m_doc.Text(m_doc.Member(finding, "verdict"), &verdictLength);
    int kind = NO_KIND;
    DWORD kindNode = m_doc.Member(finding, "kind");
    if (m_doc.Type(kindNode) == JSON_NUMBER)
    {
        size_t kindLength = 0;
        // CheckFinding has already required a numeric kind to be one character long, and a
        // one-character JSON number is a digit.
        kind = m_doc.Text(kindNode, &kindLength)[0] - '0';
    }
    // With a known layout, the layout decides whether the verdict is flagged; without one, any
    // verdict other than "0" counts as flagged.
    BOOL flagged = layout ? IsFlaggedVerdict(layout, verdict, verdictLength) : !IsZeroText(verdict, verdictLength);
    BeginKey(key, category, categoryLength, kind, flagged);
    if (!layout)
        return;   // a category this program does not write: nothing of the run can match it

    DWORD fields = m_doc.Member(finding, "fields");
    const char* names[MAX_FINDING_FIELDS];
    BOOL identifying[MAX_FINDING_FIELDS];
    BOOL verdictIsZero = IsZeroText(verdict, verdictLength);
    // Where the first field picks the form of a line (the auto-run location), every form of the
    // category names that field alike: the form for an unknown first field says which it is.
    size_t selectorLength = 0;
    const char* selector = "";
    // The first call, with an empty selector, only learns the name of the first field. The second
    // call uses that field's value to pick the form.
    if (FindingFieldNames(layout, kind, "", 0, verdictIsZero, names, identifying) > 0)
        selector = m_doc.Text(m_doc.Member(fields, names[0]), &selectorLength);
    int count = FindingFieldNames(layout, kind, selector, selectorLength, verdictIsZero, names, identifying);
    for (int i = 0; i < count; ++i)
    {
        if (!identifying[i])
            continue;
        DWORD value = m_doc.Member(fields, names[i]);
        if (value == CJsonDocument::NONE)
        {
            key->append("-");
            continue;
        }
        size_t length = 0;
        const char* text = m_doc.Text(value, &length);
        AppendPart(key, text, length);
    }
}

BOOL CBaseline::CheckFinding(DWORD finding, long index, char* error, size_t errorSize) const
{
    const char* problem = NULL;
    DWORD verdict = m_doc.Member(finding, "verdict");
    DWORD kind = m_doc.Member(finding, "kind");
    DWORD fields = m_doc.Member(finding, "fields");
    size_t kindLength = 0;
    // The checks run in order and only the first that fails is reported.
    if (m_doc.Type(finding) != JSON_OBJECT)
        problem = "it is not an object";
    else if (m_doc.Type(m_doc.Member(finding, "category")) != JSON_STRING)
        problem = "\"category\" is missing or not a string";
    else if (m_doc.Type(verdict) != JSON_NUMBER && m_doc.Type(verdict) != JSON_STRING)
        problem = "\"verdict\" is missing or neither a number nor a string";
    else if (kind != CJsonDocument::NONE && m_doc.Type(kind) != JSON_NULL &&
             (m_doc.Type(kind) != JSON_NUMBER || (m_doc.Text(kind, &kindLength), kindLength != 1)))
        problem = "\"kind\" is not a digit";
    else if (m_doc.Type(fields) != JSON_OBJECT)
        problem = "\"fields\" is missing or not an object";
    else
    {
        // Every member of "fields" is visited; when several are not strings, the message is the
        // same.
        for (DWORD field = m_doc.First(fields); field != CJsonDocument::NONE; field = m_doc.Next(field))
        {
            if (m_doc.Type(field) != JSON_STRING)
                problem = "a member of \"fields\" is not a string";
        }
    }
    if (!problem)
        return TRUE;
    FormatText(error, errorSize, "finding %ld of \"findings\": %s", index, problem);
    return FALSE;
}

BOOL CBaseline::Load(const char* path, char* error, size_t errorSize)
{
    CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
    {
        char reason[256];
        DescribeSystemError(GetLastError(), reason, sizeof(reason));
        FormatText(error, errorSize, "it cannot be opened (%s)", reason);
        return FALSE;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    // INVALID_FILE_SIZE is also a valid low word, so GetLastError tells a real failure apart. A
    // nonzero high word or a size over MAX_INPUT gets the same size message.
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || size > CJsonDocument::MAX_INPUT)
    {
        FormatText(error, errorSize, "it is larger than %d MiB", CJsonDocument::MAX_INPUT / (1024 * 1024));
        return FALSE;
    }
    CHeapBlock bytes(size + 1);
    if (!bytes.Get())
    {
        CopyText(error, errorSize, "there is not enough memory to read it");
        return FALSE;
    }
    DWORD total = 0;
    // ReadFile may return fewer bytes than asked for, so the loop repeats. It stops on failure or
    // on a zero read, which the check after it reports.
    while (total < size)
    {
        DWORD got = 0;
        if (!ReadFile(file, bytes.As<char>() + total, size - total, &got, NULL) || got == 0)
            break;
        total += got;
    }
    if (total != size)
    {
        CopyText(error, errorSize, "it could not be read to its end");
        return FALSE;
    }

    char parseError[CJsonDocument::ERROR_TEXT_SIZE];
    if (!m_doc.Parse(bytes.As<char>(), size, parseError, sizeof(parseError)))
    {
        FormatText(error, errorSize, "it is not valid JSON: %s", parseError);
        return FALSE;
    }
    DWORD root = m_doc.Root();
    if (m_doc.Type(root) != JSON_OBJECT)
    {
        CopyText(error, errorSize, "it is not a Sentrova report (its JSON value is not an object)");
        return FALSE;
    }
    DWORD format = m_doc.Member(root, "format");
    size_t formatLength = 0;
    const char* formatText = m_doc.Text(format, &formatLength);
    // A report without "format" is accepted; if the member is present, it must be the number whose
    // text is exactly "1".
    if (format != CJsonDocument::NONE && (m_doc.Type(format) != JSON_NUMBER || !IsOneText(formatText, formatLength)))
    {
        CopyText(error, errorSize, "it is a report of a format this version does not know (\"format\" is not 1)");
        return FALSE;
    }
    m_findings = m_doc.Member(root, "findings");
    if (m_doc.Type(m_findings) != JSON_ARRAY)
    {
        CopyText(error, errorSize, "it is not a Sentrova report (no \"findings\" list)");
        return FALSE;
    }
    DWORD scanTime = m_doc.Member(root, "scanTime");
    // Only a string scanTime is kept; otherwise ScanTime returns NULL.
    m_scanTime = m_doc.Type(scanTime) == JSON_STRING ? scanTime : CJsonDocument::NONE;

    long index = 0;
    std::string key;
    for (DWORD finding = m_doc.First(m_findings); finding != CJsonDocument::NONE; finding = m_doc.Next(finding))
    {
        // Findings are numbered from 1 in messages, so the first bad one reads "finding 1".
        if (!CheckFinding(finding, ++index, error, errorSize))
            return FALSE;
        KeyOf(finding, &key);
        // operator[] value-initializes a new Entry, so count and matched both start at 0 before
        // the increment.
        Entry& entry = m_entries[key];
        ++entry.count;
    }
    return TRUE;
}

BOOL CBaseline::Match(const std::string& key)
{
    std::unordered_map<std::string, Entry>::iterator found = m_entries.find(key);
    // A key with count 2 matches the first two calls and fails the third, so a third copy in the
    // run counts as new.
    if (found == m_entries.end() || found->second.matched >= found->second.count)
        return FALSE;
    ++found->second.matched;
    return TRUE;
}

long CBaseline::WriteGone(CJsonWriter* writer) const
{
    // The first `matched` findings of a key in the baseline's order count as matched.
    std::unordered_map<std::string, long> seen;
    std::string key;
    long gone = 0;
    for (DWORD finding = m_doc.First(m_findings); finding != CJsonDocument::NONE; finding = m_doc.Next(finding))
    {
        KeyOf(finding, &key);
        // With count 3 and matched 1 for a key, the first finding with that key is skipped and the
        // second and third are written.
        long before = seen[key]++;
        std::unordered_map<std::string, Entry>::const_iterator entry = m_entries.find(key);
        if (entry != m_entries.end() && before < entry->second.matched)
            continue;
        // Each finding is copied as it was read, minus its own top-level "status" member.
        CopyValue(m_doc, finding, writer, "status");
        ++gone;
    }
    return gone;
}

const char* CBaseline::ScanTime(size_t* length) const
{
    if (m_scanTime == CJsonDocument::NONE)
        return NULL;
    return m_doc.Text(m_scanTime, length);
}
