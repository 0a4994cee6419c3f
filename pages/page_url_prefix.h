#pragma once
// CPageUrlPrefix: the default URL prefix, the prefix list and the user style sheets of the last
// run ("ieurlprefix.tmp") with their verdicts, and Fix it: the default prefix and the well-known
// prefix list entries get their standard values back, any other prefix list entry is deleted,
// and a style sheet setting is removed. The list keeps showing the run's items after a fix.

#include "pages/detail_page.h"

enum UrlPrefixKind
{
    URLPREFIX_DEFAULT = 0,          // the default prefix
    URLPREFIX_LIST_ENTRY = 1,       // an entry of the prefix list
    URLPREFIX_USER_STYLE = 2,       // the current user's style sheet
    URLPREFIX_MACHINE_STYLE = 3     // the machine's style sheet
};

struct UrlPrefixRecord
{
    int abnormal;          // the line's first digit is not "0"
    int isPrefix;          // 1 for the default prefix and the prefix list, 0 for style sheets
    int kind;              // UrlPrefixKind, the line's second digit
    // "Default Prefix", the prefix list value name, or "HKCU\User Stylesheet" /
    // "HKLM\User Stylesheet"; as long as a name the scanner lists.
    char name[100];
    char value[262];       // the prefix, or the style sheet path
    char listed[1024];     // a prefix list line's "name=prefix", which the repair finds the value by
};

// "AK=fields\r\n" (A abnormal, K kind); FALSE for a line that lacks a separator or its line end,
// or has a kind the scanner does not write.
BOOL ParseUrlPrefixLine(char* line, int length, UrlPrefixRecord* record);
// "%15s : %s": the name right-aligned (a style sheet shows "User StyleSheet"), then the value.
void UrlPrefixListText(const UrlPrefixRecord& record, char* text, size_t size);
const char* UrlPrefixVerdictText(const UrlPrefixRecord& record);
// The standard prefix of a well-known prefix list entry ("ftp", "gopher", "home", "mosaic",
// "www", in any case); NULL for any other name, whose entry is deleted.
const char* StandardPrefixOf(const char* valueName);

class CPageUrlPrefix : public CRecordPage<UrlPrefixRecord>
{
public:
    CPageUrlPrefix();

protected:
    BOOL Parse(char* line, int length, UrlPrefixRecord& record) override;
    void ListText(const UrlPrefixRecord& record, char* text, size_t size) const override;
    void Show(const UrlPrefixRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void FixDefaultPrefix();
    void FixListEntry(const UrlPrefixRecord& record);
    void RemoveStyleSheet(const UrlPrefixRecord& record);
};
