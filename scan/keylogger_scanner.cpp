/*
 * Finds DLLs that a keystroke loads into this process. It writes the process's module paths to a
 * list file, lets a keystroke arrive (the message box or an installed source), then walks the
 * modules again. A DLL missing from the list is reported as inserted. Every other examined DLL
 * goes to the reference component, and any DLL not judged normal is reported with its verdict.
 * Each report writes a log block and a result line with the DLL's version and size.
 * g_keystrokeSource is file-wide state: it must be set through SetKeystrokeSource before
 * ScanKeyboardLoggers runs in order to replace the prompt. The list file is deleted after the
 * second walk.
 */
#include "scan/keylogger_scanner.h"

#include <string.h>

#include "base/fault_guard.h"
#include "app/globals.h"
#include "base/handles.h"
#include "base/lineio.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/process_enum.h"

const char kKeystrokePromptText[] =
    "Detecting if there is a keyboard logger installed in you system, please press 'Enter', "
    "(Don't use the mouse), then it will continue.";
const char kKeystrokePromptCaption[] = "Detect Keyboard Logger...";

namespace
{
enum
{
    // LIST_LINE_SIZE bounds one path read back from the list file; LINE_SIZE bounds each formatted
    // output line.
    LIST_LINE_SIZE = 260,
    LINE_SIZE = 1024
};

const char kModuleListFile[] = "ModuleList.tmp";

// NULL selects the message box prompt.
KeystrokeSource g_keystrokeSource = NULL;

// Only DLLs are examined. The extension is that of the file name: a "." in a folder name (a
// versioned folder, a profile folder such as "john.doe") must not hide the DLLs below it.
// A file name without "." is examined.
bool IsExaminedModule(const char* path)
{
    // Keeps the text after the last backslash or slash: "C:\Users\john.doe\app\hook.DLL" gives
    // "hook.DLL".
    const char* fileName = path;
    for (const char* p = path; *p; ++p)
    {
        if (*p == '\\' || *p == '/')
            fileName = p + 1;
    }
    const char* extension = strrchr(fileName, '.');
    // ".DLL" matches "dll" without regard to case; "tool.exe" and "a.dll.bak" are not examined,
    // and "driver" (no dot) is.
    return !extension || lstrcmpiA(extension + 1, "dll") == 0;
}

BOOL WriteModuleList(CProcessEnumerator* enumerator, CModuleEntry* module, DWORD processId)
{
    // The list handle belongs to this function, so the file has been written before IsNewModule
    // opens it by name.
    CHandle list(CreateReadableResultFile(kModuleListFile));
    if (!list.IsValid())
    {
        SV_TRACE("keylogger: %s not created (error %lu)", kModuleListFile, GetLastError());
        return FALSE;
    }
    char line[LINE_SIZE];
    // Writes one module path per line, each ended by CRLF, in walk order.
    for (BOOL more = enumerator->FirstModule(processId, module); more; more = enumerator->NextModule(processId, module))
        WriteLine(list, line, sizeof(line), "%s\r\n", module->Path());
    return TRUE;
}

// The verdict is the flag alone; with no reference component it is 0.
int CheckModuleVerdict(const char* path)
{
    int flag = 0;
    char text[REF_SHORT_TEXT_SIZE];
    memset(text, 0, sizeof(text));
    // The size is read only for DLLs that are reported, after the component has answered.
    if (g_pReference)
        g_pReference->CheckModule(path, 0, text, &flag);
    return flag;
}

// verdictText NULL: the block has no verdict line.
void ReportModule(HANDLE log, HANDLE results, const char* path, int kind, const char* verdictText)
{
    FileVersionAndSize info;
    GetFileVersionAndSize(path, &info);
    char line[LINE_SIZE];
    WriteLine(log, line, sizeof(line), "DLL Path        :%s\r\n", path);
    WriteLine(log, line, sizeof(line), "Version         :%d.%d.%d.%d\r\n", info.major, info.minor, info.build,
              info.revision);
    WriteLine(log, line, sizeof(line), "Size            :%d\r\n", info.size);
    if (verdictText)
        WriteLine(log, line, sizeof(line), "Keyboard Logger :%s\r\n\r\n", verdictText);
    WriteLine(results, line, sizeof(line), "%d=%s=%d.%d.%d.%d=%d\r\n", kind, path, info.major, info.minor,
              info.build, info.revision, info.size);
}

// Returns 1 when the module is reported.
int ExamineModule(HANDLE log, HANDLE results, const char* path)
{
    if (!IsExaminedModule(path))
        return 0;
    // The inserted check comes first: a DLL missing from the first walk is reported with kind 1
    // and the component is not asked.
    if (IsNewModule(kModuleListFile, path))
    {
        ReportModule(log, results, path, 1, "Yes -- Inserted After key stroken");
        return 1;
    }
    int verdict = CheckModuleVerdict(path);
    // A normal verdict ends the check with no output.
    if (verdict == REF_MODULE_NORMAL)
        return 0;
    // A verdict other than normal, keylogger or unknown is still reported, but its log block has
    // no verdict line.
    const char* verdictText = NULL;
    if (verdict == REF_MODULE_KEYLOGGER)
        verdictText = "Yes -- Inserted before key stroken";
    else if (verdict == REF_MODULE_UNKNOWN)
        verdictText = "Unknown";
    ReportModule(log, results, path, verdict, verdictText);
    return 1;
}

// Carries the version block in and the fixed version out through RunGuarded's single context
// pointer.
struct VersionQuery
{
    void* block;
    VS_FIXEDFILEINFO fixed;
    BOOL found;
};

void QueryFixedVersion(void* context)
{
    VersionQuery* query = static_cast<VersionQuery*>(context);
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    char root[] = "\\";
    // The length check keeps a short root block from being copied as a full VS_FIXEDFILEINFO.
    if (VerQueryValueA(query->block, root, reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof(VS_FIXEDFILEINFO))
    {
        query->fixed = *fixed;
        query->found = TRUE;
    }
}
}

int ScanKeyboardLoggers(HANDLE hLog)
{
    CProcessEnumerator enumerator;
    CModuleEntry module;
    CHandle results(CreateReadableResultFile("keylogger.tmp"));
    if (!results.IsValid())
    {
        SV_TRACE("keylogger: keylogger.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "Keyboard Logger && Suspicious Dll");
    // Both walks cover only the current process, which is where the keystroke arrives.
    DWORD processId = GetCurrentProcessId();
    // If the list cannot be written, the scan stops before the prompt and returns 0, with the
    // banner already written.
    if (!WriteModuleList(&enumerator, &module, processId))
        return 0;

    // The keystroke that closes the box is delivered to this process: a keyboard hook's DLL is
    // loaded into it now, between the two walks.
    if (g_keystrokeSource)
        g_keystrokeSource();
    else
        MessageBoxA(NULL, kKeystrokePromptText, kKeystrokePromptCaption, MB_OK);

    int reported = 0;
    for (BOOL more = enumerator.FirstModule(processId, &module); more; more = enumerator.NextModule(processId, &module))
        reported += ExamineModule(hLog, results, module.Path());
    // The list is deleted only now, because IsNewModule reopens it for every examined module.
    DeleteFileA(kModuleListFile);
    return reported;
}

void SetKeystrokeSource(KeystrokeSource source)
{
    g_keystrokeSource = source;
}

BOOL IsNewModule(const char* listFileName, const char* modulePath)
{
    // The file is opened and read from the start on every call, so the cost is one full read of
    // the list for each DLL examined.
    CHandle list(CreateFileA(listFileName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!list.IsValid())
        return FALSE;
    CLineReader reader(list);
    char line[LIST_LINE_SIZE];
    for (;;)
    {
        memset(line, 0, sizeof(line));
        int length = 0;
        // When the reader yields no further line and nothing has matched, the path was not in the
        // first walk.
        if (!reader.Next(line, sizeof(line) - 1, &length))
            return TRUE;
        line[length] = '\0';   // the line feed
        // Drops the CR of a CRLF ending, so "C:\x\a.dll" followed by CR still matches the path.
        if (length > 0 && line[length - 1] == '\r')
            line[length - 1] = '\0';
        if (lstrcmpiA(line, modulePath) == 0)
            return FALSE;
    }
}

void GetFileVersionAndSize(const char* path, FileVersionAndSize* info)
{
    // Zeroing first means that every early exit leaves a version of 0.0.0.0.
    memset(info, 0, sizeof(*info));
    DWORD handle = 0;
    DWORD infoSize = GetFileVersionInfoSizeA(path, &handle);
    // A size of 0 means the file has no version resource; the file size is still measured below.
    if (infoSize > 0)
    {
        CHeapBlock block(infoSize);
        if (!block.Get())
            return;
        // A damaged version resource can make the query fault: that leaves the version at 0.
        VersionQuery query = {block.Get(), VS_FIXEDFILEINFO(), FALSE};
        if (GetFileVersionInfoA(path, 0, infoSize, block.Get()) && RunGuarded(QueryFixedVersion, &query) &&
            query.found)
        {
            // dwFileVersionMS 0x00060001 and dwFileVersionLS 0x1DB10000 give 6.1.7601.0.
            info->major = HIWORD(query.fixed.dwFileVersionMS);
            info->minor = LOWORD(query.fixed.dwFileVersionMS);
            info->build = HIWORD(query.fixed.dwFileVersionLS);
            info->revision = LOWORD(query.fixed.dwFileVersionLS);
        }
    }
    CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    // Only the low 32 bits of the size are read, then cast to int; -1 when the file cannot be
    // opened.
    info->size = file.IsValid() ? static_cast<int>(GetFileSize(file, NULL)) : -1;
}
