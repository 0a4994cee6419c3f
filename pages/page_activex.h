#pragma once
// CPageActiveX: the ActiveX controls of the browser's download folder as the last run recorded
// them ("activex.tmp"), the selected one's class, file and verdict, and Delete, which deletes the
// finding's file from the download folder, then its class's whole registration tree, and
// rewrites "activex.tmp" without it.

#include "pages/detail_page.h"
#include "repair/repair.h"

struct ActiveXRecord
{
    int malicious;        // the line's first character is not "0"
    int source;           // 0: named in an ".inf" file; 1: found through the class's server
    char classId[50];
    char serverPath[260]; // "Doesn't exist" when the line's field is empty
    char fileName[100];   // within the download folder
    char description[102];
};

// "VS=clsid=server=file=description\r\n"; FALSE for a line that cannot be split so.
BOOL ParseActiveXLine(char* line, int length, ActiveXRecord* record);
int FormatActiveXLine(const ActiveXRecord& record, char* line, size_t size);
// The text under "Malicious :".
void ActiveXVerdictText(const ActiveXRecord& record, char* text, size_t size);

// How a control's deletion went: the file first, then the class registration.
enum ActiveXDeletion
{
    ACTIVEX_DELETED,
    ACTIVEX_NO_FOLDER,          // the download folder is not registered: nothing done
    ACTIVEX_FILE_KEPT,          // the file could not be deleted: nothing else done
    ACTIVEX_REGISTRATION_KEPT   // the file is gone, the class registration (or part of it) stays
};
// Deletes the finding's file from the download folder named by "ActiveXCache", then the class
// key below HKEY_CLASSES_ROOT "CLSID" with everything below it (a class that is not registered
// counts as removed). `result` tells the failing step's reason.
ActiveXDeletion DeleteActiveXControl(const ActiveXRecord& record, RepairResult* result);

class CPageActiveX : public CRecordPage<ActiveXRecord>
{
public:
    CPageActiveX();

protected:
    BOOL Parse(char* line, int length, ActiveXRecord& record) override;
    void ListText(const ActiveXRecord& record, char* text, size_t size) const override;
    void Show(const ActiveXRecord& record) override;
    int FormatLine(const ActiveXRecord& record, char* line, size_t size) const override;
    void OnAction(int buttonId) override;

private:
    void Delete();
};
