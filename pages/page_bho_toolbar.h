#pragma once
// CPageBHOToolbar: Internet Explorer's browser helper objects and toolbars as the last run
// recorded them ("iebhotoolbar.tmp"), the selected one's kind, class id, DLL and verdict, and
// Delete, which removes its registration (a helper object's key, a toolbar's value; the class
// and its DLL stay) and rewrites "iebhotoolbar.tmp" without it.

#include "pages/detail_page.h"

struct BhoRecord
{
    int malicious;        // the line's first character is not "0"
    int helperObject;     // the second character is "0"; otherwise a toolbar
    char classId[50];
    char dllPath[262];
};

// "VK=clsid=path\r\n" (V verdict, K kind); FALSE for a line that cannot be split so.
BOOL ParseBhoLine(char* line, int length, BhoRecord* record);
// "%38s -- %s": the class id right-aligned in 38 characters, then the DLL path.
void BhoListText(const BhoRecord& record, char* text, size_t size);
int FormatBhoLine(const BhoRecord& record, char* line, size_t size);

class CPageBHOToolbar : public CRecordPage<BhoRecord>
{
public:
    CPageBHOToolbar();

protected:
    BOOL Parse(char* line, int length, BhoRecord& record) override;
    void ListText(const BhoRecord& record, char* text, size_t size) const override;
    void Show(const BhoRecord& record) override;
    int FormatLine(const BhoRecord& record, char* line, size_t size) const override;
    void OnAction(int buttonId) override;

private:
    void Delete();
};
