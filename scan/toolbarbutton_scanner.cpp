#include "scan/toolbarbutton_scanner.h"

#include <string.h>

#include "base/handles.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/key_walk.h"

const char kIEExtensionsKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
const char kIEMenuExtKey[] = "Software\\Microsoft\\Internet Explorer\\MenuExt";

namespace
{
enum
{
    NAME_SIZE = 100,
    BUTTON_TEXT_SIZE = 100,
    COMMAND_SIZE = 260,
    LINE_SIZE = 512
};

void ReportToolbarButton(HANDLE log, HANDLE results, const CRegKey& extensions, const char* name)
{
    char line[LINE_SIZE];
    WriteLine(log, line, sizeof(line), "Toolbar Button  :%s\r\n", name);

    char buttonText[BUTTON_TEXT_SIZE] = {0};
    char command[COMMAND_SIZE] = {0};
    CRegKey button;
    if (button.Open(extensions, name) == ERROR_SUCCESS)
    {
        button.QueryString("ButtonText", buttonText, sizeof(buttonText));
        button.QueryString("Exec", command, sizeof(command));
    }
    WriteLine(log, line, sizeof(line), "Button Text     :%s\r\n", buttonText);
    WriteLine(log, line, sizeof(line), "Execute Path    :%s\r\n\r\n", command);
    WriteLine(results, line, sizeof(line), "00=%s=%s=%s\r\n", name, buttonText, command);
}

void ReportContextMenu(HANDLE log, HANDLE results, const CRegKey& menus, const char* name)
{
    char url[COMMAND_SIZE] = {0};
    CRegKey entry;
    if (entry.Open(menus, name) == ERROR_SUCCESS)
        entry.QueryString(NULL, url, sizeof(url));

    char line[LINE_SIZE];
    WriteLine(log, line, sizeof(line), "Context Menu    :%s\r\n", name);
    WriteLine(log, line, sizeof(line), "URL             :%s\r\n", url);
    WriteLine(results, line, sizeof(line), "01=%s=%s\r\n", name, url);
}

void ScanToolbarButtons(HANDLE log, HANDLE results)
{
    CRegKey extensions;
    if (extensions.Open(HKEY_LOCAL_MACHINE, kIEExtensionsKey) != ERROR_SUCCESS)
        return;
    char name[NAME_SIZE];
    ForEachSubkeyName(extensions, name, sizeof(name),
                      [&](const char* button) { ReportToolbarButton(log, results, extensions, button); });
}

void ScanContextMenus(HANDLE log, HANDLE results)
{
    CRegKey menus;
    if (menus.Open(HKEY_CURRENT_USER, kIEMenuExtKey) != ERROR_SUCCESS)
        return;
    char name[NAME_SIZE];
    ForEachSubkeyName(menus, name, sizeof(name),
                      [&](const char* entry) { ReportContextMenu(log, results, menus, entry); });
}
}

int ScanToolbarButtonsAndMenus(HANDLE hLog)
{
    CHandle results(CreateReadableResultFile("ietoolbarbutton.tmp"));
    if (!results.IsValid())
        return 0;
    WriteSectionBanner(hLog, "All IE Toolbar Button & Context Menu");
    ScanToolbarButtons(hLog, results);
    ScanContextMenus(hLog, results);
    return 0;
}
