#pragma once
// CPageAutoRun: what Windows starts by itself at log-on, as the last run recorded it
// ("autorun.tmp"): where the selected entry lives and whether the reference component called it
// malicious, and Delete, which removes a Run-type value, a shell service object or shared task
// entry (its class registration stays) or a start-up folder file. WIN.INI and SYSTEM.INI lines
// are left to the system's own editor. "autorun.tmp" is never rewritten here.

#include "pages/detail_page.h"

enum AutoRunKind
{
    AUTORUN_CUR, AUTORUN_CURO, AUTORUN_CURS, AUTORUN_LMR, AUTORUN_LMRO, AUTORUN_LMRS, AUTORUN_LMPER,
    AUTORUN_CUPER, AUTORUN_LMSSOD, AUTORUN_LMSTS, AUTORUN_STARTUP, AUTORUN_WIN_INI, AUTORUN_SYSTEM_INI
};

struct AutoRunRecord
{
    int flagged;               // the line's verdict is not "0"
    int kind;                  // AutoRunKind, from the line's tag
    char mainText[260];        // command, value data, folder path or INI line
    char name[100];            // value name (registry kinds)
    char extraText[260];       // DLL path (shell service objects, shared tasks) or file name
    char description[100];     // the reference component's text (flagged lines)
    // The line from the value name (or the folder) on, as written: the repair finds the value
    // or file from it, since names, data and paths may hold "=" themselves.
    char listed[1024];
};

// "F=TAG=fields\r\n" as the auto-run scanner writes it; FALSE for a line that lacks a separator
// or the line end its kind needs. An unknown tag is read as "CUR".
BOOL ParseAutoRunLine(char* line, int length, AutoRunRecord* record);
// The line's text in the list: the file name of a start-up file, else the main text.
const char* AutoRunListText(const AutoRunRecord& record);

// What the page shows for an entry, one text per field.
struct AutoRunFields
{
    const char* keyLabel;      // the label before the key edit
    const char* type;
    const char* key;
    const char* name;
    const char* value;
    const char* linkFile;
};
AutoRunFields AutoRunFieldTexts(const AutoRunRecord& record);
// "Yes - description" for a flagged entry, else "Not sure".
void AutoRunVerdictText(const AutoRunRecord& record, char* text, size_t size);

class CPageAutoRun : public CRecordPage<AutoRunRecord>
{
public:
    CPageAutoRun();

protected:
    BOOL Parse(char* line, int length, AutoRunRecord& record) override;
    void ListText(const AutoRunRecord& record, char* text, size_t size) const override;
    void Show(const AutoRunRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void DeleteValue(int index, const AutoRunRecord& record);
    void DeleteStartupFile(int index, const AutoRunRecord& record);
};
