#pragma once
// CPageService: the running services of the last run ("service.tmp"), the selected one's names,
// binary, start type and verdict, and Stop, which stops it (optionally setting its start type to
// on demand first) and rewrites "service.tmp" from the list.

#include "pages/detail_page.h"

struct ServiceRecord
{
    int flagged;            // the line's flag is not "0"
    char name[255];
    char displayName[512];
    char binaryPath[260];
    char verdict[261];      // the reference component's text for flags "1" and "2", else "No"
    int startType;
};

// "flag=name=display=path=start=text\r\n"; FALSE for a line that cannot be split so.
BOOL ParseServiceLine(char* line, int length, ServiceRecord* record);
int FormatServiceLine(const ServiceRecord& record, char* line, size_t size);
// "Boot Start" ... "Disabled", "Unknown" for any other number.
const char* StartTypeName(int startType);

class CPageService : public CRecordPage<ServiceRecord>
{
public:
    CPageService();

protected:
    BOOL Parse(char* line, int length, ServiceRecord& record) override;
    void ListText(const ServiceRecord& record, char* text, size_t size) const override;
    void Show(const ServiceRecord& record) override;
    int FormatLine(const ServiceRecord& record, char* line, size_t size) const override;
    void OnAction(int buttonId) override;

private:
    void Stop();
};
