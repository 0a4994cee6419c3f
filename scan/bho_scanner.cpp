#include "scan/bho_scanner.h"

#include <string.h>

#include "app/globals.h"
#include "base/listed_text.h"
#include "base/handles.h"
#include "base/key_walk.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/class_server.h"

const char kHelperObjectsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const char kIEToolbarKey[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";

namespace
{
enum
{
    NAME_SIZE = 100,
    LINE_SIZE = 1024
};

enum ExtensionKind
{
    KIND_HELPER_OBJECT = 0,
    KIND_TOOLBAR = 1
};

int CheckHelperVerdict(const char* classId)
{
    int flag = 0;
    char text[REF_LONG_TEXT_SIZE];
    memset(text, 0, sizeof(text));
    if (g_pReference)
        g_pReference->CheckBrowserHelper(classId, text, &flag);
    return flag;
}

// Logs and records one extension; returns 1 when it was judged malicious.
int ReportExtension(HANDLE log, HANDLE results, const char* classId, ExtensionKind kind)
{
    char dllPath[CLASS_SERVER_SIZE];
    BOOL serverFound = ReadClassServer(classId, kInprocServerKey, dllPath, sizeof(dllPath));
    int flag = CheckHelperVerdict(classId);
    int verdict = flag != 0 ? 1 : 0;

    char line[LINE_SIZE];
    WriteLine(log, line, sizeof(line), "Type         :%s\r\n", kind == KIND_TOOLBAR ? "Toolbar" : "BHO");
    CListedText listedClassId(classId);
    CListedText listedDll(dllPath);
    WriteLine(log, line, sizeof(line), "CLSID        :%s\r\n", listedClassId.Text());
    WriteLine(log, line, sizeof(line), "DLL Path     :%s\r\n", serverFound ? listedDll.Text() : "Doesn't Exist");
    WriteLine(log, line, sizeof(line), "Malicious    :%s\r\n\r\n", verdict ? "Yes" : "Unknown");
    WriteLine(results, line, sizeof(line), kind == KIND_TOOLBAR ? "%d1=%s=%s\r\n" : "%d0=%s=%s\r\n", verdict,
              listedClassId.Text(), listedDll.Text());
    return verdict;
}

int ScanHelperObjects(HANDLE log, HANDLE results)
{
    CRegKey helpers;
    LONG opened = helpers.Open(HKEY_LOCAL_MACHINE, kHelperObjectsKey);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("bho: HKLM\\%s not opened (error %ld)", kHelperObjectsKey, opened);
        return 0;
    }
    int flagged = 0;
    char classId[NAME_SIZE];
    ForEachSubkeyName(helpers, classId, sizeof(classId), [&](const char* name) {
        flagged += ReportExtension(log, results, name, KIND_HELPER_OBJECT);
    });
    return flagged;
}

// The toolbar key also holds settings such as the toolbar layout: only values named by a class
// id (with a "{") are toolbars. Only the names are read: a toolbar whose value holds more than
// 260 bytes of data is listed like any other and the walk goes on, so a long value can neither
// hide itself nor the toolbars after it.
int ScanToolbars(HANDLE log, HANDLE results)
{
    CRegKey toolbars;
    LONG opened = toolbars.Open(HKEY_LOCAL_MACHINE, kIEToolbarKey);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("bho: HKLM\\%s not opened (error %ld)", kIEToolbarKey, opened);
        return 0;
    }
    int flagged = 0;
    char classId[NAME_SIZE];
    ForEachValueName(toolbars, classId, sizeof(classId), [&](const char* name) {
        if (strchr(name, '{'))
            flagged += ReportExtension(log, results, name, KIND_TOOLBAR);
    });
    return flagged;
}
}

int ScanBhoAndToolbars(HANDLE hLog)
{
    CHandle results(CreateReadableResultFile("iebhotoolbar.tmp"));
    if (!results.IsValid())
    {
        SV_TRACE("bho: iebhotoolbar.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All IE BHOs and Toolbars");
    int flagged = ScanHelperObjects(hLog, results);
    flagged += ScanToolbars(hLog, results);
    return flagged;
}
