/*
 * Writes overall.json as one object through CJsonWriter. It starts with a header (versions, scan
 * time, system, baseline, notes). Next, every non-empty line of each category's result file
 * becomes a finding, followed by what the baseline reports as gone, then the counts and the exit
 * code. One heap buffer of LINE_LIMIT + 1 bytes serves all categories for reading lines.
 * ReportCounts is filled while the findings are written, which is why counts and exitCode come
 * after them in the file. With a baseline, each finding's identity is matched against it and
 * counted as new or known.
 */
#include "app/unattended_report.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "app/baseline.h"
#include "app/finding_layouts.h"
#include "app/overall_log.h"
#include "base/handles.h"
#include "base/json_writer.h"
#include "base/lineio.h"
#include "base/textout.h"

namespace
{
enum
{
    REPORT_FORMAT = 1,
    LINE_LIMIT = 64 * 1024,
    TIME_TEXT_SIZE = 32,
    OS_NAME_SIZE = 10
};

// Tells whether a verdict can be written as a bare JSON number: an optional minus, then digits, at
// most 18 characters in all, with no leading zero. "3", "-1" and "-0" pass; "007", "-" and "" do
// not.
BOOL IsInteger(const char* text, size_t length)
{
    size_t start = length > 0 && text[0] == '-' ? 1 : 0;
    if (start == length || length > 18)
        return FALSE;
    for (size_t i = start; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return FALSE;
    }
    // No leading zeros: JSON numbers have none.
    return !(length - start > 1 && text[start] == '0');
}

void WriteOperatingSystem(CJsonWriter* json)
{
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    // If this call fails, the memset leaves zeros and the version is written as "0.0.0".
    GetVersionExA(&version);
    char name[OS_NAME_SIZE];
    memset(name, 0, sizeof(name));
    GetLogOsName(name, sizeof(name));
    char number[48];
    FormatText(number, sizeof(number), "%lu.%lu.%lu", version.dwMajorVersion, version.dwMinorVersion,
               version.dwBuildNumber & 0xFFFF);
    json->BeginObject();
    json->Name("name");
    json->AnsiString(name);
    json->Name("platform");
    // Any platform other than NT is written as "9x".
    json->AnsiString(version.dwPlatformId == VER_PLATFORM_WIN32_NT ? "NT" : "9x");
    json->Name("version");
    json->AnsiString(number);
    json->Name("servicePack");
    json->AnsiString(version.szCSDVersion);
    json->EndObject();
}

void WriteHeader(CJsonWriter* json, const ReportHeader& header, CBaseline* baseline)
{
    char time[TIME_TEXT_SIZE];
    // Local time with no zone and zero-padded fields, e.g. 2004-05-06T07:08:09.
    FormatText(time, sizeof(time), "%04d-%02d-%02dT%02d:%02d:%02d", header.scanTime.wYear, header.scanTime.wMonth,
               header.scanTime.wDay, header.scanTime.wHour, header.scanTime.wMinute, header.scanTime.wSecond);
    json->Name("format");
    json->Integer(REPORT_FORMAT);
    json->Name("program");
    json->AnsiString("Sentrova");
    json->Name("programVersion");
    json->AnsiString(header.programVersion);
    json->Name("referenceVersion");
    json->AnsiString(header.referenceVersion);
    json->Name("scanTime");
    json->AnsiString(time);
    json->Name("operatingSystem");
    WriteOperatingSystem(json);
    json->Name("folder");
    json->AnsiString(header.folder);
    json->Name("log");
    json->AnsiString(kOverallLogName);
    json->Name("baseline");
    if (!baseline)
        json->Null();
    else
    {
        json->BeginObject();
        json->Name("file");
        json->AnsiString(header.baselinePath);
        json->Name("scanTime");
        size_t length = 0;
        // The baseline's own scan time comes as UTF-8 text with a length; it is written as null
        // when the baseline has none.
        const char* baselineTime = baseline->ScanTime(&length);
        if (baselineTime)
            json->Utf8String(baselineTime, length);
        else
            json->Null();
        json->EndObject();
    }
    json->Name("notes");
    json->BeginArray();
    // notes may be NULL; the array is then written empty.
    for (int i = 0; header.notes && i < header.notes->count; ++i)
        json->AnsiString(header.notes->texts[i]);
    json->EndArray();
}

void WriteFinding(CJsonWriter* json, const FindingLine& line, CBaseline* baseline, std::string* key,
                  ReportCounts* counts)
{
    json->BeginObject();
    json->Name("category");
    json->AnsiString(line.category->category);
    json->Name("verdict");
    // A verdict of "3" becomes the number 3, while "05" or "yes" stays a string.
    if (IsInteger(line.verdict, line.verdictLength))
        json->RawNumber(line.verdict, line.verdictLength);
    else
        json->AnsiString(line.verdict, line.verdictLength);
    if (line.kind != NO_KIND)
    {
        json->Name("kind");
        json->Integer(line.kind);
    }
    json->Name("flagged");
    json->Boolean(line.flagged);
    if (baseline)
    {
        // key is the caller's string, filled again for each finding and used only for the match.
        FindingIdentity(line, key);
        BOOL known = baseline->Match(*key);
        json->Name("status");
        json->AnsiString(known ? "known" : "new");
        if (known)
            ++counts->known;
        else
            ++counts->newFindings;
    }
    json->Name("fields");
    json->BeginObject();
    for (int i = 0; i < line.fieldCount; ++i)
    {
        json->Name(line.fieldNames[i]);
        json->AnsiString(line.fields[i], line.fieldLengths[i]);
    }
    json->EndObject();
    json->EndObject();

    // Every finding is counted, flagged or not; the flagged ones are counted a second time in
    // flagged.
    ++counts->findings;
    if (line.flagged)
        ++counts->flagged;
}

// Every line of one result file, in its order; empty lines (the INI lines of the auto-run file
// bring their own line end) are no findings. A file that does not exist holds none.
void WriteCategory(CJsonWriter* json, const CategoryLayout& category, CBaseline* baseline, char* buffer,
                   ReportCounts* counts)
{
    // FILE_SHARE_WRITE lets a result file that another handle still holds open for writing be
    // read.
    CHandle file(CreateFileA(category.file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
        return;
    CLineReader reader(file);
    std::string key;
    int length = 0;
    while (reader.Next(buffer, LINE_LIMIT, &length))
    {
        size_t size = static_cast<size_t>(length);
        // The CR of a CRLF line is dropped before the empty test, so a line that is only CRLF is
        // skipped.
        if (size > 0 && buffer[size - 1] == '\r')
            --size;
        if (size == 0)
            continue;
        FindingLine line;
        ParseFindingLine(&category, buffer, size, &line);
        WriteFinding(json, line, baseline, &key, counts);
    }
}

// new, known and gone are written only with a baseline, since without one they stay zero.
void WriteCounts(CJsonWriter* json, const ReportCounts& counts, BOOL withBaseline)
{
    json->BeginObject();
    json->Name("findings");
    json->Integer(counts.findings);
    json->Name("flagged");
    json->Integer(counts.flagged);
    if (withBaseline)
    {
        json->Name("new");
        json->Integer(counts.newFindings);
        json->Name("known");
        json->Integer(counts.known);
        json->Name("gone");
        json->Integer(counts.gone);
    }
    json->EndObject();
}
}

void AddReportNote(ReportNotes* notes, const char* text)
{
    // Notes beyond REPORT_MAX_NOTES are dropped, and each note is cut to REPORT_NOTE_SIZE.
    if (notes->count < REPORT_MAX_NOTES)
        CopyText(notes->texts[notes->count++], REPORT_NOTE_SIZE, text);
}

BOOL ParseLogTime(const char* text, SYSTEMTIME* time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The leading space skips any white space, and any blanks may separate date from time: "
    // 2004-5-6 7:8:9" gives 2004, 5, 6, 7, 8, 9. Text after the seconds is ignored.
    if (sscanf(text, " %d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return FALSE;
    // The year bounds are those a SYSTEMTIME can hold. Day 31 is accepted in every month.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return FALSE;
    memset(time, 0, sizeof(*time));
    time->wYear = static_cast<WORD>(year);
    time->wMonth = static_cast<WORD>(month);
    time->wDay = static_cast<WORD>(day);
    time->wHour = static_cast<WORD>(hour);
    time->wMinute = static_cast<WORD>(minute);
    time->wSecond = static_cast<WORD>(second);
    return TRUE;
}

BOOL WriteUnattendedReport(HANDLE file, const ReportHeader& header, CBaseline* baseline, ReportCounts* counts,
                           int* exitCode)
{
    // The writers below only add to counts, so they must start at zero.
    memset(counts, 0, sizeof(*counts));
    CHeapBlock buffer(LINE_LIMIT + 1);
    if (!buffer.Get())
        return FALSE;
    CJsonWriter json(file);
    json.BeginObject();
    WriteHeader(&json, header, baseline);

    json.Name("findings");
    json.BeginArray();
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        WriteCategory(&json, g_categoryLayouts[i], baseline, buffer.As<char>(), counts);
    json.EndArray();

    json.Name("gone");
    json.BeginArray();
    // WriteGone writes the entries into the open array and returns how many it wrote.
    if (baseline)
        counts->gone = baseline->WriteGone(&json);
    json.EndArray();

    *exitCode = (baseline ? counts->newFindings : counts->flagged) > 0 ? 1 : 0;
    // The exit code set just above: with a baseline only new findings count, so a flagged but
    // known finding still gives 0; without one any flagged finding gives 1.
    json.Name("counts");
    WriteCounts(&json, *counts, baseline != NULL);
    json.Name("exitCode");
    json.Integer(*exitCode);
    json.EndObject();
    // Once the buffer exists, counts and exitCode are filled whatever Finish returns.
    return json.Finish();
}
