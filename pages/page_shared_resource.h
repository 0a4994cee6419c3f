#pragma once
// CPageSharedResource: the shares of the last run ("sharedresource.tmp"), what the selected one
// is and why it may matter, Close Share (at once, or for good for IPC$ and the default disk
// shares) and Restart IPC$. "sharedresource.tmp" is never rewritten here.

#include "pages/detail_page.h"

struct ShareRecord
{
    int flagged;           // the line's verdict is not "0"
    char name[255];
    char path[260];
    char comment[260];
    char typeName[100];    // kept, not shown
    char currentUsers[13];
};

// "flag=name=path=comment=type=users\r\n"; FALSE for a line that cannot be split so.
BOOL ParseShareLine(char* line, int length, ShareRecord* record);
// The explanation shown under "Malicious :".
const char* ShareVerdictText(const ShareRecord& record);
// "C$", "d$": a letter in the ASCII range "A" to "z" followed by "$" (a default disk share).
BOOL IsDefaultDiskShare(const char* shareName);

class CPageSharedResource : public CRecordPage<ShareRecord>
{
public:
    CPageSharedResource();

protected:
    BOOL Parse(char* line, int length, ShareRecord& record) override;
    void ListText(const ShareRecord& record, char* text, size_t size) const override;
    void Show(const ShareRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void CloseShare();
    void RestartIpc();
    // Sets both services IPC$ needs; FALSE when a message (or silence) ended the action.
    BOOL SetIpcServicesStart(DWORD startType);
    BOOL CloseIpcForGood();
    BOOL CloseDefaultSharesForGood();
    void DeleteShareNow(int index);
    BOOL IsIpcListed() const;
};
