/*
 * Splits result-file lines by table lookup. g_categoryLayouts gives each category's lead form.
 * kLineLayouts lists the field names for each form of line, with a category's rows together and
 * tried in order, so a row with a selector or verdict test has to stand before that category's
 * NULL catch-all. ParseFindingLine cuts the lead at the first "=", takes the kind digit where the
 * category has one, picks the row through FindingFieldNames and cuts the rest into that many
 * fields.
 */
#include "app/finding_layouts.h"

#include <string.h>

// FirstRowOf finds a category by its position in this array, so the pointers handed to it must
// point into it.
const CategoryLayout g_categoryLayouts[CATEGORY_COUNT] = {
    {"process", "process.tmp", LEAD_VERDICT, FALSE},
    {"service", "service.tmp", LEAD_VERDICT, FALSE},
    {"socket", "socket.tmp", LEAD_VERDICT, FALSE},
    {"sharedresource", "sharedresource.tmp", LEAD_VERDICT, FALSE},
    {"lsp", "lsp.tmp", LEAD_VERDICT_KIND, FALSE},   // the kind is the protocol chain length
    {"autorun", "autorun.tmp", LEAD_VERDICT, FALSE},
    // Its lead is always "0", yet every line is a restriction the scanner counts.
    {"ierestriction", "ierestriction.tmp", LEAD_VERDICT, TRUE},
    {"iepage", "iepage.tmp", LEAD_VERDICT, FALSE},
    {"ieurlprefix", "ieurlprefix.tmp", LEAD_VERDICT_KIND, FALSE},
    {"ieurlsearchhook", "ieurlsearchhook.tmp", LEAD_VERDICT_KIND, FALSE},
    {"iebhotoolbar", "iebhotoolbar.tmp", LEAD_VERDICT_KIND, FALSE},
    {"ietoolbarbutton", "ietoolbarbutton.tmp", LEAD_VERDICT_KIND, FALSE},
    {"activex", "activex.tmp", LEAD_VERDICT_KIND, FALSE},
    {"hosts", "hosts.tmp", LEAD_VERDICT, FALSE},
    {"keylogger", "keylogger.tmp", LEAD_VERDICT, FALSE},
    {"fa", "fa.tmp", LEAD_VERDICT, FALSE},
};

namespace
{
// Which verdicts a row accepts: any, only "0", or any other.
enum VerdictMatch
{
    ANY_VERDICT,
    ZERO_VERDICT,
    NONZERO_VERDICT
};

// One form of line. `select` picks the lines it reads: NULL every line of the category that no
// row before it took; otherwise blank-separated values of the kind digit (categories whose lead
// has one) or of the first field. A field name starting with "*" identifies the finding: two
// findings of a category with the same kind, flagged state and identifying fields are the same
// finding (a process is the same process under another id; a Run value whose command changed is
// another finding).
struct LineLayout
{
    const char* category;
    const char* select;
    VerdictMatch verdicts;
    // Unused trailing entries are NULL, which ends CopyFieldNames' walk; a row whose first entry
    // is NULL has no fields.
    const char* fields[MAX_FINDING_FIELDS];
};

// ListHolds matches whole words only, so a first field "CU" matches none of these tags.
const char kRunTags[] = "CUR CURO CURS LMR LMRO LMRS CUPER LMPER";

// Example: an autorun line with verdict "1" and first field "LMSTS" skips the Run and LMSSOD rows
// (not in their lists) and the ZERO_VERDICT LMSTS row. It takes the NONZERO_VERDICT LMSTS row,
// which has five fields.
const LineLayout kLineLayouts[] = {
    {"process", NULL, ZERO_VERDICT, {"pid", "*name"}},
    {"process", NULL, NONZERO_VERDICT, {"pid", "*name", "threat"}},
    {"service", NULL, ANY_VERDICT, {"*name", "displayName", "*binaryPath", "startType", "text"}},
    {"socket", NULL, ANY_VERDICT, {"pid", "*protocol", "*localAddress", "*localPort", "*process", "listening"}},
    {"sharedresource", NULL, ANY_VERDICT, {"*name", "*path", "comment", "type", "connections"}},
    {"lsp", NULL, ANY_VERDICT, {"name", "*providerId", "protocol", "addressFamily", "socketType", "*dllPath", "text"}},
    {"autorun", kRunTags, ZERO_VERDICT, {"*location", "*valueName", "*command"}},
    {"autorun", kRunTags, NONZERO_VERDICT, {"*location", "*valueName", "*command", "description"}},
    {"autorun", "LMSSOD", ZERO_VERDICT, {"*location", "*valueName", "*classId", "*dllPath"}},
    {"autorun", "LMSSOD", NONZERO_VERDICT, {"*location", "*valueName", "*classId", "*dllPath", "description"}},
    {"autorun", "LMSTS", ZERO_VERDICT, {"*location", "*classId", "*data", "*dllPath"}},
    {"autorun", "LMSTS", NONZERO_VERDICT, {"*location", "*classId", "*data", "*dllPath", "description"}},
    {"autorun", "STARTUP", ANY_VERDICT, {"*location", "*folder", "*file"}},
    {"autorun", "WIN.INI SYSTEM.INI", ANY_VERDICT, {"*location", "*line"}},
    {"autorun", NULL, ANY_VERDICT, {"*location", "*text"}},
    {"ierestriction", NULL, ANY_VERDICT, {"*valueName"}},
    {"iepage", NULL, ANY_VERDICT, {"*root", "*key", "*valueName", "*url"}},
    {"ieurlprefix", "0", ANY_VERDICT, {"*prefix"}},
    {"ieurlprefix", "1", ANY_VERDICT, {"*valueName", "*prefix"}},
    {"ieurlprefix", "2 3", ANY_VERDICT, {"*path"}},
    {"ieurlprefix", NULL, ANY_VERDICT, {"*text"}},
    {"ieurlsearchhook", "1", ANY_VERDICT, {NULL}},   // "11": the default hook is missing
    {"ieurlsearchhook", NULL, ANY_VERDICT, {"*classId", "*dllPath"}},
    {"iebhotoolbar", "0 1", ANY_VERDICT, {"*classId", "*dllPath"}},
    {"iebhotoolbar", NULL, ANY_VERDICT, {"*text"}},
    {"ietoolbarbutton", "0", ANY_VERDICT, {"*name", "*buttonText", "*command"}},
    {"ietoolbarbutton", "1", ANY_VERDICT, {"*name", "*url"}},
    {"ietoolbarbutton", NULL, ANY_VERDICT, {"*text"}},
    {"activex", "0 1", ANY_VERDICT, {"*classId", "*serverPath", "*file", "description"}},
    {"activex", NULL, ANY_VERDICT, {"*text"}},
    {"hosts", NULL, ANY_VERDICT, {"*address", "*host"}},
    {"keylogger", NULL, ANY_VERDICT, {"*path", "version", "size"}},
    {"fa", NULL, ANY_VERDICT, {"*fileType", "*command"}},
};

// Only the one-character lead "0" is zero; "00" or an empty verdict counts as non-zero.
BOOL IsZeroVerdict(const char* verdict, size_t length)
{
    return length == 1 && verdict[0] == '0';
}

// TRUE when the blank-separated list holds the word.
BOOL ListHolds(const char* list, const char* word, size_t length)
{
    // An empty word matches nothing, so a line without a kind digit (NO_KIND, length 0) in a
    // category that has one falls through to that category's NULL row.
    if (length == 0)
        return FALSE;
    for (const char* p = list; *p;)
    {
        const char* end = strchr(p, ' ');
        size_t itemLength = end ? static_cast<size_t>(end - p) : strlen(p);
        if (itemLength == length && memcmp(p, word, length) == 0)
            return TRUE;
        if (!end)
            break;
        p = end + 1;
    }
    return FALSE;
}

const size_t kLineLayoutCount = sizeof(kLineLayouts) / sizeof(kLineLayouts[0]);

// Where a category's rows begin in kLineLayouts (they stand together): found once, so that a
// result file of 200,000 lines does not compare category names for every line.
size_t FirstRowOf(const CategoryLayout* category)
{
    static size_t firstRows[CATEGORY_COUNT];
    static BOOL found = FALSE;
    if (!found)
    {
        for (int c = 0; c < CATEGORY_COUNT; ++c)
        {
            // kLineLayoutCount marks a category with no rows; the inner loop stops at the first
            // match.
            firstRows[c] = kLineLayoutCount;
            for (size_t i = 0; i < kLineLayoutCount && firstRows[c] == kLineLayoutCount; ++i)
            {
                if (strcmp(kLineLayouts[i].category, g_categoryLayouts[c].category) == 0)
                    firstRows[c] = i;
            }
        }
        found = TRUE;
    }
    ptrdiff_t index = category - g_categoryLayouts;
    // A pointer outside g_categoryLayouts gets kLineLayoutCount, so SelectLineLayout finds no row.
    return index >= 0 && index < CATEGORY_COUNT ? firstRows[index] : kLineLayoutCount;
}

const LineLayout* SelectLineLayout(const CategoryLayout* category, const char* selector, size_t selectorLength,
                                   BOOL verdictIsZero)
{
    for (size_t i = FirstRowOf(category); i < kLineLayoutCount; ++i)
    {
        const LineLayout& row = kLineLayouts[i];
        // The first row of another category ends the search, because a category's rows stand
        // together.
        if (strcmp(row.category, category->category) != 0)
            break;
        if (row.verdicts == ZERO_VERDICT && !verdictIsZero)
            continue;
        if (row.verdicts == NONZERO_VERDICT && verdictIsZero)
            continue;
        if (row.select && !ListHolds(row.select, selector, selectorLength))
            continue;
        // The first row that passes every test wins; NULL when none does, which leaves zero field
        // names.
        return &row;
    }
    return NULL;
}

int CopyFieldNames(const LineLayout* row, const char** names, BOOL* identifying)
{
    int count = 0;
    // A NULL row gives a count of 0; each name is copied without its leading "*", which sets the
    // matching identifying flag.
    for (; row && count < MAX_FINDING_FIELDS && row->fields[count]; ++count)
    {
        const char* name = row->fields[count];
        identifying[count] = name[0] == '*';
        names[count] = identifying[count] ? name + 1 : name;
    }
    return count;
}
}

const CategoryLayout* FindCategoryLayout(const char* category, size_t length)
{
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        // Lengths are compared first, so a name that is only a prefix of another ("ie" of
        // "iepage") does not match.
        if (strlen(g_categoryLayouts[i].category) == length && memcmp(g_categoryLayouts[i].category, category, length) == 0)
            return &g_categoryLayouts[i];
    }
    return NULL;
}

BOOL IsFlaggedVerdict(const CategoryLayout* category, const char* verdict, size_t length)
{
    // Example: an ierestriction line "0=..." is flagged through everyLineFlagged, while a process
    // line "0=..." is not.
    return category->everyLineFlagged || !IsZeroVerdict(verdict, length);
}

int FindingFieldNames(const CategoryLayout* category, int kind, const char* firstField, size_t firstFieldLength,
                      BOOL verdictIsZero, const char** names, BOOL* identifying)
{
    // With NO_KIND the length passed is 0, so the character built from -1 is never compared.
    char kindText[2] = {static_cast<char>('0' + kind), 0};
    const LineLayout* row = category->lead == LEAD_VERDICT_KIND
                                ? SelectLineLayout(category, kindText, kind == NO_KIND ? 0 : 1, verdictIsZero)
                                : SelectLineLayout(category, firstField, firstFieldLength, verdictIsZero);
    return CopyFieldNames(row, names, identifying);
}

void ParseFindingLine(const CategoryLayout* category, const char* line, size_t length, FindingLine* out)
{
    memset(out, 0, sizeof(*out));
    out->category = category;
    out->kind = NO_KIND;
    const char* end = line + length;
    // The lead runs to the first "=", or over the whole line when there is none.
    const char* leadEnd = static_cast<const char*>(memchr(line, '=', length));
    if (!leadEnd)
        leadEnd = end;
    out->verdict = line;
    out->verdictLength = static_cast<size_t>(leadEnd - line);
    // A lead of two or more characters that ends in a digit gives up that digit as the kind.
    // Example: lsp lead "13" gives verdict "1" and kind 3, while lead "1" keeps NO_KIND.
    if (category->lead == LEAD_VERDICT_KIND && out->verdictLength >= 2 && leadEnd[-1] >= '0' && leadEnd[-1] <= '9')
    {
        out->kind = leadEnd[-1] - '0';
        --out->verdictLength;
    }
    out->flagged = IsFlaggedVerdict(category, out->verdict, out->verdictLength);

    // When the line has no "=", rest is empty; a row is still chosen, but hasFields then drops
    // every field.
    const char* rest = leadEnd < end ? leadEnd + 1 : end;
    BOOL hasFields = leadEnd < end;
    // The first field, up to the next "=", selects the row in categories whose lead has no kind.
    const char* firstEnd = static_cast<const char*>(memchr(rest, '=', static_cast<size_t>(end - rest)));
    size_t firstLength = static_cast<size_t>((firstEnd ? firstEnd : end) - rest);
    // The zero test uses the verdict without its kind digit, so the lead "00" counts as verdict
    // "0".
    int count = FindingFieldNames(category, out->kind, rest, firstLength,
                                  IsZeroVerdict(out->verdict, out->verdictLength), out->fieldNames, out->identifying);
    if (!hasFields)
        count = 0;

    // Each field runs to the next "=", the last one to the end of the line.
    const char* p = rest;
    for (int i = 0; i < count; ++i)
    {
        // Only the last expected field skips the search and takes the rest of the line. A line
        // with fewer "=" stops early, leaving fieldCount short. Example: three names and "a=b"
        // give "a" and "b", with fieldCount 2.
        const char* fieldEnd = i + 1 < count ? static_cast<const char*>(memchr(p, '=', static_cast<size_t>(end - p))) : NULL;
        if (!fieldEnd)
            fieldEnd = end;
        out->fields[i] = p;
        out->fieldLengths[i] = static_cast<size_t>(fieldEnd - p);
        out->fieldCount = i + 1;
        if (fieldEnd == end)
            break;
        p = fieldEnd + 1;
    }
}
