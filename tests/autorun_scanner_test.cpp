/*
 * Sets up every place an auto-run scan reads for each row of a case table: the ten Run-type
 * registry keys, CLSID InprocServer32 entries, the user and common start-up folders, WIN.INI and
 * SYSTEM.INI. It then runs ScanAutoRun through testutil::RunScanner and compares the result file,
 * the log section and the found count with the row byte for byte. AutoRunPlaces saves the registry
 * values and INI files before a case and puts them back when it leaves scope, MadeFiles removes
 * what the case put in start-up folders, and ScopedWorkDir gives each case its own folder. Folder
 * tokens in the expected text are replaced with real paths just before comparing. After the last
 * case, both INI files must hold the bytes they had before the first.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/regutil.h"
#include "scan/autorun_scanner.h"
#include "tests/testutil.h"

namespace
{
using testutil::ScopedRegValues;

// Ends in a backslash, so each key path below is built by plain concatenation; for example,
// kVersion + "Run" ends in "CurrentVersion\\Run".
const std::string kVersion = "Software\\Microsoft\\Windows\\CurrentVersion\\";
// Holds the "Startup" value under HKCU and the "Common Startup" value under HKLM; ReadShellFolder
// reads them, and PrepareStartup overwrites them in every mode but WINE_FOLDERS.
const std::string kShellFolders = kVersion + "Explorer\\Shell Folders";
// Put in front of each case's log before comparing, so a case that expects no entries still
// expects this banner as its whole log.
const std::string kBanner = "\r\n====================All Auto-Run Programs====================\r\n";

// A root and a subkey path, which ScopedRegValues and SetRegValue take separately.
struct RunKey
{
    HKEY root;
    std::string path;
};

// The ten keys the scanner lists, in its order.
const RunKey kRunKeys[] = {
    {HKEY_CURRENT_USER, kVersion + "Run"},
    {HKEY_CURRENT_USER, kVersion + "RunOnce"},
    {HKEY_CURRENT_USER, kVersion + "RunServices"},
    {HKEY_LOCAL_MACHINE, kVersion + "Run"},
    {HKEY_LOCAL_MACHINE, kVersion + "RunOnce"},
    {HKEY_LOCAL_MACHINE, kVersion + "RunServices"},
    {HKEY_CURRENT_USER, kVersion + "policies\\Explorer\\Run"},
    {HKEY_LOCAL_MACHINE, kVersion + "policies\\Explorer\\Run"},
    {HKEY_LOCAL_MACHINE, kVersion + "ShellServiceObjectDelayLoad"},
    {HKEY_LOCAL_MACHINE, kVersion + "Explorer\\SharedTaskScheduler"},
};
// Indexes kRunKeys by position, so its order must match the array's; the same short names appear
// as the second field of each expected result line, for example LMSSOD for the
// ShellServiceObjectDelayLoad key.
enum { CUR, CURO, CURS, LMR, LMRO, LMRS, CUPER, LMPER, LMSSOD, LMSTS };

// Class ids only these tests register.
const char kClassA[] = "{B7E05C01-5EB1-4C2E-9A51-0000000000A1}";
const char kClassB[] = "{B7E05C01-5EB1-4C2E-9A51-0000000000B2}";
const char kClassC[] = "{B7E05C01-5EB1-4C2E-9A51-0000000000C3}";
const char kClassD[] = "{B7E05C01-5EB1-4C2E-9A51-0000000000D4}";

// One registry value a case writes into a Run-type key before the scan.
struct Value
{
    int key;   // index into kRunKeys
    std::string name;
    // Written as given whatever the data, so a case can store a REG_DWORD whose bytes are text, as
    // the row with "ABC" does, or a REG_BINARY that holds a zero.
    DWORD type;
    std::string data;   // the stored bytes
};

// Gives string data as the registry stores it: the text plus one terminating zero, so "beta.exe"
// becomes 9 bytes; passing REG_EXPAND_SZ stores the same bytes under that type.
Value Sz(int key, const std::string& name, const std::string& text, DWORD type = REG_SZ)
{
    return Value{key, name, type, text + '\0'};
}

// A DLL path written as the default value of HKCR\CLSID\<classId>\InprocServer32; the rows expect
// it in the Dll Path line of the entry naming that class id, and an empty Dll Path where no such
// key was made.
struct ClassDll
{
    const char* classId;
    DWORD type;
    std::string path;
};

// Chooses which folders PrepareStartup points the Shell Folders values at before the scan.
enum StartupMode
{
    WINE_FOLDERS,   // the folders Wine names in Shell Folders
    TEST_FOLDERS,   // "<DIR>\user startup" and "<DIR>\common startup"
    GONE_FOLDERS    // the user's value names a missing folder, the common value is absent
};

struct StartupFile
{
    // True puts the entry in the common start-up folder, false in the user's.
    bool common;
    std::string name;
    DWORD attributes;   // FILE_ATTRIBUTE_DIRECTORY makes a folder
};

// One scan: what is written before it, and what its result file, log and found count must hold
// after it.
struct AutoRunCase
{
    const char* name;
    std::vector<Value> values;
    std::vector<ClassDll> classes;
    // Lines handed to testutil::ScopedReference, each in the form kind | pattern | 1 |
    // description. For flagged Run entries the description ends the result line and follows "Yes -
    // " in the log, while flagged shell service objects and shared tasks show an empty field
    // there.
    std::vector<std::string> rules;
    StartupMode startup;
    std::vector<StartupFile> startupFiles;
    // An empty string still writes the file, as an empty file; only NULL makes WriteIni delete it.
    const char* winIni;      // NULL: no WIN.INI
    const char* systemIni;   // NULL: no SYSTEM.INI
    std::string result;      // <DIR>, <WIN>, <USTART>, <CSTART> stand for the folders
    std::string log;         // the section after its banner
    // Compared with out.found; in every row below it equals the number of result lines that begin
    // with "1=".
    int found;
};

// Builds the long names, data and INI lines that the length-boundary rows need.
std::string Repeat(char c, size_t count)
{
    return std::string(count, c);
}

// Builds the table anew on each call. longIni is static because a row keeps only longIni.c_str()
// in its const char* winIni field, and that pointer must still be valid when the test reads the
// row after Cases has returned.
std::vector<AutoRunCase> Cases()
{
    // 1 + 119 = 120 characters; the row expects the value with this name to be left out while its
    // neighbours in the same key are listed.
    const std::string longName = "M" + Repeat('x', 119);
    // With the zero that Sz adds, this stores 260 bytes, which the row expects to be listed whole,
    // while 300 'b' bytes plus their zero are expected cut to 260.
    const std::string data259 = Repeat('a', 259);
    // Expected in the result whole, with its own "\r\n" kept and another "\r\n" added after it.
    const std::string longIniLine = "run=" + Repeat('z', 1017) + "\r\n";   // 1022 bytes before its line feed
    // Neither this line nor any piece of it is expected in the output.
    const std::string tooLongIniLine = "run=" + Repeat('w', 1018) + "\r\n"; // 1023: one more than fits
    // After the two run lines comes a load line of 5 + 1200 = 1205 characters, then 1023 'y' bytes
    // with no line end, so "run=tail.exe" joins them into one line far over the limit. The row
    // expects that whole line skipped, so tail.exe must not show even though its text begins with
    // run=, while the following run=ok.exe must show.
    static const std::string longIni = "[windows]\r\n" + longIniLine + tooLongIniLine + "load=" + Repeat('v', 1200) +
                                       "\r\n" + Repeat('y', 1023) + "run=tail.exe\r\nrun=ok.exe\r\n";
    // Result lines read flag=place=name=data, with the rule's description appended to flagged Run
    // entries; INI lines keep their own line end and gain "\r\n". The first row shows that an
    // empty load= or run= line in WIN.INI is still listed, and that "shell=Explorer.exe" alone in
    // SYSTEM.INI gives nothing.
    return {
        {"empty places and the two empty lines of WIN.INI", {}, {}, {}, WINE_FOLDERS, {},
         "[windows]\r\nload=\r\nrun=\r\nNullPort=None\r\n", "[boot]\r\nshell=Explorer.exe\r\n",
         "0=WIN.INI=load=\r\n\r\n"
         "0=WIN.INI=run=\r\n\r\n",
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :load=\r\n\r\n\r\n"
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :run=\r\n\r\n\r\n",
         0},

        {"every Run-type key in its order, data as stored",
         {Sz(LMPER, "Theta", "theta.exe"), Sz(CUPER, "Eta", "eta.exe"), Sz(LMRS, "Zeta", "zeta.exe"),
          Sz(LMRO, "Epsilon", "eps.exe"), Sz(LMR, "Delta", "%SystemRoot%\\delta.exe", REG_EXPAND_SZ),
          Value{CURS, "Gamma", REG_DWORD, std::string("ABC\0", 4)}, Sz(CURO, "Beta", "beta.exe"),
          Sz(CUR, "Alpha", "C:\\apps\\alpha.exe /opt=1 /x=2"), Sz(CUR, "", "default.exe")},
         {}, {}, WINE_FOLDERS, {}, "", "",
         "0=CUR==default.exe\r\n"
         "0=CUR=Alpha=C:\\apps\\alpha.exe /opt=1 /x=2\r\n"
         "0=CURO=Beta=beta.exe\r\n"
         "0=CURS=Gamma=ABC\r\n"
         "0=LMR=Delta=%SystemRoot%\\delta.exe\r\n"
         "0=LMRO=Epsilon=eps.exe\r\n"
         "0=LMRS=Zeta=zeta.exe\r\n"
         "0=CUPER=Eta=eta.exe\r\n"
         "0=LMPER=Theta=theta.exe\r\n",
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :\r\n"
         "Value         :default.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :Alpha\r\n"
         "Value         :C:\\apps\\alpha.exe /opt=1 /x=2\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :Beta\r\n"
         "Value         :beta.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\r\n"
         "Value Name    :Gamma\r\n"
         "Value         :ABC\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :Delta\r\n"
         "Value         :%SystemRoot%\\delta.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :Epsilon\r\n"
         "Value         :eps.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\r\n"
         "Value Name    :Zeta\r\n"
         "Value         :zeta.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\policies\\Explorer\\Run\r\n"
         "Value Name    :Eta\r\n"
         "Value         :eta.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\policies\\Explorer\\Run\r\n"
         "Value Name    :Theta\r\n"
         "Value         :theta.exe\r\n"
         "Suspicious    :No\r\n\r\n",
         0},

        {"a 120-character value name is passed over, the values after it and the other keys are listed",
         {Sz(CUR, "A first", "first.exe"), Sz(CUR, longName, "hidden.exe"), Sz(CUR, "Z later", "later.exe"),
          Sz(LMR, "Other", "other.exe")},
         {}, {}, WINE_FOLDERS, {}, "", "",
         "0=CUR=A first=first.exe\r\n"
         "0=CUR=Z later=later.exe\r\n"
         "0=LMR=Other=other.exe\r\n",
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :A first\r\n"
         "Value         :first.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :Z later\r\n"
         "Value         :later.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :Other\r\n"
         "Value         :other.exe\r\n"
         "Suspicious    :No\r\n\r\n",
         0},

        {"data of 260 bytes is listed whole, longer data cut to 260 bytes, the values after it listed",
         {Sz(CURO, "A", data259), Sz(CURO, "B", Repeat('b', 300)), Sz(CURO, "C", "c.exe")},
         {}, {}, WINE_FOLDERS, {}, "", "",
         "0=CURO=A=" + data259 + "\r\n"
         "0=CURO=B=" + Repeat('b', 260) + "\r\n"
         "0=CURO=C=c.exe\r\n",
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :A\r\n"
         "Value         :" + data259 + "\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :B\r\n"
         "Value         :" + Repeat('b', 260) + "\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :C\r\n"
         "Value         :c.exe\r\n"
         "Suspicious    :No\r\n\r\n",
         0},

        {"flagged Run entries carry the component's description",
         {Sz(CUR, "Sneaky", "C:\\x\\sneak.exe"), Sz(CUR, "Tame", "tame.exe"),
          Sz(LMR, "Loader", "C:\\x\\evil.exe -s")},
         {}, {"autorunname | Sneaky | 1 | Test start-up trojan", "autorun | *\\evil.exe* | 1 | Evil loader"},
         WINE_FOLDERS, {}, "", "",
         "1=CUR=Sneaky=C:\\x\\sneak.exe=Test start-up trojan\r\n"
         "0=CUR=Tame=tame.exe\r\n"
         "1=LMR=Loader=C:\\x\\evil.exe -s=Evil loader\r\n",
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :Sneaky\r\n"
         "Value         :C:\\x\\sneak.exe\r\n"
         "Suspicious    :Yes - Test start-up trojan\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :Tame\r\n"
         "Value         :tame.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :Loader\r\n"
         "Value         :C:\\x\\evil.exe -s\r\n"
         "Suspicious    :Yes - Evil loader\r\n\r\n",
         2},

        {"shell service objects and shared tasks with their DLLs; flagged ones end in an empty field",
         {Sz(LMSSOD, "Flagged SSO", kClassA), Sz(LMSSOD, "Plain SSO", kClassB),
          Sz(LMSTS, kClassC, "Test task"), Sz(LMSTS, kClassD, "Bad task")},
         {{kClassA, REG_SZ, "C:\\test\\sso.dll"}, {kClassC, REG_EXPAND_SZ, "%SystemRoot%\\task.dll"}},
         {std::string("sso | ") + kClassA + " | 1 | Test shell service object",
          std::string("sharedtask | ") + kClassD + " | 1 | Test shared task"},
         WINE_FOLDERS, {}, "", "",
         std::string("1=LMSSOD=Flagged SSO=") + kClassA + "=C:\\test\\sso.dll=\r\n"
         "0=LMSSOD=Plain SSO=" + kClassB + "=\r\n"
         "0=LMSTS=" + kClassC + "=Test task=%SystemRoot%\\task.dll\r\n"
         "1=LMSTS=" + kClassD + "=Bad task==\r\n",
         std::string("Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad\r\n"
                     "Value Name    :Flagged SSO\r\n"
                     "Value         :") + kClassA + "\r\n"
         "Dll Path      :C:\\test\\sso.dll\r\n"
         "Suspicious    :Yes - \r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad\r\n"
         "Value Name    :Plain SSO\r\n"
         "Value         :" + kClassB + "\r\n"
         "Dll Path      :\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler\r\n"
         "Value Name    :" + kClassC + "\r\n"
         "Value         :Test task\r\n"
         "Dll Path      :%SystemRoot%\\task.dll\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler\r\n"
         "Value Name    :" + kClassD + "\r\n"
         "Value         :Bad task\r\n"
         "Dll Path      :\r\n"
         "Suspicious    :Yes - \r\n\r\n",
         2},

        {"start-up folders: the user's first, hidden and system files listed, folders not",
         {}, {}, {}, TEST_FOLDERS,
         {{false, "user app.lnk", FILE_ATTRIBUTE_NORMAL}, {false, "sub folder", FILE_ATTRIBUTE_DIRECTORY},
          {true, "common.exe", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}},
         "", "",
         "0=STARTUP=<DIR>\\user startup=user app.lnk\r\n"
         "0=STARTUP=<DIR>\\common startup=common.exe\r\n",
         "Start Path    :<DIR>\\user startup\r\n"
         "File Name     :user app.lnk\r\n\r\n"
         "Start Path    :<DIR>\\common startup\r\n"
         "File Name     :common.exe\r\n\r\n",
         0},

        {"start-up folders as Wine names them", {}, {}, {}, WINE_FOLDERS,
         {{false, "browser-test-user.lnk", FILE_ATTRIBUTE_NORMAL}, {true, "browser-test-common.lnk", FILE_ATTRIBUTE_NORMAL}},
         "", "",
         "0=STARTUP=<USTART>=browser-test-user.lnk\r\n"
         "0=STARTUP=<CSTART>=browser-test-common.lnk\r\n",
         "Start Path    :<USTART>\r\n"
         "File Name     :browser-test-user.lnk\r\n\r\n"
         "Start Path    :<CSTART>\r\n"
         "File Name     :browser-test-common.lnk\r\n\r\n",
         0},

        {"a start-up folder that no longer exists gives nothing", {}, {}, {}, GONE_FOLDERS, {}, "", "", "", "", 0},

        {"WIN.INI: keys compared whole and without regard to case, empty lines hide nothing", {}, {}, {},
         WINE_FOLDERS, {},
         "[windows]\r\nRUN=C:\\caps.exe\r\n run=C:\\blank.exe\r\nrunner=C:\\no.exe\r\nload\r\n\n"
         "load=C:\\after-empty-line.exe\n\r\nLoad=C:\\x.exe a=b\r\n[other]\r\nrun=C:\\last.exe",
         "",
         "0=WIN.INI=RUN=C:\\caps.exe\r\n\r\n"
         "0=WIN.INI=load=C:\\after-empty-line.exe\n\r\n"
         "0=WIN.INI=Load=C:\\x.exe a=b\r\n\r\n"
         "0=WIN.INI=run=C:\\last.exe\r\n",
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :RUN=C:\\caps.exe\r\n\r\n\r\n"
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :load=C:\\after-empty-line.exe\n\r\n\r\n"
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :Load=C:\\x.exe a=b\r\n\r\n\r\n"
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :run=C:\\last.exe\r\n\r\n",
         0},

        {"WIN.INI: a line too long for the buffer is skipped whole, its tail is no line", {}, {}, {},
         WINE_FOLDERS, {}, longIni.c_str(), "",
         "0=WIN.INI=" + longIniLine + "\r\n"
         "0=WIN.INI=run=ok.exe\r\n\r\n",
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :" + longIniLine + "\r\n\r\n"
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :run=ok.exe\r\n\r\n\r\n",
         0},

        {"SYSTEM.INI: a shell line is recorded by its length alone", {}, {}, {}, WINE_FOLDERS, {}, "",
         "[boot]\r\nshell=Explorer.exe\r\nshell=Explorer.exe \r\nshell=evil.exe\r\n"
         "shell=Explorer.exe evil.exe\r\n\nShell=Explorer.exe   \n shell=Explorer.exe other.exe\r\n",
         "1=SYSTEM.INI=shell=Explorer.exe evil.exe\r\n\r\n"
         "1=SYSTEM.INI=Shell=Explorer.exe   \n\r\n",
         "File Path     :<WIN>\\system.ini\r\n"
         "Item          :shell=Explorer.exe evil.exe\r\n\r\n\r\n"
         "File Path     :<WIN>\\system.ini\r\n"
         "Item          :Shell=Explorer.exe   \n\r\n\r\n",
         2},

        {"missing WIN.INI and SYSTEM.INI are skipped", {}, {}, {}, WINE_FOLDERS, {}, NULL, NULL, "", "", 0},

        // A hijacker's names and data: every control byte inside a field is listed escaped, so
        // each value stays one line of each file and no text of his becomes a line of its own.
        {"line breaks, a forged result line, a forged log block and a boundary line in Run names and data",
         {Sz(CUR, "A Boundary", "c:\\sv\\boundary.exe\r\n--#BOUNDARY#\r\ntext\r\n--#BOUNDARY#--"),
          Sz(CUR, "B Forged\r\n0=CUR=Victim", "victim.exe\r\n1=CUR=Other=c:\\other.exe"),
          Sz(CUR, "C Log", "a.exe\r\n\r\nSuspicious    :No\r\n\r\nRegistry Path :HKLM\\x"),
          Sz(CUR, "D Lone\rCR\nLF", std::string("x\x1b[31m\x7f\tTab\x01", 13))},
         {}, {}, WINE_FOLDERS, {}, "", "",
         "0=CUR=A Boundary=c:\\sv\\boundary.exe<0D><0A>--#BOUNDARY#<0D><0A>text<0D><0A>--#BOUNDARY#--\r\n"
         "0=CUR=B Forged<0D><0A>0=CUR=Victim=victim.exe<0D><0A>1=CUR=Other=c:\\other.exe\r\n"
         "0=CUR=C Log=a.exe<0D><0A><0D><0A>Suspicious    :No<0D><0A><0D><0A>Registry Path :HKLM\\x\r\n"
         "0=CUR=D Lone<0D>CR<0A>LF=x<1B>[31m<7F>\tTab<01>\r\n",
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :A Boundary\r\n"
         "Value         :c:\\sv\\boundary.exe<0D><0A>--#BOUNDARY#<0D><0A>text<0D><0A>--#BOUNDARY#--\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :B Forged<0D><0A>0=CUR=Victim\r\n"
         "Value         :victim.exe<0D><0A>1=CUR=Other=c:\\other.exe\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :C Log\r\n"
         "Value         :a.exe<0D><0A><0D><0A>Suspicious    :No<0D><0A><0D><0A>Registry Path :HKLM\\x\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
         "Value Name    :D Lone<0D>CR<0A>LF\r\n"
         "Value         :x<1B>[31m<7F>\tTab<01>\r\n"
         "Suspicious    :No\r\n\r\n",
         0},

        {"a zero inside string data hides nothing: what follows it is listed, escaped; other types stop at it",
         {Value{CURO, "A Sz", REG_SZ, std::string("c:\\shown.exe\0hidden.exe\0", 24)},
          Value{CURO, "B Expand", REG_EXPAND_SZ, std::string("%x%\\a.exe\0\r\nmore\0\0", 18)},
          Value{CURO, "C Unterminated", REG_SZ, std::string("one\0two", 7)},
          Value{CURO, "D Binary", REG_BINARY, std::string("bin\0rest", 8)}},
         {}, {"autorun | c:\\shown.exe | 1 | Shown"}, WINE_FOLDERS, {}, "", "",
         "1=CURO=A Sz=c:\\shown.exe<00>hidden.exe=Shown\r\n"
         "0=CURO=B Expand=%x%\\a.exe<00><0D><0A>more\r\n"
         "0=CURO=C Unterminated=one<00>two\r\n"
         "0=CURO=D Binary=bin\r\n",
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :A Sz\r\n"
         "Value         :c:\\shown.exe<00>hidden.exe\r\n"
         "Suspicious    :Yes - Shown\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :B Expand\r\n"
         "Value         :%x%\\a.exe<00><0D><0A>more\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :C Unterminated\r\n"
         "Value         :one<00>two\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\r\n"
         "Value Name    :D Binary\r\n"
         "Value         :bin\r\n"
         "Suspicious    :No\r\n\r\n",
         1},

        {"line breaks in a shell service object's name, data and DLL path",
         {Sz(LMSSOD, "S\r\nSO", kClassA), Sz(LMSSOD, "T", std::string(kClassB) + "\n--#BOUNDARY#")},
         {{kClassA, REG_SZ, "C:\\test\\sso.dll\r\nSuspicious    :No"}}, {}, WINE_FOLDERS, {}, "", "",
         std::string("0=LMSSOD=S<0D><0A>SO=") + kClassA + "=C:\\test\\sso.dll<0D><0A>Suspicious    :No\r\n"
         "0=LMSSOD=T=" + kClassB + "<0A>--#BOUNDARY#=\r\n",
         std::string("Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad\r\n"
                     "Value Name    :S<0D><0A>SO\r\n"
                     "Value         :") + kClassA + "\r\n"
         "Dll Path      :C:\\test\\sso.dll<0D><0A>Suspicious    :No\r\n"
         "Suspicious    :No\r\n\r\n"
         "Registry Path :HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad\r\n"
         "Value Name    :T\r\n"
         "Value         :" + kClassB + "<0A>--#BOUNDARY#\r\n"
         "Dll Path      :\r\n"
         "Suspicious    :No\r\n\r\n",
         0},

        {"INI lines: a carriage return, a zero or another control byte inside a line is listed escaped, the "
         "line's own line end as read",
         {}, {}, {}, WINE_FOLDERS, {},
         "[windows]\r\nrun=a.exe\rSuspicious    :No\r\nload=b.exe\x1b\x7f\tc.exe\n",
         "[boot]\r\nshell=Explorer.exe evil.exe\r--#BOUNDARY#\r\n",
         "0=WIN.INI=run=a.exe<0D>Suspicious    :No\r\n\r\n"
         "0=WIN.INI=load=b.exe<1B><7F>\tc.exe\n\r\n"
         "1=SYSTEM.INI=shell=Explorer.exe evil.exe<0D>--#BOUNDARY#\r\n\r\n",
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :run=a.exe<0D>Suspicious    :No\r\n\r\n\r\n"
         "File Path     :<WIN>\\win.ini\r\n"
         "Item          :load=b.exe<1B><7F>\tc.exe\n\r\n\r\n"
         "File Path     :<WIN>\\system.ini\r\n"
         "Item          :shell=Explorer.exe evil.exe<0D>--#BOUNDARY#\r\n\r\n\r\n",
         1},
    };
}

// Used for the win.ini and system.ini paths and for the <WIN> token; the zeroed buffer ends the
// string at its first zero.
std::string WindowsDir()
{
    char dir[MAX_PATH] = {0};
    GetWindowsDirectoryA(dir, sizeof(dir));
    return dir;
}

// Returns the named Shell Folders value, or an empty string when ReadRegString leaves the zeroed
// buffer as it is; the test's first two asserts treat empty as a missing value.
std::string ReadShellFolder(HKEY root, const char* name)
{
    char folder[MAX_PATH] = {0};
    ReadRegString(root, kShellFolders.c_str(), name, folder, sizeof(folder));
    return folder;
}

// Replaces every occurrence of token in text, in place.
void ReplaceAll(std::string& text, const std::string& token, const std::string& value)
{
    // Searching again from just past the inserted value stops a value that itself contains the
    // token from being replaced again, and keeps the loop finite; for example, after "<DIR>" is
    // replaced with "C:\w", the search resumes after the "w".
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

// Everything the scanner reads, saved before a case and put back after it.
class AutoRunPlaces
{
public:
    // Wine's own start-up folder values are left as they are unless the case replaces them.
    explicit AutoRunPlaces(StartupMode startup)
        : m_userStartup(ReadShellFolder(HKEY_CURRENT_USER, "Startup")),
          m_commonStartup(ReadShellFolder(HKEY_LOCAL_MACHINE, "Common Startup")),
          m_winIni(WindowsDir() + "\\win.ini"),
          m_systemIni(WindowsDir() + "\\system.ini")
    {
        // Each of the ten Run-type keys is handed to ScopedRegValues, so whatever a case writes
        // there is undone when this object is destroyed at the end of the case's block.
        for (const RunKey& key : kRunKeys)
            Save(key.root, key.path, std::vector<std::string>());
        // The Shell Folders values are saved only in the modes that change them. m_userStartup and
        // m_commonStartup were read in the initializer list before any change, so they hold the
        // values as they were before the case.
        if (startup != WINE_FOLDERS)
        {
            Save(HKEY_CURRENT_USER, kShellFolders, {"Startup"});
            Save(HKEY_LOCAL_MACHINE, kShellFolders, {"Common Startup"});
        }
    }

    // PrepareStartup puts a case's files here unless the case uses TEST_FOLDERS, and the test
    // replaces <USTART> with this path.
    const std::string m_userStartup;
    // Plays the same part for the common folder and <CSTART>.
    const std::string m_commonStartup;

private:
    // Keeps each ScopedRegValues behind a unique_ptr so the vector can grow without moving or
    // copying it; all of them are destroyed with this object.
    void Save(HKEY root, const std::string& path, const std::vector<std::string>& names)
    {
        m_saved.push_back(std::unique_ptr<ScopedRegValues>(new ScopedRegValues(root, path, names)));
    }

    // Covers win.ini and system.ini, which WriteIni overwrites or deletes during the case; the
    // test checks after the last case that both hold their earlier bytes.
    testutil::ScopedFileRestore m_winIni;
    testutil::ScopedFileRestore m_systemIni;
    std::vector<std::unique_ptr<ScopedRegValues>> m_saved;
};

// A null content deletes the file, which is how rows with no WIN.INI or SYSTEM.INI are set up; any
// other content, an empty one included, becomes the whole file.
void WriteIni(const char* name, const char* content)
{
    std::string path = WindowsDir() + "\\" + name;
    if (content)
        testutil::WriteFileBytes(path, content);
    else
        DeleteFileA(path.c_str());
}

// Sets up the start-up folders of a case; returns the files made in Wine's own folders, which
// the case must remove again.
std::vector<std::string> PrepareStartup(const AutoRunCase& c, const AutoRunPlaces& places, const std::string& workDir)
{
    // Defaults to the folders as they were before the case, so in WINE_FOLDERS mode the case's
    // files go into the real start-up folders.
    std::string userFolder = places.m_userStartup;
    std::string commonFolder = places.m_commonStartup;
    if (c.startup == TEST_FOLDERS)
    {
        userFolder = workDir + "\\user startup";
        commonFolder = workDir + "\\common startup";
        CreateDirectoryA(userFolder.c_str(), NULL);
        CreateDirectoryA(commonFolder.c_str(), NULL);
    }
    // Points the user's value at a path under the work folder that is never created.
    if (c.startup == GONE_FOLDERS)
        testutil::SetRegValue(HKEY_CURRENT_USER, kShellFolders, "Startup", REG_SZ, workDir + "\\gone" + '\0');
    if (c.startup == TEST_FOLDERS)
    {
        // Written as REG_SZ data with its terminating zero, in the same form Sz builds.
        testutil::SetRegValue(HKEY_CURRENT_USER, kShellFolders, "Startup", REG_SZ, userFolder + '\0');
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common Startup", REG_SZ, commonFolder + '\0');
    }
    std::vector<std::string> made;
    for (const StartupFile& file : c.startupFiles)
    {
        // Each entry goes into the folder chosen by its common flag.
        std::string path = (file.common ? commonFolder : userFolder) + "\\" + file.name;
        // Folder entries check that the scanner lists files only.
        if (file.attributes & FILE_ATTRIBUTE_DIRECTORY)
            CreateDirectoryA(path.c_str(), NULL);
        else
        {
            // Writes one byte of content, then the case's attributes, so a hidden or system file
            // is in place before the scan.
            testutil::WriteFileBytes(path, "x");
            SetFileAttributesA(path.c_str(), file.attributes);
        }
        // Recorded for both files and folders, since MadeFiles removes either kind.
        made.push_back(path);
    }
    return made;
}

// Files and folders a case made in the start-up folders, removed when it ends.
struct MadeFiles
{
    // The paths PrepareStartup returned.
    std::vector<std::string> paths;
    ~MadeFiles()
    {
        // Each path is tried both as a file and as a folder, and the call that does not fit its
        // kind just fails; attributes are first set back to normal, undoing those the case gave.
        for (const std::string& path : paths)
        {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
            RemoveDirectoryA(path.c_str());
        }
    }
};

// Compared before and after the scan to check that ScanAutoRun leaves the process's current
// directory as it found it.
std::string CurrentDirectory()
{
    char dir[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(dir), dir);
    return dir;
}
}

TEST(AutoRunScanner, RecordsEveryLocationByteForByte)
{
    // WINE_FOLDERS rows put files into these two folders and expect them in the output, so the
    // test stops at once if either value is empty.
    ASSERT_FALSE(ReadShellFolder(HKEY_CURRENT_USER, "Startup").empty()) << "Wine names no user start-up folder";
    ASSERT_FALSE(ReadShellFolder(HKEY_LOCAL_MACHINE, "Common Startup").empty()) << "Wine names no common start-up folder";
    // Read before any case runs, for the check after the last one.
    const std::string winIniBefore = testutil::ReadFileBytes(WindowsDir() + "\\win.ini");
    const std::string systemIniBefore = testutil::ReadFileBytes(WindowsDir() + "\\system.ini");
    for (const AutoRunCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // made is destroyed before work, so the start-up folders inside the work folder are
        // emptied before the work folder itself goes; both outlive the inner block's restores.
        testutil::ScopedWorkDir work;
        MadeFiles made;
        {
            // Constructed before anything is written, so each registry value and INI file the case
            // changes has already been saved; it is restored when this inner block ends.
            AutoRunPlaces places(c.startup);
            for (const Value& value : c.values)
            {
                // value.key is one of the enum names above, so it always indexes kRunKeys within
                // range.
                const RunKey& key = kRunKeys[value.key];
                // A failure here ends the whole test, not just this case, once the scoped objects
                // have restored what they saved.
                ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(key.root, key.path, value.name.c_str(), value.type, value.data));
            }
            // Destroyed at the end of the inner block, deleting each HKCR\CLSID key the case made.
            std::vector<std::unique_ptr<testutil::ScopedRegKeyDeleter>> classes;
            for (const ClassDll& dll : c.classes)
            {
                std::string classKey = std::string("CLSID\\") + dll.classId;
                // The deleter is made before anything is written under the key, so the key is set
                // for removal from the start.
                classes.push_back(std::unique_ptr<testutil::ScopedRegKeyDeleter>(
                    new testutil::ScopedRegKeyDeleter(HKEY_CLASSES_ROOT, classKey)));
                // A null name writes the key's default value with the row's type, so a
                // REG_EXPAND_SZ path is stored unexpanded, and the row expects it that way.
                testutil::SetRegValue(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", NULL, dll.type, dll.path + '\0');
            }
            // Written only after places has saved both files.
            WriteIni("win.ini", c.winIni);
            WriteIni("system.ini", c.systemIni);
            // Runs after places, so the Shell Folders values it changes were saved first; made
            // takes the paths it returns.
            made.paths = PrepareStartup(c, places, work.Path());

            testutil::ScopedReference reference(c.rules);
            // Only rows with rules need the reference component; without it, such a row is
            // reported and skipped, and continue still runs the destructors of this iteration.
            if (!c.rules.empty() && !reference.Get())
            {
                ADD_FAILURE() << "the reference component is not available";
                continue;
            }

            std::string directoryBefore = CurrentDirectory();
            // out gives resultExists, result, log and found, which are compared below.
            testutil::ScannerOutput out = testutil::RunScanner(ScanAutoRun, "autorun.tmp");
            // Fails if the scan leaves a different current directory behind.
            EXPECT_EQ(directoryBefore, CurrentDirectory());

            std::string result = c.result;
            std::string log = kBanner + c.log;
            // Each token is replaced in both expected texts, with the work folder, the Windows
            // folder, or a start-up folder as it was before the case.
            const std::pair<const char*, std::string> tokens[] = {
                {"<DIR>", work.Path()}, {"<WIN>", WindowsDir()},
                {"<USTART>", places.m_userStartup}, {"<CSTART>", places.m_commonStartup}};
            for (const auto& token : tokens)
            {
                ReplaceAll(result, token.first, token.second);
                ReplaceAll(log, token.first, token.second);
            }
            EXPECT_TRUE(out.resultExists);
            EXPECT_EQ(result, out.result);
            EXPECT_EQ(log, out.log);
            EXPECT_EQ(c.found, out.found);
        }
    }
    // Checked after every case's places has been destroyed, including rows that deleted the files
    // or wrote them empty.
    EXPECT_EQ(winIniBefore, testutil::ReadFileBytes(WindowsDir() + "\\win.ini"));
    EXPECT_EQ(systemIniBefore, testutil::ReadFileBytes(WindowsDir() + "\\system.ini"));
}
