#pragma once
// The baseline of an unattended scan: the "overall.json" of an earlier run (a clean machine's,
// kept by the administrator). Each finding of the new run is matched against it by its category,
// kind, flagged state and identifying fields (app/finding_layouts.cpp), never by its position in
// the list or its wording; each finding of the baseline matches at most one finding of the run,
// so a second copy of something (two processes of one program) is new.

#include <windows.h>
#include <stddef.h>

#include <string>
#include <unordered_map>

#include "base/json_reader.h"

struct FindingLine;
class CJsonWriter;

// The key two findings share when they are the same finding. Built from a result-file line
// (ANSI text, converted) or from a report's finding (UTF-8), so both compare alike.
void FindingIdentity(const FindingLine& line, std::string* key);

class CBaseline
{
public:
    CBaseline() : m_findings(CJsonDocument::NONE), m_scanTime(CJsonDocument::NONE) {}

    // Reads and checks the report. FALSE with the reason in error ("...: line 3, column 9: ...")
    // when the file cannot be read, is not JSON, breaks a limit or is not a Sentrova report.
    BOOL Load(const char* path, char* error, size_t errorSize);

    // TRUE when the baseline holds a finding with this key that no earlier call took.
    BOOL Match(const std::string& key);

    // Writes, as array elements, the findings of the baseline that no finding of the run matched,
    // as the baseline had them (without their own "status"). Returns how many.
    long WriteGone(CJsonWriter* writer) const;

    // The baseline's scan time as it wrote it (UTF-8), or NULL.
    const char* ScanTime(size_t* length) const;

private:
    struct Entry
    {
        long count;
        long matched;
    };

    BOOL CheckFinding(DWORD finding, long index, char* error, size_t errorSize) const;
    void KeyOf(DWORD finding, std::string* key) const;

    CJsonDocument m_doc;
    DWORD m_findings;
    DWORD m_scanTime;
    std::unordered_map<std::string, Entry> m_entries;
};
