#pragma once
// CPageHosts: the hosts file's entries as the last run recorded them ("hosts.tmp"), what the
// selected entry does to the browser, and Edit Hosts File, which opens the hosts editor
// (pages/edit_hosts_dlg.h). The list keeps showing the last run after an edit.

#include "pages/detail_page.h"

struct HostsRecord
{
    int flagged;          // always 0: hosts entries are never drawn in red
    char address[50];
    char hostName[262];
};

// "V=address=name\r\n" (the verdict digit is not used); FALSE for a line that cannot be split so.
BOOL ParseHostsLine(char* line, int length, HostsRecord* record);
// "%16s : %s": the address right-aligned in 16 characters, then the host name.
void HostsListText(const HostsRecord& record, char* text, size_t size);
// The text under "Description :": "Normal", "%s is blocked" or a redirection.
void HostsDescriptionText(const HostsRecord& record, char* text, size_t size);

class CPageHosts : public CRecordPage<HostsRecord>
{
public:
    CPageHosts();

protected:
    BOOL Parse(char* line, int length, HostsRecord& record) override;
    void ListText(const HostsRecord& record, char* text, size_t size) const override;
    void Show(const HostsRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void EditHostsFile();
};
