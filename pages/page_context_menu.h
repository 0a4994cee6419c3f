#pragma once
// CPageContextMenu: Internet Explorer's extra toolbar buttons and context menu entries as the
// last run recorded them ("ietoolbarbutton.tmp"), the selected one's kind, text and link, and
// Delete, which removes its registration key. "ietoolbarbutton.tmp" is not rewritten: the next
// sheet lists a deleted entry again until the next run.

#include "pages/detail_page.h"

struct ContextMenuRecord
{
    int flagged;          // the line's first character is not "0" (the scanner always writes "0")
    int toolbarButton;    // the second character is "0"; otherwise a context menu entry
    char keyName[50];     // a button's key below the Extensions key; empty for a menu entry
    char text[100];       // the button text, or the menu entry's key name (its menu text)
    char link[262];       // the button's command, or the menu entry's URL
};

// "00=key=text=link\r\n" for a button, "01=text=link\r\n" for a menu entry; FALSE for a line
// that cannot be split so.
BOOL ParseContextMenuLine(char* line, int length, ContextMenuRecord* record);

class CPageContextMenu : public CRecordPage<ContextMenuRecord>
{
public:
    CPageContextMenu();

protected:
    BOOL Parse(char* line, int length, ContextMenuRecord& record) override;
    void ListText(const ContextMenuRecord& record, char* text, size_t size) const override;
    void Show(const ContextMenuRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void Delete();
};
