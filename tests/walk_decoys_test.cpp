// A hijacker's decoys planted before an ordinary entry, one row per kind of place a scanner walks
// (the values of a key, its subkeys, the lines of an INI or INF file, the entries of a folder):
// a long name, long data, binary data, a multi-string and a number. No decoy may end the walk: the
// ordinary entry behind them is always listed. In a walk of values a long name is passed over and
// long data is listed cut to 260 bytes; where one value is read per entry, data that does not fit
// leaves its field empty.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scanner.h"
#include "base/regutil.h"
#include "scan/activex_scanner.h"
#include "scan/autorun_scanner.h"
#include "scan/bho_scanner.h"
#include "scan/fileassoc_scanner.h"
#include "scan/searchhook_scanner.h"
#include "scan/toolbarbutton_scanner.h"
#include "scan/urlprefix_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/testutil.h"

namespace
{
using exttest::ScopedRegKey;
using testutil::ScopedRegValues;

const std::string kVersion = "Software\\Microsoft\\Windows\\CurrentVersion\\";
const std::string kRun = kVersion + "Run";
const std::string kShellServices = kVersion + "ShellServiceObjectDelayLoad";
const std::string kSharedTasks = kVersion + "Explorer\\SharedTaskScheduler";
const std::string kShellFolders = kVersion + "Explorer\\Shell Folders";
const char kPrefixes[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kHooks[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";

using testutil::Guards;

// A file held open without sharing while the scan runs.
class HeldFile
{
public:
    explicit HeldFile(const std::string& path)
        : m_h(CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL))
    {
    }
    ~HeldFile()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }

private:
    HANDLE m_h;
};

struct Entry
{
    std::string name;
    DWORD type;
    std::string data;     // the stored bytes
    std::string listed;   // the data as a walk of values lists it
    std::string read;     // the data as a single read gives it
};

// The decoys in the order a key lists them (the registry keeps names sorted), then the ordinary
// entry. The first decoy's name is too long for any name buffer.
std::vector<Entry> Entries(const std::string& ordinaryData)
{
    const std::string command = "C:\\evil.exe " + std::string(4988, 'x');   // 5000 characters
    return {
        {"{0" + std::string(250, 'n'), REG_SZ, "decoy.exe" + std::string(1, '\0'), "", ""},
        {"{1 Long command}", REG_SZ, command + '\0', command.substr(0, 260), ""},
        {"{2 Binary}", REG_BINARY, std::string(300, 'B'), std::string(260, 'B'), ""},
        {"{3 Multi-string}", REG_MULTI_SZ, std::string("first.exe\0second.exe\0\0", 22), "first.exe", "first.exe"},
        {"{4 Number}", REG_DWORD, std::string("12\0\0", 4), "12", "12"},
        {"{9 Ordinary}", REG_SZ, ordinaryData + '\0', ordinaryData, ordinaryData},
    };
}

enum Shown
{
    LISTED,      // a walk of values and their data: long data listed cut
    NAMES_ONLY   // a walk of value names: the data is not read
};

struct DecoyRow
{
    const char* place;
    ScanFunction scan;
    const char* resultFile;
    bool anyOrder;   // folder entries come in the file system's order
    // Plants the decoys and the ordinary entry; returns the lines the result file must hold in
    // this order, and fills absent with texts it must not hold.
    typedef std::vector<std::string> Lines;
    std::function<Lines(Guards&, const std::string& workDir, Lines* absent)> plant;
};

void Set(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& data)
{
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(root, path, name, type, data));
}

// root\parent\child, made and removed relative to its parent: a key path of more than 260
// characters cannot be passed to the ANSI registry functions whole.
class ScopedChildKey
{
public:
    ScopedChildKey(HKEY root, const std::string& parent, const std::string& child) : m_parent(NULL), m_child(child)
    {
        if (RegCreateKeyExA(root, parent.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_parent, NULL) != ERROR_SUCCESS)
        {
            m_parent = NULL;
            ADD_FAILURE() << "cannot make " << parent;
            return;
        }
        HKEY made;
        if (RegCreateKeyExA(m_parent, m_child.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &made, NULL) == ERROR_SUCCESS)
            RegCloseKey(made);
        else
            ADD_FAILURE() << "cannot make " << m_child;
    }
    ~ScopedChildKey()
    {
        if (!m_parent)
            return;
        DeleteRegTree(m_parent, m_child.c_str());
        RegCloseKey(m_parent);
    }
    ScopedChildKey(const ScopedChildKey&) = delete;
    ScopedChildKey& operator=(const ScopedChildKey&) = delete;

    // Sets a value of child\sub (sub "" for the child itself), making the keys on the way.
    void Set(const std::string& sub, const char* name, DWORD type, const std::string& data) const
    {
        HKEY child;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(m_parent, m_child.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &child, NULL));
        HKEY target = child;
        if (!sub.empty())
        {
            ASSERT_EQ(ERROR_SUCCESS,
                      RegCreateKeyExA(child, sub.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &target, NULL));
        }
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(target, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                                static_cast<DWORD>(data.size())));
        if (target != child)
            RegCloseKey(target);
        RegCloseKey(child);
    }

private:
    HKEY m_parent;
    std::string m_child;
};

// Stores an entry's data as the value name of parent\key\sub; a parent the test makes is removed again.
void StoreEntry(Guards& g, HKEY root, const std::string& parent, const std::string& key, const std::string& sub,
                const char* name, const Entry& e)
{
    if (!parent.empty())
        g.Add<ScopedRegKey>(root, parent);
    g.Add<ScopedChildKey>(root, parent, key).Set(sub, name, e.type, e.data);
}

// A row for a walk of one key's values.
DecoyRow ValueRow(const char* place, ScanFunction scan, const char* resultFile, HKEY root, const std::string& path,
                  Shown shown, std::function<std::string(const Entry&, const std::string& data)> line)
{
    auto plant = [=](Guards& g, const std::string&, std::vector<std::string>* absent) {
        g.Add<ScopedRegValues>(root, path);
        std::vector<std::string> lines;
        for (const Entry& e : Entries("ordinary.exe"))
        {
            Set(root, path, e.name.c_str(), e.type, e.data);
            if (e.name.size() > 99)
                absent->push_back(e.name);
            else
                lines.push_back(line(e, shown == LISTED ? e.listed : ""));
        }
        return lines;
    };
    return {place, scan, resultFile, false, plant};
}

// A row for a walk of subkeys, each entry's data stored where the scanner reads one value of it.
DecoyRow SubkeyRow(const char* place, ScanFunction scan, const char* resultFile,
                   std::function<std::string(const Entry&)> keyName,
                   std::function<void(Guards&, const std::string& key, const Entry&)> store,
                   std::function<std::string(const std::string& key, const std::string& data)> line)
{
    auto plant = [=](Guards& g, const std::string&, std::vector<std::string>* absent) {
        std::vector<std::string> lines;
        for (const Entry& e : Entries("ordinary.exe"))
        {
            std::string key = keyName(e);
            store(g, key, e);
            if (key.size() > 99)
                absent->push_back(key);
            else
                lines.push_back(line(key, e.read));
        }
        return lines;
    };
    return {place, scan, resultFile, false, plant};
}

std::string WindowsDir()
{
    char dir[MAX_PATH] = {0};
    GetWindowsDirectoryA(dir, sizeof(dir));
    return dir;
}

// Lines that do not fit a 1024-byte line buffer, hold bytes of no text, or are empty.
const std::string kDecoyLines = std::string(5000, 'x') + "\r\n" + "\x01\x02\x7f binary\r\n" + "\r\n" + "\n" + "\r\r\n";

// The download folder as ActiveXCache names it, holding one registered control.
std::string PrepareDownloadFolder(Guards& g, const std::string& workDir)
{
    std::string folder = workDir + "\\dl";
    CreateDirectoryA(folder.c_str(), NULL);
    g.Add<ScopedRegValues>(HKEY_LOCAL_MACHINE, kInternetSettingsKey, std::vector<std::string>{kActiveXCacheValue});
    Set(HKEY_LOCAL_MACHINE, kInternetSettingsKey, kActiveXCacheValue, REG_SZ, folder + '\0');
    testutil::WriteFileBytes(folder + "\\ctl.ocx", "MZ");
    return folder;
}

std::string Lower(std::string text)
{
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

std::vector<DecoyRow> Rows()
{
    auto runLine = [](const Entry& e, const std::string& data) { return "0=CUR=" + e.name + "=" + data + "\r\n"; };
    auto classLine = [](const char* tag) {
        return [tag](const Entry& e, const std::string& data) {
            return std::string("0=") + tag + "=" + e.name + "=" + data + "=\r\n";
        };
    };
    auto registerServer = [](Guards& g, const std::string& classId, const Entry& e) {
        StoreEntry(g, HKEY_CLASSES_ROOT, "CLSID", classId, "InprocServer32", NULL, e);
    };
    auto sameName = [](const Entry& e) { return e.name; };
    return {
        ValueRow("Run key", ScanAutoRun, "autorun.tmp", HKEY_CURRENT_USER, kRun, LISTED, runLine),
        ValueRow("shell service objects", ScanAutoRun, "autorun.tmp", HKEY_LOCAL_MACHINE, kShellServices, LISTED,
                 classLine("LMSSOD")),
        ValueRow("shared tasks", ScanAutoRun, "autorun.tmp", HKEY_LOCAL_MACHINE, kSharedTasks, LISTED,
                 classLine("LMSTS")),
        ValueRow("URL prefix list", ScanUrlPrefixes, "ieurlprefix.tmp", HKEY_LOCAL_MACHINE, kPrefixes, LISTED,
                 [](const Entry& e, const std::string& data) { return "01=" + e.name + "=" + data + "\r\n"; }),
        ValueRow("URL search hooks", ScanUrlSearchHooks, "ieurlsearchhook.tmp", HKEY_CURRENT_USER, kHooks, NAMES_ONLY,
                 [](const Entry& e, const std::string&) { return "1=" + e.name + "=\r\n"; }),
        ValueRow("browser toolbars", ScanBhoAndToolbars, "iebhotoolbar.tmp", HKEY_LOCAL_MACHINE, kIEToolbarKey,
                 NAMES_ONLY, [](const Entry& e, const std::string&) { return "01=" + e.name + "=\r\n"; }),

        SubkeyRow("browser helper objects", ScanBhoAndToolbars, "iebhotoolbar.tmp", sameName,
                  [registerServer](Guards& g, const std::string& key, const Entry& e) {
                      g.Add<ScopedRegKey>(HKEY_LOCAL_MACHINE, kHelperObjectsKey);
                      g.Add<ScopedChildKey>(HKEY_LOCAL_MACHINE, kHelperObjectsKey, key);
                      registerServer(g, key, e);
                  },
                  [](const std::string& key, const std::string& data) { return "00=" + key + "=" + data + "\r\n"; }),
        SubkeyRow("toolbar buttons", ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp", sameName,
                  [](Guards& g, const std::string& key, const Entry& e) {
                      StoreEntry(g, HKEY_LOCAL_MACHINE, kIEExtensionsKey, key, "", "Exec", e);
                  },
                  [](const std::string& key, const std::string& data) { return "00=" + key + "==" + data + "\r\n"; }),
        SubkeyRow("context menu entries", ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp", sameName,
                  [](Guards& g, const std::string& key, const Entry& e) {
                      StoreEntry(g, HKEY_CURRENT_USER, kIEMenuExtKey, key, "", NULL, e);
                  },
                  [](const std::string& key, const std::string& data) { return "01=" + key + "=" + data + "\r\n"; }),
        SubkeyRow("file type classes", ScanFileAssociations, "fa.tmp",
                  [](const Entry& e) {
                      // "exttest" and the entry's sort digit; the long name's class as long.
                      std::string digit = e.name.substr(1, 1);
                      return "exttest" + digit + (e.name.size() > 99 ? std::string(240, 'd') : "") + "file";
                  },
                  [](Guards& g, const std::string& key, const Entry& e) {
                      StoreEntry(g, HKEY_CLASSES_ROOT, "", key, "Shell\\open\\command", NULL, e);
                  },
                  [](const std::string& key, const std::string& data) { return "0=" + key + "=" + data + "\r\n"; }),

        {"registered classes searched for a control's server", ScanActiveX, "activex.tmp", false,
         [registerServer](Guards& g, const std::string& workDir, std::vector<std::string>* absent) {
             std::string folder = PrepareDownloadFolder(g, workDir);
             // Every decoy's server names the control, but none can be read whole: the control
             // is found through the ordinary class only.
             std::string server = folder + "\\ctl.ocx";
             for (Entry e : Entries(server))
             {
                 if (e.name.size() > 99)
                     e.data = server + '\0';
                 if (e.name == "{1 Long command}")
                     e.data = server + std::string(4000, ' ') + '\0';
                 if (e.name == "{2 Binary}")
                     e.data = server + std::string(300, 'B');
                 if (e.name == "{3 Multi-string}")
                     e.data = "first.exe" + std::string(1, '\0') + server + std::string(2, '\0');
                 if (e.name.size() > 99)
                     absent->push_back(e.name);
                 registerServer(g, e.name, e);
             }
             return std::vector<std::string>{"01={9 Ordinary}=" + Lower(server) + "=ctl.ocx=\r\n"};
         }},
        {"lines of an inf file", ScanActiveX, "activex.tmp", false,
         [](Guards& g, const std::string& workDir, std::vector<std::string>*) {
             std::string folder = PrepareDownloadFolder(g, workDir);
             testutil::WriteFileBytes(folder + "\\ctl.inf", kDecoyLines + "clsid={9 Ordinary}\r\n");
             return std::vector<std::string>{"00={9 Ordinary}==ctl.inf=\r\n"};
         }},
        {"entries of the download folder", ScanActiveX, "activex.tmp", true,
         [registerServer](Guards& g, const std::string& workDir, std::vector<std::string>* absent) {
             std::string folder = PrepareDownloadFolder(g, workDir);
             CreateDirectoryA((folder + "\\a folder.ocx").c_str(), NULL);
             testutil::WriteFileBytes(folder + "\\b held.inf", "clsid={8 Held}\r\n");
             g.Add<HeldFile>(folder + "\\b held.inf");
             testutil::WriteFileBytes(folder + "\\c" + std::string(200, 'l') + ".ocx", "MZ");
             registerServer(g, "{9 Ordinary}", Entries(folder + "\\ctl.ocx").back());
             absent->push_back("{8 Held}");
             return std::vector<std::string>{"01={9 Ordinary}=" + Lower(folder) + "\\ctl.ocx=ctl.ocx=\r\n"};
         }},
        {"lines of WIN.INI", ScanAutoRun, "autorun.tmp", false,
         [](Guards& g, const std::string&, std::vector<std::string>* absent) {
             std::string path = WindowsDir() + "\\win.ini";
             g.Add<testutil::ScopedFileRestore>(path);
             testutil::WriteFileBytes(path, "[windows]\r\nrun=" + kDecoyLines + "run=ordinary.exe\r\n");
             absent->push_back("xxxx");
             return std::vector<std::string>{"0=WIN.INI=run=ordinary.exe\r\n\r\n"};
         }},
        {"lines of SYSTEM.INI", ScanAutoRun, "autorun.tmp", false,
         [](Guards& g, const std::string&, std::vector<std::string>* absent) {
             std::string path = WindowsDir() + "\\system.ini";
             g.Add<testutil::ScopedFileRestore>(path);
             testutil::WriteFileBytes(path, "[boot]\r\nshell=" + kDecoyLines + "shell=Explorer.exe ordinary.exe\r\n");
             absent->push_back("xxxx");
             return std::vector<std::string>{"1=SYSTEM.INI=shell=Explorer.exe ordinary.exe\r\n\r\n"};
         }},
        {"entries of the start-up folder", ScanAutoRun, "autorun.tmp", true,
         [](Guards& g, const std::string& workDir, std::vector<std::string>* absent) {
             std::string folder = workDir + "\\start up";
             CreateDirectoryA(folder.c_str(), NULL);
             g.Add<ScopedRegValues>(HKEY_CURRENT_USER, kShellFolders, std::vector<std::string>{"Startup"});
             Set(HKEY_CURRENT_USER, kShellFolders, "Startup", REG_SZ, folder + '\0');
             CreateDirectoryA((folder + "\\a folder").c_str(), NULL);
             testutil::WriteFileBytes(folder + "\\b hidden.exe", "x");
             SetFileAttributesA((folder + "\\b hidden.exe").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
             std::string longName = "c" + std::string(200, 'l') + ".lnk";
             testutil::WriteFileBytes(folder + "\\" + longName, "x");
             testutil::WriteFileBytes(folder + "\\z ordinary.lnk", "x");
             absent->push_back("=a folder\r\n");
             return std::vector<std::string>{"0=STARTUP=" + folder + "=b hidden.exe\r\n",
                                             "0=STARTUP=" + folder + "=" + longName + "\r\n",
                                             "0=STARTUP=" + folder + "=z ordinary.lnk\r\n"};
         }},
    };
}
}

TEST(WalkDecoys, NoDecoyHidesTheEntriesBehindIt)
{
    for (const DecoyRow& row : Rows())
    {
        SCOPED_TRACE(row.place);
        testutil::ScopedWorkDir work;
        std::string result;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
        {
            Guards guards;
            expected = row.plant(guards, work.Path(), &absent);
            result = testutil::RunScanner(row.scan, row.resultFile).result;
        }
        ASSERT_FALSE(expected.empty());
        size_t from = 0;
        for (const std::string& line : expected)
        {
            size_t at = result.find(line, row.anyOrder ? 0 : from);
            EXPECT_NE(std::string::npos, at) << "missing " << line << "in\n" << result;
            if (at != std::string::npos)
                from = at + line.size();
        }
        for (const std::string& text : absent)
            EXPECT_EQ(std::string::npos, result.find(text)) << text;
    }
}
