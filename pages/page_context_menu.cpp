/*
 * Reads "ietoolbarbutton.tmp" lines into ContextMenuRecord values, shows them and deletes the
 * selected entry's registration key. Toolbar buttons live under HKEY_LOCAL_MACHINE "Extensions"
 * and are found by their key name. Menu entries live under HKEY_CURRENT_USER "MenuExt" and are
 * found by their text. A completed or already-done delete drops the list entry without a success
 * message.
 */
#include "pages/page_context_menu.h"

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// FIELD_START skips the two flag characters and the "=" after them.
enum { LINE_SIZE = 1024, FIELD_START = 3, MESSAGE_SIZE = 1024, REASON_SIZE = 512 };

const PageLayout kContextMenuLayout = {IDD_PAGE_CONTEXTMENU, "ietoolbarbutton.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                       {{IDC_MENU_DELETE, IDB_PAGE_DELETE}, {0, 0}}};

const char kExtensionsKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";   // HKLM
const char kMenuExtKey[] = "Software\\Microsoft\\Internet Explorer\\MenuExt";         // HKCU
}

BOOL ParseContextMenuLine(char* line, int length, ContextMenuRecord* record)
{
    if (length < 2)
        return FALSE;
    record->flagged = line[0] != '0';
    record->toolbarButton = line[1] == '0';
    char* fields[3] = {NULL, NULL, NULL};
    int count = record->toolbarButton ? 3 : 2;
    if (!SplitResultLine(line, length, FIELD_START, fields, count))
        return FALSE;
    // The pointer walks the fields so that text and link land in the same members for both kinds.
    // keyName is not written for a menu entry.
    char** next = fields;
    if (record->toolbarButton)
        CopyText(record->keyName, sizeof(record->keyName), *next++);
    CopyText(record->text, sizeof(record->text), *next++);
    CopyText(record->link, sizeof(record->link), *next);
    return TRUE;
}

CPageContextMenu::CPageContextMenu() : CRecordPage(kContextMenuLayout)
{
}

BOOL CPageContextMenu::Parse(char* line, int length, ContextMenuRecord& record)
{
    return ParseContextMenuLine(line, length, &record);
}

void CPageContextMenu::ListText(const ContextMenuRecord& record, char* text, size_t size) const
{
    FormatText(text, size, "%s : %s", record.text, record.link);
}

void CPageContextMenu::Show(const ContextMenuRecord& record)
{
    ShowField(IDC_MENU_TEXT_LABEL, record.toolbarButton ? "Button Text :" : "Menu Item :");
    ShowField(IDC_MENU_TYPE, record.toolbarButton ? "Toolbar Button" : "Context Menu");
    ShowField(IDC_MENU_TEXT, record.text);
    ShowField(IDC_MENU_LINK, record.link);
}

void CPageContextMenu::OnAction(int)
{
    Delete();
}

// The line goes only with its key: a key that stays (one with subkeys, no rights) keeps its line,
// and the user is told why. A key that is already gone counts as deleted.
void CPageContextMenu::Delete()
{
    int index = SelectedIndex();
    const ContextMenuRecord* record = At(index);
    if (!record)
        return;
    HKEY root = record->toolbarButton ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const char* path = record->toolbarButton ? kExtensionsKey : kMenuExtKey;
    char keyName[256];
    if (!FindListedSubkey(root, path, record->toolbarButton ? record->keyName : record->text, keyName,
                          sizeof(keyName)))
        return;
    RepairResult result = RepairDeleteRegKey(root, path, keyName);
    // A key that cannot be opened ends silently, and an unrecorded undo has already been reported
    // by ReportNotRecorded.
    if (result.outcome == REPAIR_NOT_OPENED || ReportNotRecorded(result))
        return;
    // ERROR_FILE_NOT_FOUND means the key is already gone, so it falls through to removing the
    // entry.
    if (!result.Done() && result.error != ERROR_FILE_NOT_FOUND)
    {
        char reason[REASON_SIZE];
        RepairErrorText(result.error, reason, sizeof(reason));
        char message[MESSAGE_SIZE];
        FormatText(message, sizeof(message), "Can't delete this item, it is still registered\r\n\r\n%s", reason);
        Message(message, "Prompt");
        return;
    }
    RemoveEntry(index);
}
