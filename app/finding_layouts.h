#pragma once
// The layouts of the result files in one table: what each line of a category's result file holds,
// for the unattended scan's report ("overall.json") and its comparison with an earlier report.
//
// A line is "LEAD=FIELD=FIELD..." (fields joined by "=", the last one taking the rest of the line,
// "=" signs included, as the pages read them). The lead is the verdict ("0" not flagged), in some
// categories followed by one more digit, the kind. Which fields follow depends on the category,
// and in some on the kind, on the first field (the auto-run location tag) or on whether the line is
// flagged (a flagged line carries the reference component's text as well).

#include <windows.h>
#include <stddef.h>

#include "app/globals.h"

enum LeadForm
{
    LEAD_VERDICT,       // "1=...": the whole lead is the verdict
    LEAD_VERDICT_KIND   // "10=...": the verdict, then one digit, the kind; a one-character lead has no kind
};

enum
{
    MAX_FINDING_FIELDS = 8,
    NO_KIND = -1
};

struct CategoryLayout
{
    const char* category;        // the result file's name without ".tmp"
    const char* file;
    LeadForm lead;
    BOOL everyLineFlagged;       // every line is a finding the scanner counts, whatever its lead says
};

// The sixteen result files, in the order the run writes them.
extern const CategoryLayout g_categoryLayouts[CATEGORY_COUNT];

// NULL when no category has this name.
const CategoryLayout* FindCategoryLayout(const char* category, size_t length);

// One line of a result file, split by its layout. Pointers point into the line.
struct FindingLine
{
    const CategoryLayout* category;
    const char* verdict;       // the lead without its kind digit
    size_t verdictLength;
    int kind;                  // the kind digit, or NO_KIND
    BOOL flagged;
    int fieldCount;            // the fields the line holds (a short line holds fewer than its layout)
    const char* fieldNames[MAX_FINDING_FIELDS];
    BOOL identifying[MAX_FINDING_FIELDS];
    const char* fields[MAX_FINDING_FIELDS];
    size_t fieldLengths[MAX_FINDING_FIELDS];
};

// Splits a line (without its line end) of category's result file.
void ParseFindingLine(const CategoryLayout* category, const char* line, size_t length, FindingLine* out);

// Whether a verdict text means "flagged" in category (any verdict but "0", or every line).
BOOL IsFlaggedVerdict(const CategoryLayout* category, const char* verdict, size_t length);

// The field names of a category's line with this kind, first field and verdict: what
// ParseFindingLine would use. For reading a finding back from a report. Returns the count.
int FindingFieldNames(const CategoryLayout* category, int kind, const char* firstField, size_t firstFieldLength,
                      BOOL verdictIsZero, const char** names, BOOL* identifying);
