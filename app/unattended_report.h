#pragma once
// "overall.json", the machine-readable report of an unattended scan: when and with which versions
// it ran, on which system, and one object per line of the run's result files with its category,
// verdict and named fields (app/finding_layouts.cpp). With a baseline each finding is marked new or
// known and what has gone since is listed. The members are described in the README.

#include <windows.h>

class CBaseline;

enum { REPORT_NOTE_SIZE = 512, REPORT_MAX_NOTES = 8 };

struct ReportNotes
{
    int count;
    char texts[REPORT_MAX_NOTES][REPORT_NOTE_SIZE];
};

void AddReportNote(ReportNotes* notes, const char* text);

struct ReportHeader
{
    const char* programVersion;
    const char* referenceVersion;
    SYSTEMTIME scanTime;           // local time, as the log header has it
    const char* folder;            // where the run wrote its files
    const char* baselinePath;      // NULL without a baseline
    const ReportNotes* notes;
};

struct ReportCounts
{
    long findings;
    long flagged;
    long newFindings;   // with a baseline only
    long known;
    long gone;
};

// Reads the result files of the current directory and writes the report to file. The exit code
// the report names: without a baseline 1 when a finding is flagged, with one 1 when a finding is
// new; otherwise 0. FALSE when the report could not be written.
BOOL WriteUnattendedReport(HANDLE file, const ReportHeader& header, CBaseline* baseline, ReportCounts* counts,
                           int* exitCode);

// The scan time of the log header (" 2004-5-6 7:8:9") as a SYSTEMTIME; FALSE when it is no time.
BOOL ParseLogTime(const char* text, SYSTEMTIME* time);
