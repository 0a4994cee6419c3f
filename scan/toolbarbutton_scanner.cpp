/*
 * Records Internet Explorer's machine-wide toolbar buttons and the current user's context menu
 * entries (one registry subkey per item) into the log and a result file.
 * ScanToolbarButtonsAndMenus creates the result file first; if that fails it stops before the log
 * banner is written. The toolbar buttons are walked before the menu entries, and each subkey name
 * is passed to a report function that reads that subkey's values. Every item is written, whatever
 * its values hold. Result lines start with 00 for buttons and 01 for menu entries, with fields
 * separated by '='.
 */
#include "scan/toolbarbutton_scanner.h"

#include <string.h>

#include "base/listed_text.h"
#include "base/handles.h"
#include "base/key_walk.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"

const char kIEExtensionsKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
const char kIEMenuExtKey[] = "Software\\Microsoft\\Internet Explorer\\MenuExt";

namespace
{
enum
{
    NAME_SIZE = 100,
    // Value data is read up to these lengths, whatever its type; each buffer holds one byte more
    // for the terminator.
    BUTTON_TEXT_LIMIT = 100,
    COMMAND_LIMIT = 260,
    LINE_SIZE = 512
};

void ReportToolbarButton(HANDLE log, HANDLE results, const CRegKey& extensions, const char* name)
{
    char line[LINE_SIZE];
    CListedText listedName(name);
    WriteLine(log, line, sizeof(line), "Toolbar Button  :%s\r\n", listedName.Text());

    // Zeroed so that a subkey that fails to open, or a value that is missing, is listed as empty
    // text.
    char buttonText[BUTTON_TEXT_LIMIT + 1] = {0};
    char command[COMMAND_LIMIT + 1] = {0};
    DWORD textType = 0, textBytes = 0, commandType = 0, commandBytes = 0;
    CRegKey button;
    if (button.Open(extensions, name) == ERROR_SUCCESS)
    {
        button.QueryText("ButtonText", buttonText, sizeof(buttonText), &textType, &textBytes);
        button.QueryText("Exec", command, sizeof(command), &commandType, &commandBytes);
    }
    // The listed length comes from the value's byte count and type, not from where the first zero
    // falls in the buffer.
    CListedText listedText(buttonText, ListedDataLength(buttonText, textBytes, textType));
    CListedText listedCommand(command, ListedDataLength(command, commandBytes, commandType));
    WriteLine(log, line, sizeof(line), "Button Text     :%s\r\n", listedText.Text());
    WriteLine(log, line, sizeof(line), "Execute Path    :%s\r\n\r\n", listedCommand.Text());
    WriteLine(results, line, sizeof(line), "00=%s=%s=%s\r\n", listedName.Text(), listedText.Text(), listedCommand.Text());
}

void ReportContextMenu(HANDLE log, HANDLE results, const CRegKey& menus, const char* name)
{
    char url[COMMAND_LIMIT + 1] = {0};
    DWORD type = 0, bytes = 0;
    CRegKey entry;
    if (entry.Open(menus, name) == ERROR_SUCCESS)
        entry.QueryText(NULL, url, sizeof(url), &type, &bytes);

    char line[LINE_SIZE];
    CListedText listedName(name);
    CListedText listedUrl(url, ListedDataLength(url, bytes, type));
    WriteLine(log, line, sizeof(line), "Context Menu    :%s\r\n", listedName.Text());
    WriteLine(log, line, sizeof(line), "URL             :%s\r\n", listedUrl.Text());
    // Unlike a button, a context menu entry's log block ends without an empty line.
    WriteLine(results, line, sizeof(line), "01=%s=%s\r\n", listedName.Text(), listedUrl.Text());
}

void ScanToolbarButtons(HANDLE log, HANDLE results)
{
    CRegKey extensions;
    LONG opened = extensions.Open(HKEY_LOCAL_MACHINE, kIEExtensionsKey);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("toolbarbutton: HKLM\\%s not opened (error %ld)", kIEExtensionsKey, opened);
        return;
    }
    char name[NAME_SIZE];
    // The same name buffer is refilled for each subkey, and the lambda hands it on before the next
    // name is read into it.
    ForEachSubkeyName(extensions, name, sizeof(name),
                      [&](const char* button) { ReportToolbarButton(log, results, extensions, button); });
}

void ScanContextMenus(HANDLE log, HANDLE results)
{
    CRegKey menus;
    LONG opened = menus.Open(HKEY_CURRENT_USER, kIEMenuExtKey);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("toolbarbutton: HKCU\\%s not opened (error %ld)", kIEMenuExtKey, opened);
        return;
    }
    char name[NAME_SIZE];
    ForEachSubkeyName(menus, name, sizeof(name),
                      [&](const char* entry) { ReportContextMenu(log, results, menus, entry); });
}
}

int ScanToolbarButtonsAndMenus(HANDLE hLog)
{
    CHandle results(CreateReadableResultFile("ietoolbarbutton.tmp"));
    if (!results.IsValid())
    {
        SV_TRACE("toolbarbutton: ietoolbarbutton.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All IE Toolbar Button & Context Menu");
    ScanToolbarButtons(hLog, results);
    ScanContextMenus(hLog, results);
    // Neither registry walk is counted; a key that fails to open is only traced.
    return 0;
}
