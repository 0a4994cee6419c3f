#pragma once
// CPageKeyLogger: the DLLs the last keyboard logger scan reported ("keylogger.tmp"), the
// selected one's path, size, version and verdict, and Add to normal list, which tells the
// reference component that the DLL is normal (later runs do not report it) and takes it off the
// list. "keylogger.tmp" is not rewritten. The page's second button (Delete) is never shown.

#include "pages/detail_page.h"

struct KeyLoggerRecord
{
    int flagged;          // the line's first character is not "0"
    int keyLogger;        // the first character is "1" (inserted by the keystroke) or "2" (named)
    char size[50];        // as the line has them: the size may be -1
    char version[50];
    char dllPath[260];
};

// "K=path=version=size\r\n"; FALSE for a line that cannot be split so.
BOOL ParseKeyLoggerLine(char* line, int length, KeyLoggerRecord* record);

class CPageKeyLogger : public CRecordPage<KeyLoggerRecord>
{
public:
    CPageKeyLogger();

protected:
    BOOL Parse(char* line, int length, KeyLoggerRecord& record) override;
    void ListText(const KeyLoggerRecord& record, char* text, size_t size) const override;
    void Show(const KeyLoggerRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void AddToNormalList();
};
