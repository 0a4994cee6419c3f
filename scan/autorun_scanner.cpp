#include "scan/autorun_scanner.h"

#include <string.h>

#include "app/globals.h"
#include "base/handles.h"
#include "base/key_walk.h"
#include "base/lineio.h"
#include "base/listed_text.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/browser_common.h"
#include "scan/class_server.h"

namespace
{
enum
{
    DESCRIPTION_SIZE = REF_SHORT_TEXT_SIZE,
    // "shell=Explorer.exe   " with its three trailing blanks: a shell line no longer than this,
    // line end included, is taken for the standard shell.
    STANDARD_SHELL_LINE_LENGTH = 21
};

enum KeyKind
{
    KIND_RUN,             // value name and command, judged as an auto-run entry
    KIND_SHELL_SERVICE,   // value name and the class id in the data
    KIND_SHARED_TASK      // the class id as value name and a description as data
};

// The log names a key by its root's short name and its path: "HKCU\Software\...".
struct AutoRunKey
{
    HKEY root;
    const char* path;
    const char* tag;
    KeyKind kind;
};

const AutoRunKey kAutoRunKeys[] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "CUR", KIND_RUN},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "CURO", KIND_RUN},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", "CURS", KIND_RUN},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "LMR", KIND_RUN},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "LMRO", KIND_RUN},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", "LMRS", KIND_RUN},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\policies\\Explorer\\Run", "CUPER", KIND_RUN},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\policies\\Explorer\\Run", "LMPER", KIND_RUN},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad", "LMSSOD",
     KIND_SHELL_SERVICE},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", "LMSTS",
     KIND_SHARED_TASK},
};

const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct StartupFolder
{
    HKEY root;
    const char* valueName;
};

const StartupFolder kStartupFolders[] = {
    {HKEY_CURRENT_USER, "startup"},
    {HKEY_LOCAL_MACHINE, "Common Startup"},
};

int CheckAutoRunEntry(const char* name, const char* command, char* description, size_t size)
{
    memset(description, 0, size);
    int flag = 0;
    if (g_pReference)
        g_pReference->CheckAutoRun(name, command, &flag, description);
    description[size - 1] = '\0';
    return flag;
}

int CheckClassEntry(KeyKind kind, const char* name, const char* data, const char* dllPath)
{
    int flag = 0;
    if (!g_pReference)
        return flag;
    if (kind == KIND_SHELL_SERVICE)
        g_pReference->CheckShellServiceObject(name, data, dllPath, &flag);
    else
        g_pReference->CheckSharedTask(name, data, &flag);
    return flag;
}

// TRUE when the line's text before its first "=" is key, compared without regard to case and
// without trimming.
BOOL IsIniKey(const char* line, const char* key)
{
    const char* equals = strchr(line, '=');
    if (!equals)
        return FALSE;
    size_t keyLength = strlen(key);
    return static_cast<size_t>(equals - line) == keyLength && _strnicmp(line, key, keyLength) == 0;
}

// One line of an INI file as read: its bytes, zeros inside it included, and its line feed if any.
struct IniLine
{
    const char* text;
    size_t length;
};

class CAutoRunScan
{
public:
    CAutoRunScan(HANDLE log, HANDLE result) : m_out(log, result), m_found(0) {}

    void ScanKey(const AutoRunKey& location);
    void ScanStartupFolder(const StartupFolder& folder);
    void ScanWinIni();
    void ScanSystemIni();
    int Found() const { return m_found; }

private:
    // data is the value's data as a C string, for the checks; listedData what the lines show of it.
    void RecordRunValue(const AutoRunKey& location, const char* name, const char* command, const char* listedData);
    void RecordClassValue(const AutoRunKey& location, const char* name, const char* data, const char* listedData);
    void WriteKeyLines(const AutoRunKey& location, const char* listedName, const char* listedData);
    void RecordStartupFile(const char* folder, const char* fileName);
    void WriteSuspiciousLine(int flag, const char* description);
    void WriteIniItem(const char* iniPath, const IniLine& line, const char* resultHead);

    typedef void (CAutoRunScan::*IniLineVisitor)(const char* iniPath, const IniLine& line);
    void ReadIniFile(const char* fileName, IniLineVisitor visit);
    void VisitWinIniLine(const char* iniPath, const IniLine& line);
    void VisitSystemIniLine(const char* iniPath, const IniLine& line);

    CScanOutput m_out;
    int m_found;
};

void CAutoRunScan::ScanKey(const AutoRunKey& location)
{
    // Read access is all a scan needs; asking for more would hide the machine's keys from
    // users without administrator rights.
    CRegKey key;
    LONG opened = key.Open(location.root, location.path);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("autorun: %s\\%s not opened (error %ld)", RootKeyName(location.root), location.path, opened);
        return;
    }
    // A value that does not fit the buffers ends nothing: a long name is passed over, long data
    // is listed cut, and the values behind it are listed as usual.
    char name[LISTED_NAME_SIZE];
    char data[LISTED_DATA_SIZE];
    ForEachValue(key, name, sizeof(name), data, sizeof(data),
                 [&](const char* valueName, const char* valueData, DWORD, size_t listedLength) {
                     CListedText listedData(valueData, listedLength);
                     if (location.kind == KIND_RUN)
                         RecordRunValue(location, valueName, valueData, listedData.Text());
                     else
                         RecordClassValue(location, valueName, valueData, listedData.Text());
                 });
}

void CAutoRunScan::WriteKeyLines(const AutoRunKey& location, const char* listedName, const char* listedData)
{
    m_out.Log("Registry Path :%s\\%s\r\n", RootKeyName(location.root), location.path);
    m_out.Log("Value Name    :%s\r\n", listedName);
    m_out.Log("Value         :%s\r\n", listedData);
}

void CAutoRunScan::WriteSuspiciousLine(int flag, const char* description)
{
    if (flag)
        m_out.Log("Suspicious    :%s - %s\r\n\r\n", "Yes", CListedText(description).Text());
    else
        m_out.Log("Suspicious    :%s\r\n\r\n", "No");
}

void CAutoRunScan::RecordRunValue(const AutoRunKey& location, const char* name, const char* command,
                                  const char* listedData)
{
    char description[DESCRIPTION_SIZE];
    int flag = CheckAutoRunEntry(name, command, description, sizeof(description));
    if (flag)
        ++m_found;
    CListedText listedName(name);
    WriteKeyLines(location, listedName.Text(), listedData);
    WriteSuspiciousLine(flag, description);
    if (flag)
        m_out.Result("1=%s=%s=%s=%s\r\n", location.tag, listedName.Text(), listedData, CListedText(description).Text());
    else
        m_out.Result("0=%s=%s=%s\r\n", location.tag, listedName.Text(), listedData);
}

void CAutoRunScan::RecordClassValue(const AutoRunKey& location, const char* name, const char* data,
                                    const char* listedData)
{
    // A shell service object names its class in the data, a shared task in the value name.
    const char* classId = location.kind == KIND_SHELL_SERVICE ? data : name;
    char dllPath[CLASS_SERVER_SIZE];
    ReadClassServer(classId, kInprocServerKey, dllPath, sizeof(dllPath));
    // These checks return no description: a flagged entry shows an empty one.
    const char* description = "";
    int flag = CheckClassEntry(location.kind, name, data, dllPath);
    if (flag)
        ++m_found;
    CListedText listedName(name);
    CListedText listedDll(dllPath);
    WriteKeyLines(location, listedName.Text(), listedData);
    m_out.Log("Dll Path      :%s\r\n", listedDll.Text());
    WriteSuspiciousLine(flag, description);
    if (flag)
        m_out.Result("1=%s=%s=%s=%s=%s\r\n", location.tag, listedName.Text(), listedData, listedDll.Text(), description);
    else
        m_out.Result("0=%s=%s=%s=%s\r\n", location.tag, listedName.Text(), listedData, listedDll.Text());
}

void CAutoRunScan::ScanStartupFolder(const StartupFolder& startup)
{
    char folder[MAX_PATH + 1];   // a path of up to 260 bytes
    if (!ReadRegText(startup.root, kShellFolders, startup.valueName, folder, sizeof(folder)) || !folder[0])
    {
        SV_TRACE("autorun: no start-up folder in %s\\%s, value %s", RootKeyName(startup.root), kShellFolders,
                 startup.valueName);
        return;
    }
    // Listed by its full path: the process's current directory, where the other result files
    // live, stays as it is.
    char pattern[MAX_PATH + 8];
    size_t length = strlen(folder);
    FormatText(pattern, sizeof(pattern), "%s%s*.*", folder, folder[length - 1] == '\\' ? "" : "\\");
    WIN32_FIND_DATAA found;
    CFindHandle find;
    if (!find.First(pattern, &found))
        return;
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            RecordStartupFile(folder, found.cFileName);
    } while (find.Next(&found));
}

void CAutoRunScan::RecordStartupFile(const char* folder, const char* fileName)
{
    CListedText listedFolder(folder);
    CListedText listedFile(fileName);
    m_out.Log("Start Path    :%s\r\n", listedFolder.Text());
    m_out.Log("File Name     :%s\r\n\r\n", listedFile.Text());
    m_out.Result("0=STARTUP=%s=%s\r\n", listedFolder.Text(), listedFile.Text());
}

void CAutoRunScan::ScanWinIni()
{
    ReadIniFile("win.ini", &CAutoRunScan::VisitWinIniLine);
}

void CAutoRunScan::ScanSystemIni()
{
    ReadIniFile("system.ini", &CAutoRunScan::VisitSystemIniLine);
}

void CAutoRunScan::ReadIniFile(const char* fileName, IniLineVisitor visit)
{
    char windowsDir[MAX_PATH];
    memset(windowsDir, 0, sizeof(windowsDir));
    UINT length = GetWindowsDirectoryA(windowsDir, sizeof(windowsDir));
    if (length == 0 || length >= sizeof(windowsDir))
        return;
    char iniPath[MAX_PATH + 16];
    FormatText(iniPath, sizeof(iniPath), "%s\\%s", windowsDir, fileName);
    CHandle file(CreateFileA(iniPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
    {
        SV_TRACE("autorun: %s not opened (error %lu)", iniPath, GetLastError());
        return;
    }

    // Every line is read, also those after an empty one: an empty line must not hide the
    // lines behind it. The reader zeroes a line that does not fit and hands its rest out as
    // further pieces; such a line is skipped whole, so its tail is never taken for a line.
    const int limit = INI_LINE_SIZE - 1;   // the buffer always keeps a terminating zero
    CLineReader reader(file);
    char line[INI_LINE_SIZE];
    BOOL insideLongLine = FALSE;
    for (;;)
    {
        memset(line, 0, sizeof(line));
        int count = 0;
        if (!reader.Next(line, limit, &count))
            break;
        if (count == limit)
        {
            insideLongLine = TRUE;
            continue;
        }
        if (insideLongLine)
        {
            insideLongLine = FALSE;
            continue;
        }
        // Its line feed, when it has one, is stored after the counted bytes.
        IniLine read = {line, static_cast<size_t>(count) + (line[count] == '\n' ? 1 : 0)};
        (this->*visit)(iniPath, read);
    }
}

void CAutoRunScan::VisitWinIniLine(const char* iniPath, const IniLine& line)
{
    if (IsIniKey(line.text, "run") || IsIniKey(line.text, "load"))
        WriteIniItem(iniPath, line, "0=WIN.INI");
}

void CAutoRunScan::VisitSystemIniLine(const char* iniPath, const IniLine& line)
{
    if (!IsIniKey(line.text, "shell") || strlen(line.text) <= STANDARD_SHELL_LINE_LENGTH)
        return;
    ++m_found;
    WriteIniItem(iniPath, line, "1=SYSTEM.INI");
}

void CAutoRunScan::WriteIniItem(const char* iniPath, const IniLine& line, const char* resultHead)
{
    m_out.Log("File Path     :%s\r\n", CListedText(iniPath).Text());
    // The line keeps its own line end, so an empty line follows it in both files; a line end
    // anywhere else in it is listed escaped.
    CListedLine listedLine(line.text, line.length);
    m_out.Log("Item          :%s\r\n\r\n", listedLine.Text());
    m_out.Result("%s=%s\r\n", resultHead, listedLine.Text());
}
}

int ScanAutoRun(HANDLE hLog)
{
    CResultFile result;
    if (!result.Create("autorun.tmp"))
    {
        SV_TRACE("autorun: autorun.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All Auto-Run Programs");

    CAutoRunScan scan(hLog, result.Handle());
    for (size_t i = 0; i < ARRAYSIZE(kAutoRunKeys); ++i)
        scan.ScanKey(kAutoRunKeys[i]);
    for (size_t i = 0; i < ARRAYSIZE(kStartupFolders); ++i)
        scan.ScanStartupFolder(kStartupFolders[i]);
    scan.ScanWinIni();
    scan.ScanSystemIni();
    return scan.Found();
}
