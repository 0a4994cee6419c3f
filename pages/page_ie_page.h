#pragma once
// CPageIEPage: the browser's start page, search page and search bar addresses of the last run
// ("iepage.tmp") with their verdicts, and Fix it, which writes the address the user typed into
// the setting. The list keeps the addresses of the run; the new one is not judged here.

#include "pages/detail_page.h"

struct IEPageRecord
{
    int flagged;          // the reference component called the address malicious
    char name[50];        // value name
    char address[260];
    char keyPath[262];    // "HKCU\Software\..." or "HKLM\Software\..."
};

// "F=root=path=name=address\r\n"; the address runs to the line end and may hold "=". FALSE for a
// line that lacks a separator or its line end, or whose name or key does not fit the record
// (a cut name or key would name another setting).
BOOL ParseIEPageLine(char* line, int length, IEPageRecord* record);
// "HKCU -- Start Page".
void IEPageListText(const IEPageRecord& record, char* text, size_t size);
const char* IEPageVerdictText(const IEPageRecord& record);
// The root and the key below it of "HKCU\path" or "HKLM\path" (root words in any case); FALSE
// for any other root word or a key path without "\".
BOOL SplitIEPageKey(const char* keyPath, HKEY* root, const char** path);

class CPageIEPage : public CRecordPage<IEPageRecord>
{
public:
    CPageIEPage();

protected:
    BOOL OnInitDialog() override;
    BOOL Parse(char* line, int length, IEPageRecord& record) override;
    void ListText(const IEPageRecord& record, char* text, size_t size) const override;
    void Show(const IEPageRecord& record) override;
    void OnAction(int buttonId) override;
};
