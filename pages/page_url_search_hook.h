#pragma once
// CPageUrlSearchHook: the browser's URL search hooks of the last run ("ieurlsearchhook.tmp")
// with their DLLs and verdicts, and Fix it, which deletes a foreign hook or puts the missing
// default hook back. The default hook itself is never deleted; a deleted hook's class
// registration and DLL stay. "ieurlsearchhook.tmp" is never rewritten here.

#include "pages/detail_page.h"

struct SearchHookRecord
{
    int abnormal;          // any hook but the default one, and the missing default hook
    int missing;           // the line that reports the default hook missing
    char classId[100];     // the hook's class id (as long as a hook name the scanner lists), or "Missing"
    char dllPath[262];     // or "Missing"
    char listed[1024];     // "classid=dllpath" as written, which the repair finds the hook by
};

// "0=classid=dll\r\n", "1=classid=dll\r\n" or "11\r\n"; FALSE for a line that lacks its
// separator or its line end.
BOOL ParseSearchHookLine(char* line, int length, SearchHookRecord* record);
// The class id, or "Default Url Search Hook Missing".
const char* SearchHookListText(const SearchHookRecord& record);
const char* SearchHookVerdictText(const SearchHookRecord& record);

class CPageUrlSearchHook : public CRecordPage<SearchHookRecord>
{
public:
    CPageUrlSearchHook();

protected:
    BOOL Parse(char* line, int length, SearchHookRecord& record) override;
    void ListText(const SearchHookRecord& record, char* text, size_t size) const override;
    void Show(const SearchHookRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void RestoreDefaultHook();
    void DeleteHook(int index, const SearchHookRecord& record);
};
