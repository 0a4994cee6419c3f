#pragma once
// CPageIERestriction: the browser control panel restrictions of the last run
// ("ierestriction.tmp"), what the selected one takes away, and Fix it, which deletes its policy
// value. The list is a plain sorted list: every line is a restriction, none is drawn in red.
// "ierestriction.tmp" is never rewritten here.

#include "pages/detail_page.h"
#include "repair/repair.h"

struct RestrictionRecord
{
    int flagged;          // always 0
    char valueName[100];
};

// "0=name\r\n"; FALSE for a line without its line end.
BOOL ParseRestrictionLine(char* line, int length, RestrictionRecord* record);
// Whether Fix it has lifted the restriction: its value was deleted, or was gone already.
BOOL IsRestrictionLifted(const RepairResult& result);

class CPageIERestriction : public CRecordPage<RestrictionRecord>
{
public:
    CPageIERestriction();

protected:
    BOOL Parse(char* line, int length, RestrictionRecord& record) override;
    void ListText(const RestrictionRecord& record, char* text, size_t size) const override;
    void Show(const RestrictionRecord& record) override;
    void OnAction(int buttonId) override;
};
