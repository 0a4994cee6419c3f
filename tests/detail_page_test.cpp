// The page base and the pages' own rules, in the test's process: splitting result lines, each
// page's parsing and texts, the sheet reading a result file into its list and freeing the
// records, and the repair functions on the real registry, files and processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "app/globals.h"
#include "pages/detail_page.h"
#include "pages/detail_sheet.h"
#include "pages/page_lsp.h"
#include "pages/page_opening_port.h"
#include "pages/page_process.h"
#include "pages/page_service.h"
#include "pages/page_shared_resource.h"
#include "repair/repair.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
// ---- Splitting ---------------------------------------------------------------------------------

TEST(SplitResultLine, FieldsEndAtSeparatorsAndTheLastAtTheLineEnd)
{
    // start is the offset of the first field after the verdict, so 3 skips a two-digit verdict and
    // its '='. With LAST_FIELD_TO_LINE_END, the last field runs to the CR LF. With
    // LAST_FIELD_AFTER_LAST_SEPARATOR, the field before the last keeps any extra '='.
    const struct
    {
        const char* line;
        int start;
        int count;
        SplitRule rule;
        bool ok;
        std::vector<std::string> fields;
    } cases[] = {
        {"0=12=a.exe\r\n", 2, 2, LAST_FIELD_TO_LINE_END, true, {"12", "a.exe"}},
        {"1=12=a.exe=Trojan = X\r\n", 2, 3, LAST_FIELD_TO_LINE_END, true, {"12", "a.exe", "Trojan = X"}},
        {"0=a=b=c=d\r\n", 2, 3, LAST_FIELD_AFTER_LAST_SEPARATOR, true, {"a", "b=c", "d"}},
        {"0=a=b=\r\n", 2, 3, LAST_FIELD_AFTER_LAST_SEPARATOR, true, {"a", "b", ""}},
        {"11=TCP=id\r\n", 3, 2, LAST_FIELD_TO_LINE_END, true, {"TCP", "id"}},
        {"0=12=a.exe\n", 2, 2, LAST_FIELD_TO_LINE_END, false, {}},      // no CR
        {"0=12=a.exe", 2, 2, LAST_FIELD_TO_LINE_END, false, {}},        // no line end at all
        {"0=12\r\n", 2, 2, LAST_FIELD_TO_LINE_END, false, {}},          // a separator missing
        {"0=a\r\n", 2, 3, LAST_FIELD_AFTER_LAST_SEPARATOR, false, {}},  // no separator at all
        {"0=a=b\r\n", 2, 3, LAST_FIELD_AFTER_LAST_SEPARATOR, false, {}},
        {"0\r\n", 2, 2, LAST_FIELD_TO_LINE_END, false, {}},             // nothing after the verdict
        {"", 2, 2, LAST_FIELD_TO_LINE_END, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        testutil::ResultLine line(c.line);
        char* fields[8] = {};
        // A line must end with CR LF and hold every separator the field count needs. When it does
        // not, nothing else is checked.
        ASSERT_EQ(c.ok, SplitResultLine(line.bytes, line.length, c.start, fields, c.count, c.rule) != FALSE);
        if (!c.ok)
            continue;
        // Copies the fields the split filled in, as many as were asked for.
        std::vector<std::string> got(fields, fields + c.count);
        EXPECT_EQ(c.fields, got);
    }
}

// ---- The pages' own lines ----------------------------------------------------------------------

TEST(ProcessPageLines, ParseShowAndRewrite)
{
    // 150 characters, longer than the 99 a process text keeps.
    const std::string longText(150, 't');
    const struct
    {
        std::string line;
        bool ok;
        int flagged;
        DWORD processId;
        const char* name;
        std::string text;
        std::string rewritten;   // "" when it is the line itself
    } cases[] = {
        {"0=1234=C:\\a b\\x.exe\r\n", true, 0, 1234, "C:\\a b\\x.exe", "", ""},
        {"1=8=evil.exe=Test Trojan\r\n", true, 1, 8, "evil.exe", "Test Trojan", ""},
        {"0=9=N/A (security restriction)\r\n", true, 0, 9, "N/A (security restriction)", "", ""},
        // An unflagged name keeps an "=" it holds; a flagged line's text ends at the line end.
        {"0=5=odd=name.exe\r\n", true, 0, 5, "odd=name.exe", "", ""},
        {"2=5=x.exe=Why = this\r\n", true, 1, 5, "x.exe", "Why = this", "1=5=x.exe=Why = this\r\n"},
        // Texts keep 99 characters, shown and rewritten so.
        {"1=7=y.exe=" + longText + "\r\n", true, 1, 7, "y.exe", longText.substr(0, 99),
         "1=7=y.exe=" + longText.substr(0, 99) + "\r\n"},
        {"1=7=y.exe\r\n", false, 0, 0, "", "", ""},
        {"0=7\r\n", false, 0, 0, "", "", ""},
        {"07=x.exe\r\n", false, 0, 0, "", "", ""},
        {"0=7=x.exe\n", false, 0, 0, "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ProcessRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseProcessLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.flagged, record.flagged);
        EXPECT_EQ(c.processId, record.processId);
        EXPECT_STREQ(c.name, record.name);
        EXPECT_EQ(c.text, record.text);
        char rewritten[512];
        // Rewriting from the record shows what the page would write back into the result file.
        FormatProcessLine(record, rewritten, sizeof(rewritten));
        EXPECT_EQ(c.rewritten.empty() ? c.line : c.rewritten, rewritten);
    }
}

TEST(ProcessPageLines, TerminateFailuresSayWhatTheSystemRefused)
{
    const struct
    {
        RepairResult result;
        const char* text;
    } cases[] = {
        {{REPAIR_NOT_OPENED, ERROR_INVALID_HANDLE}, "Can't find this process"},
        {{REPAIR_NOT_OPENED, ERROR_INVALID_PARAMETER}, "Can't open this process"},
        {{REPAIR_NOT_OPENED, ERROR_ACCESS_DENIED}, "Can't open this process"},
        {{REPAIR_REFUSED, ERROR_ACCESS_DENIED}, "Can't terminate this process"},
        {{REPAIR_PROTECTED, 0}, "Windows can't run without this process, it will not be terminated"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, TerminateFailureText(c.result, 4)) << c.result.outcome << " " << c.result.error;
    // A protected identifier that is this process's own gets its own text, apart from the system
    // processes.
    EXPECT_STREQ("This is Sentrova itself, it can't be terminated here",
                 TerminateFailureText({REPAIR_PROTECTED, 0}, GetCurrentProcessId()));
}

TEST(ServicePageLines, ParseShowAndRewrite)
{
    const struct
    {
        std::string line;
        bool ok;
        int flagged;
        const char* name;
        const char* displayName;
        const char* path;
        int startType;
        const char* verdict;
        const char* startName;
        std::string rewritten;
    } cases[] = {
        {"0=Svc=Nice Service=C:\\svc.exe=2=\r\n", true, 0, "Svc", "Nice Service", "C:\\svc.exe", 2, "No", "Auto Start",
         "0=Svc=Nice Service=C:\\svc.exe=2=No\r\n"},
        // Flag 2 is the scanner's "suspicious": its text is shown, and it is rewritten as 1.
        {"2=Bad=Bad One=C:\\bad.exe=3=Spy service\r\n", true, 1, "Bad", "Bad One", "C:\\bad.exe", 3, "Spy service",
         "Demand Start", "1=Bad=Bad One=C:\\bad.exe=3=Spy service\r\n"},
        {"1=A=B==4=Text\r\n", true, 1, "A", "B", "", 4, "Text", "Disabled", "1=A=B==4=Text\r\n"},
        {"3=A=B=C=0=Other flag\r\n", true, 1, "A", "B", "C", 0, "No", "Boot Start", "1=A=B=C=0=No\r\n"},
        {"0=A=B=C=9=\r\n", true, 0, "A", "B", "C", 9, "No", "Unknown", "0=A=B=C=9=No\r\n"},
        {"0=A=B=C=\r\n", false, 0, "", "", "", 0, "", "", ""},
        {"0=A=B=C=1=x", false, 0, "", "", "", 0, "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ServiceRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseServiceLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.flagged, record.flagged);
        EXPECT_STREQ(c.name, record.name);
        EXPECT_STREQ(c.displayName, record.displayName);
        EXPECT_STREQ(c.path, record.binaryPath);
        EXPECT_EQ(c.startType, record.startType);
        EXPECT_STREQ(c.verdict, record.verdict);
        EXPECT_STREQ(c.startName, StartTypeName(record.startType));
        char rewritten[1024];
        FormatServiceLine(record, rewritten, sizeof(rewritten));
        EXPECT_EQ(c.rewritten, rewritten);
    }
    EXPECT_STREQ("System Start", StartTypeName(1));
    EXPECT_STREQ("Unknown", StartTypeName(-1));
}

TEST(OpeningPortPageLines, ParseAndListText)
{
    const struct
    {
        std::string line;
        bool ok;
        int flagged;
        DWORD processId;
        const char* listText;
        int listening;
        const char* process;
    } cases[] = {
        {"0=12=TCP=0.0.0.0=135=C:\\svc.exe=Yes\r\n", true, 0, 12, "TCP :   135 : 0.0.0.0", 1, "C:\\svc.exe"},
        {"1=7=UDP=127.0.0.1=53000=x.exe=No\r\n", true, 1, 7, "UDP : 53000 : 127.0.0.1", 0, "x.exe"},
        {"0=7=TCP=1.2.3.4=80=x.exe=yEs\r\n", true, 0, 7, "TCP :    80 : 1.2.3.4", 1, "x.exe"},
        {"0=7=Unkown=1.2.3.4=1=x.exe=YES \r\n", true, 0, 7, "Unkown :     1 : 1.2.3.4", 0, "x.exe"},
        {"0=7=TCP=1.2.3.4=80=x.exe\r\n", false, 0, 0, "", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        SocketRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseSocketLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.flagged, record.flagged);
        EXPECT_EQ(c.processId, record.processId);
        EXPECT_EQ(c.listening, record.listening);
        EXPECT_STREQ(c.process, record.processName);
        char text[128];
        SocketListText(record, text, sizeof(text));
        EXPECT_STREQ(c.listText, text);
    }
}

TEST(SharedResourcePageLines, ParseAndExplain)
{
    const struct
    {
        std::string line;
        bool ok;
        const char* name;
        const char* comment;
        const char* users;
        const char* verdict;
    } cases[] = {
        // An "=" in a comment moves the fields after it; the users still run from the last "=".
        {"1=Public=C:\\Public=Read = only=Disk=1\r\n", true, "Public", "Read ", "1",
         "Somebody is connecting to this shared resource"},
        {"0=IPC$==Remote IPC=Network=0\r\n", true, "IPC$", "Remote IPC", "0",
         "This share can be used to probe system information"},
        {"0=ipc$==x=IPC=0\r\n", true, "ipc$", "x", "0", "This share can be used to probe system information"},
        {"0=Admin$=C:\\windows=Remote Admin=Network=0\r\n", true, "Admin$", "Remote Admin", "0",
         "This share is a default share for administrator"},
        {"1=IPC$==Remote IPC=Network=2\r\n", true, "IPC$", "Remote IPC", "2",
         "Somebody is connecting to this shared resource"},
        {"0=C$=C:\\=Default share=Network=0\r\n", true, "C$", "Default share", "0", "No"},
        {"0=C$=C:\\=Default share=0\r\n", false, "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ShareRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseShareLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_STREQ(c.name, record.name);
        EXPECT_STREQ(c.comment, record.comment);
        EXPECT_STREQ(c.users, record.currentUsers);
        EXPECT_STREQ(c.verdict, ShareVerdictText(record));
    }
    // Default disk shares: a character from "A" to "z" in ASCII order, then "$".
    for (const char* name : {"C$", "z$", "_$", "[$"})
        EXPECT_TRUE(IsDefaultDiskShare(name)) << name;
    for (const char* name : {"ADMIN$", "IPC$", "1$", "{$", "C", "$"})
        EXPECT_FALSE(IsDefaultDiskShare(name)) << name;
}

TEST(LspPageLines, ParseAndExplain)
{
    const struct
    {
        std::string line;
        bool ok;
        int notBase;
        int chainLength;
        const char* name;
        const char* kind;
        const char* verdict;
    } cases[] = {
        {"01=MSAFD Tcpip [TCP/IP]=e70f1aa0-ab8b-11cf-8ca3-00805f48a192=6=AF_INET=SOCK_STREAM=%SystemRoot%\\mswsock.dll=\r\n",
         true, 0, 1, "MSAFD Tcpip [TCP/IP]", "Base LSP", "No, This is a base LSP"},
        {"11=Base=id=6=AF_INET=SOCK_STREAM=x.dll=Bad\r\n", true, 0, 1, "Base", "Base LSP", "No, This is a base LSP"},
        {"10=Spy [TCP/IP]=id=6=AF_INET=SOCK_STREAM=spy.dll=Spy LSP\r\n", true, 1, 0, "Spy [TCP/IP]", "General LSP",
         "Yes, This LSP is from [Spy LSP]"},
        {"03=Chain=id=6=AF_INET=SOCK_STREAM=c.dll=\r\n", true, 1, 3, "Chain", "Protocol Chain",
         "Not sure, This LSP is from other program"},
        {"0x=Chain=id=6=AF_INET=SOCK_STREAM=c.dll=\r\n", false, 0, 0, "", "", ""},
        {"01=Short=id=6=AF_INET=SOCK_STREAM\r\n", false, 0, 0, "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        LspRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseLspLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.notBase, record.notBase);
        EXPECT_EQ(c.chainLength, record.chainLength);
        EXPECT_STREQ(c.name, record.name);
        EXPECT_STREQ(c.kind, LspKindText(record.chainLength));
        char verdict[160];
        LspVerdictText(record, verdict, sizeof(verdict));
        EXPECT_STREQ(c.verdict, verdict);
    }
}

// ---- The sheet in this process -----------------------------------------------------------------

struct SheetLook
{
    std::vector<std::string> tabs;
    std::vector<std::string> lines;
    std::vector<int> flags;
    // -1 means the timer never read the sheet.
    LONG records = -1;
};

// Global, because a timer callback has no context pointer.
SheetLook g_look;

// Runs inside the sheet's modal loop: reads the first page, then cancels the sheet.
void CALLBACK LookAndClose(HWND, UINT, UINT_PTR timer, DWORD)
{
    // The callback kills its own timer so it reads the sheet once. The timer has no window and is
    // named by its id.
    KillTimer(NULL, timer);
    // Finds the sheet by its dialog window class and its caption.
    HWND sheet = FindWindowA("#32770", "Details");
    if (!sheet)
        return;
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    for (int i = 0; i < TabCtrl_GetItemCount(tabs); ++i)
    {
        char text[300] = {0};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        TabCtrl_GetItem(tabs, i, &item);
        g_look.tabs.push_back(text);
    }
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    // The list box's control id on the first page, the same id the large-file tests call
    // kProcessList.
    HWND list = GetDlgItem(page, 1000);
    for (int i = 0; i < static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i)
    {
        char text[1024] = {0};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        g_look.lines.push_back(text);
        // Each item's data is read as a pointer whose first int is taken as the line's flag. Null
        // item data is recorded as -1.
        const int* record = reinterpret_cast<const int*>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        g_look.flags.push_back(record ? *record : -1);
    }
    // Counted while the sheet is still open, so it shows how many records the pages hold right
    // now.
    g_look.records = CDetailPage::OutstandingRecords();
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    // The cancel press is followed by an empty posted message, so the modal loop gets one more
    // message after it.
    PostMessageA(sheet, WM_NULL, 0, 0);
}

SheetLook ShowSheet(const std::vector<int>& tickedCategories)
{
    // Reset each time, so a sheet that never gets read leaves the defaults.
    g_look = SheetLook();
    int ticked[CATEGORY_COUNT] = {0};
    // Every category given must be below CATEGORY_COUNT.
    for (int category : tickedCategories)
        ticked[category] = 1;
    CMyPropertySheet sheet;
    sheet.AddPages(ticked);
    // Started before DoModal, so the callback runs inside the sheet's own message loop and DoModal
    // returns once it cancels.
    SetTimer(NULL, 0, 50, LookAndClose);
    sheet.DoModal();
    return g_look;
}

class SheetInProcessTest : public testing::Test
{
protected:
    // The sheet's tab names come from the global g_nFound, so each test's counts are undone
    // afterwards.
    void SetUp() override { memcpy(m_savedFound, g_nFound, sizeof(g_nFound)); }
    void TearDown() override { memcpy(g_nFound, m_savedFound, sizeof(g_nFound)); }

    // The pages read their result files, such as process.tmp, from the working folder this object
    // provides.
    testutil::ScopedWorkDir m_work;
    int m_savedFound[CATEGORY_COUNT];
};

TEST_F(SheetInProcessTest, TabsGetTheirCountsAndOnlyShownPagesHoldRecords)
{
    testutil::WriteFileBytes("process.tmp", "0=1=b.exe\r\n1=2=a.exe=Bad\r\n");
    testutil::WriteFileBytes("socket.tmp", "0=1=TCP=0.0.0.0=80=b.exe=Yes\r\n");
    memset(g_nFound, 0, sizeof(g_nFound));
    // A nonzero count is shown in brackets after the tab's name, and a zero count leaves the name
    // bare, as Opening Port shows.
    g_nFound[0] = 3;
    g_nFound[1] = 7;   // the service page's count: no run sets it, the page shows what it holds
    g_nFound[2] = 0;
    g_nFound[4] = 1;
    SheetLook look = ShowSheet({0, 1, 2, 3});
    EXPECT_EQ((std::vector<std::string>{"Process (3)", "Service (7)", "Opening Port", "Shared Resource", "LSP (1)"}),
              look.tabs);
    // The first page is made at once; the others never were, so they hold nothing.
    EXPECT_EQ(2, look.records);
    // Every record is freed by the time DoModal returns.
    EXPECT_EQ(0, CDetailPage::OutstandingRecords());
}

TEST_F(SheetInProcessTest, ListIsSortedDropsMalformedLinesAndFreesItsRecordsAtEveryClose)
{
    const std::string tooLong(512, 'x');
    // Malformed lines are dropped one by one. The 512 'x's and the "0=35=tail.exe" after them form
    // one overlong line, which is dropped whole, so tail.exe never shows. The empty line stops the
    // reading, so after-end.exe is never read.
    testutil::WriteFileBytes("process.tmp",
                             "0=30=zeta.exe\r\n"
                             "1=31=Alpha.exe=Test Trojan\r\n"
                             "1=32=no-text.exe\r\n"                  // a flagged line without its text
                             "0=33\r\n"                              // no name
                             "0=34=no-cr.exe\n"                      // no CR
                             + tooLong + "0=35=tail.exe\r\n" +       // the rest of a line too long
                             "0=36=beta.exe\r\n"
                             "\n"                                    // a line with nothing in it ends the file
                             "0=37=after-end.exe\r\n");
    // Three rounds show that the records are freed at every close, not only the first.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        SheetLook look = ShowSheet({0});
        // Three lines are kept, in sorted order rather than file order. Only Alpha.exe is flagged.
        EXPECT_EQ((std::vector<std::string>{"Alpha.exe", "beta.exe", "zeta.exe"}), look.lines);
        EXPECT_EQ((std::vector<int>{1, 0, 0}), look.flags);
        EXPECT_EQ(3, look.records);
        EXPECT_EQ(0, CDetailPage::OutstandingRecords());
    }
}

TEST_F(SheetInProcessTest, MissingResultFileGivesAnEmptyList)
{
    SheetLook look = ShowSheet({0});
    EXPECT_TRUE(look.lines.empty());
    // With no process.tmp, the page holds no records at all.
    EXPECT_EQ(0, look.records);
}

// ---- A large result file, filled while the sheet answers its messages --------------------------

const int kLargeLines = 60000;   // about 1.6 MB: read on the page's worker thread
// Control ids of the process page's list box and its Terminate button.
const int kProcessList = 1000;
const int kTerminate = 1004;

// The file's lines shuffled; line i names "app" + i as six digits, so that the list's order is
// the numbers' order. Every seventh line is flagged. The first line, when given, goes first.
std::string LargeProcessFile(const std::string& firstLine = std::string())
{
    std::vector<int> numbers(kLargeLines);
    for (int i = 0; i < kLargeLines; ++i)
        numbers[i] = i;
    // A fixed seed with this linear congruential step shuffles the same way on every run. The loop
    // swaps each position i with one from 0 to i, so every number appears once.
    unsigned seed = 2024;
    for (int i = kLargeLines - 1; i > 0; --i)
    {
        seed = seed * 1103515245u + 12345u;
        std::swap(numbers[i], numbers[(seed >> 8) % static_cast<unsigned>(i + 1)]);
    }
    std::string file = firstLine;
    char line[64];
    for (int number : numbers)
    {
        // Each line's process identifier is the number plus 100000. Number 14 is a multiple of 7
        // and gives "1=100014=app000014.exe=Test\r\n", while 3 gives "0=100003=app000003.exe\r\n".
        snprintf(line, sizeof(line), number % 7 == 0 ? "1=%d=app%06d.exe=Test\r\n" : "0=%d=app%06d.exe\r\n",
                 number + 100000, number);
        file += line;
    }
    return file;
}

std::string ListText(HWND list, int index)
{
    char text[1024] = {0};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

enum FillMoment
{
    // The timer acts on its first tick.
    AT_ONCE,            // the sheet's first message: the worker has hardly begun
    WHILE_FILLING,      // the list holds some lines, not all
    // The list holds every line of the file.
    WHEN_FILLED
};

enum FillDeed
{
    LOOK_AND_CLOSE,
    TERMINATE_CHILD     // select the child's line and press Terminate, then wait for the whole list
};

struct FillRun
{
    FillMoment moment = AT_ONCE;
    FillDeed deed = LOOK_AND_CLOSE;
    std::string childText;
    bool acted = false;
    bool closed = false;
    // The list's count at the moment the timer acted.
    int countWhenActed = -1;
    std::vector<std::string> lines;      // the whole list, read once it is complete
    std::vector<int> flags;
    LONG records = -1;
    std::string selected;                // the selected line after the action
    bool boxAnswered = false;
};

// The run the timer callback serves. It is NULL outside ShowLargeSheet, so stray ticks do nothing.
FillRun* g_run = NULL;

// Answers the page's "Success" box (the watch timer runs inside its loop).
void AnswerSuccessBox()
{
    HWND box = FindWindowA("#32770", "Success");
    if (!box)
        return;
    g_run->boxAnswered = true;
    // Posted rather than sent, so the box closes from its own loop once this callback returns.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

void ReadWholeList(HWND list)
{
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        g_run->lines.push_back(ListText(list, i));
        const int* record = reinterpret_cast<const int*>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        g_run->flags.push_back(record ? *record : -1);
    }
    // Counted while the sheet is still open, after the list was read.
    g_run->records = CDetailPage::OutstandingRecords();
}

void CloseSheet(HWND sheet)
{
    // Marked first, so ticks that arrive before the sheet is gone do nothing.
    g_run->closed = true;
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    PostMessageA(sheet, WM_NULL, 0, 0);
}

void CALLBACK WatchFill(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_run || g_run->closed)
        return;
    // Runs on every tick before the acted check, since the box can appear after the action inside
    // its own message loop.
    AnswerSuccessBox();
    HWND sheet = FindWindowA("#32770", "Details");
    HWND page = sheet ? reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) : NULL;
    HWND list = page ? GetDlgItem(page, kProcessList) : NULL;
    // Waits until the sheet and its list exist, and acts only once.
    if (!list || g_run->acted)
        return;
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // The file holds kLargeLines lines, plus one more when a child's line leads it.
    int expected = kLargeLines + (g_run->childText.empty() ? 0 : 1);
    bool now = g_run->moment == AT_ONCE || (g_run->moment == WHILE_FILLING && count > 0 && count < expected) ||
               (g_run->moment == WHEN_FILLED && count == expected);
    if (!now)
        return;
    g_run->acted = true;
    g_run->countWhenActed = count;
    if (g_run->deed == TERMINATE_CHILD)
    {
        // A start of -1 searches the list from its first line.
        LRESULT index = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(g_run->childText.c_str()));
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // LB_SETCURSEL sends no LBN_SELCHANGE notification, so the page is told of the selection
        // by hand.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(kProcessList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        // Sent, not posted. When the test's expectations hold, the page finishes the fill before
        // acting, so the list is complete once this returns.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(kTerminate, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, kTerminate)));
        int selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
        g_run->selected = selected >= 0 ? ListText(list, selected) : std::string();
        ReadWholeList(list);
    }
    else if (g_run->moment == WHEN_FILLED)
        ReadWholeList(list);
    CloseSheet(sheet);
}

void ShowLargeSheet(FillRun* run)
{
    g_run = run;
    // Only the process category is ticked.
    int ticked[CATEGORY_COUNT] = {0};
    ticked[0] = 1;
    CMyPropertySheet sheet;
    sheet.AddPages(ticked);
    // A 10 ms timer that runs for the whole dialog, killed once DoModal returns.
    UINT_PTR timer = SetTimer(NULL, 0, 10, WatchFill);
    sheet.DoModal();
    KillTimer(NULL, timer);
    g_run = NULL;
}

TEST_F(SheetInProcessTest, LargeFileIsFilledWhileTheSheetRunsAndItsRecordsAreFreedWheneverItCloses)
{
    testutil::WriteFileBytes("process.tmp", LargeProcessFile());
    const struct
    {
        FillMoment moment;
        const char* name;
    } cases[] = {
        {AT_ONCE, "closed at once"},
        {WHILE_FILLING, "closed while filling"},
        {WHEN_FILLED, "closed when filled"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FillRun run;
        run.moment = c.moment;
        run.deed = LOOK_AND_CLOSE;
        ShowLargeSheet(&run);
        // A sheet the timer never closed would mean it never acted.
        ASSERT_TRUE(run.closed);
        // Closing at any moment of the fill frees every record.
        EXPECT_EQ(0, CDetailPage::OutstandingRecords());
        if (c.moment == WHILE_FILLING)
        {
            // The list was caught partly filled.
            EXPECT_GT(run.countWhenActed, 0);
            EXPECT_LT(run.countWhenActed, kLargeLines);
        }
        if (c.moment != WHEN_FILLED)
            continue;
        ASSERT_EQ(static_cast<size_t>(kLargeLines), run.lines.size());
        EXPECT_EQ(kLargeLines, run.records);
        // The list is in numeric order despite the shuffle, and every seventh line carries flag 1.
        for (int i = 0; i < kLargeLines; ++i)
        {
            char text[32];
            snprintf(text, sizeof(text), "app%06d.exe", i);
            ASSERT_EQ(text, run.lines[i]) << i;
            ASSERT_EQ(i % 7 == 0 ? 1 : 0, run.flags[i]) << i;
        }
    }
}

// A repair pressed while the list fills acts on the whole list: the page finishes the fill
// first, keeps the line the user selected among the first lines shown, and rewrites the result
// file with every other line.
TEST_F(SheetInProcessTest, RepairWhileTheListFillsKeepsTheSelectionAndRewritesEveryOtherLine)
{
    systest::ChildProcess child;
    // A real child process, so that Terminate has something it can end.
    ASSERT_TRUE(child.Start(systest::HelperPath("sys_sockets.exe"), ""));
    // Its line is the file's first and sorts first: it is among the first lines shown.
    const std::string childText = "aaa-child.exe";
    const std::string childLine = "0=" + std::to_string(child.Pid()) + "=" + childText + "\r\n";
    const std::string others = LargeProcessFile();
    testutil::WriteFileBytes("process.tmp", childLine + others);
    // Opened before the sheet, so the child's exit can be waited for after it.
    HANDLE watch = OpenProcess(SYNCHRONIZE, FALSE, child.Pid());

    FillRun run;
    run.moment = WHILE_FILLING;
    run.deed = TERMINATE_CHILD;
    run.childText = childText;
    ShowLargeSheet(&run);
    ASSERT_TRUE(run.acted);
    EXPECT_GT(run.countWhenActed, 0);
    // The action came before the list held all kLargeLines + 1 lines.
    EXPECT_LT(run.countWhenActed, kLargeLines + 1);
    // The page showed its Success box, which the timer answered.
    EXPECT_TRUE(run.boxAnswered);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watch, 10000));
    CloseHandle(watch);
    // The child's line went; every other line is in the list and in the rewritten file.
    ASSERT_EQ(static_cast<size_t>(kLargeLines), run.lines.size());
    EXPECT_EQ("app000000.exe", run.lines.front());
    EXPECT_EQ("app059999.exe", run.lines.back());
    EXPECT_EQ(0, CDetailPage::OutstandingRecords());
    // Splits a file into lines that keep their CR LF, and sorts them so the rewritten file can be
    // compared whatever its order. A last piece without CR LF is taken whole.
    auto linesOf = [](const std::string& file) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < file.size();)
        {
            size_t end = file.find("\r\n", at);
            if (end == std::string::npos)
                end = file.size() - 2;
            lines.push_back(file.substr(at, end + 2 - at));
            at = end + 2;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    std::vector<std::string> written = linesOf(testutil::ReadFileBytes("process.tmp"));
    // The rewritten file holds every line except the child's.
    EXPECT_TRUE(linesOf(others) == written) << written.size() << " lines written";
}

// ---- Repairs -----------------------------------------------------------------------------------

const char kScratchKey[] = "Software\\SentrovaTest\\Repairs";

TEST(Repairs, RegistryChangesNameWhatStoppedThem)
{
    // Removes the whole test key when the test ends, whatever it left.
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\SentrovaTest");
    const std::string missingKey = std::string(kScratchKey) + "\\Missing";
    // Setting a value does not create a missing key: it is reported as not opened, with the
    // system's error.
    RepairResult result = RepairSetRegDword(HKEY_CURRENT_USER, missingKey.c_str(), "Value", 1);
    EXPECT_EQ(REPAIR_NOT_OPENED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), result.error);

    // The two bytes are "x" and its terminator, and writing them creates the key.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, missingKey, "Keep", REG_SZ, std::string("x", 2)));
    EXPECT_TRUE(RepairSetRegDword(HKEY_CURRENT_USER, missingKey.c_str(), "Value", 0).Done());
    // Preset to 7, so a value the repair never wrote would show up.
    DWORD value = 7;
    DWORD size = sizeof(value);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, missingKey.c_str(), "Value", RRF_RT_REG_DWORD, NULL,
                                          &value, &size));
    EXPECT_EQ(0u, value);

    EXPECT_TRUE(RepairDeleteRegValue(HKEY_CURRENT_USER, missingKey.c_str(), "Value").Done());
    result = RepairDeleteRegValue(HKEY_CURRENT_USER, missingKey.c_str(), "Value");
    // Once the key opens, a missing value is a refusal rather than a failure to open.
    EXPECT_EQ(REPAIR_REFUSED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), result.error);

    // Deletes the key with its subkey Missing, so opening it afterwards finds nothing.
    EXPECT_TRUE(RepairDeleteRegTree(HKEY_CURRENT_USER, kScratchKey).Done());
    HKEY key = NULL;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, kScratchKey, 0, KEY_READ, &key));
}

TEST(Repairs, DeleteFileSaysWhyItCouldNot)
{
    testutil::ScopedWorkDir work;
    testutil::WriteFileBytes("doomed.txt", "x");
    EXPECT_TRUE(RepairDeleteFile("doomed.txt").Done());
    EXPECT_FALSE(testutil::FileExists("doomed.txt"));
    RepairResult again = RepairDeleteFile("doomed.txt");
    // Deleting a file that is gone is reported as refused, not as not opened.
    EXPECT_EQ(REPAIR_REFUSED, again.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), again.error);
}

TEST(Repairs, ServiceThatDoesNotExistIsNotOpened)
{
    // A service that does not exist is reported as not opened, with the service manager's error,
    // by both calls.
    RepairResult result = RepairSetServiceStartType("SentrovaNoSuchService", 3);
    EXPECT_EQ(REPAIR_NOT_OPENED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST), result.error);
    EXPECT_EQ(REPAIR_NOT_OPENED, RepairStopService("SentrovaNoSuchService").outcome);
}

TEST(Repairs, VitalProcessesAreKnownByTheirPlaceInTheSystemFolder)
{
    char system[MAX_PATH] = {0};
    GetSystemDirectoryA(system, sizeof(system));
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    const std::string folder = system;
    // Removes the Windows folder and one backslash from the system folder, so
    // "C:\WINDOWS\system32" becomes "system32".
    const std::string systemFolderName = folder.substr(strlen(windows) + 1);   // "system32"
    const struct
    {
        std::string path;
        bool isProtected;
    } cases[] = {
        {folder + "\\csrss.exe", true},
        {folder + "\\SMSS.EXE", true},
        {folder + "\\winlogon.exe", true},
        {folder + "\\services.exe", true},
        {folder + "\\lsass.exe", true},
        {"\\??\\" + folder + "\\csrss.exe", true},
        {"\\SystemRoot\\" + systemFolderName + "\\smss.exe", true},
        {folder + "\\notepad.exe", false},
        {"C:\\Temp\\csrss.exe", false},
        {folder + "\\sub\\lsass.exe", false},
        {folder + "csrss.exe", false},
        {"csrss.exe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.isProtected, IsProtectedImage(c.path.c_str(), 4) != FALSE) << c.path;
    // The image path does not matter for this process's own identifier: it is always protected.
    EXPECT_TRUE(IsProtectedImage("C:\\anything.exe", GetCurrentProcessId()));
    EXPECT_TRUE(IsProtectedProcess(GetCurrentProcessId()));
}

TEST(Repairs, EndProcessEndsAChildAndRefusesWhatMustLive)
{
    systest::ChildProcess child;
    ASSERT_TRUE(child.Start(systest::HelperPath("sys_sockets.exe"), ""));
    HANDLE watch = OpenProcess(SYNCHRONIZE, FALSE, child.Pid());
    // Ending the child reports done, and the child has exited within the wait.
    EXPECT_TRUE(RepairEndProcess(child.Pid()).Done());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watch, 10000));
    CloseHandle(watch);

    EXPECT_EQ(REPAIR_PROTECTED, RepairEndProcess(GetCurrentProcessId()).outcome);

    systest::ChildProcess closed;
    // Started with the third argument set, this child cannot be opened for ending: the repair
    // reports not opened with access denied.
    ASSERT_TRUE(closed.Start(systest::HelperPath("sys_sockets.exe"), "", true));
    RepairResult result = RepairEndProcess(closed.Pid());
    EXPECT_EQ(REPAIR_NOT_OPENED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), result.error);
}

// ---- The provider catalogue through a stand-in table -------------------------------------------

const GUID kLayered = {0x5e7e1001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 1}};
// The three providers differ only in Data1 and the last byte. IdOf names them by Data1 in decimal.
const GUID kChain = {0x5e7e1002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 2}};
const GUID kBase = {0x5e7e1003, 0, 0, {1, 2, 3, 4, 5, 6, 7, 3}};

struct FakeCatalogue
{
    // entries stands for the catalogue, and calls records each change in order. The error fields
    // and unreadable make the next calls fail.
    std::vector<WSAPROTOCOL_INFOW> entries;
    std::vector<std::string> calls;
    int deinstallError = 0;
    int orderError = 0;
    bool unreadable = false;
};
FakeCatalogue g_fake;

// A chain's entries: the layered TCP entry over the base TCP entry.
WSAPROTOCOL_INFOW FakeEntry(const GUID& id, DWORD entryId, int chainLength, const wchar_t* name)
{
    WSAPROTOCOL_INFOW entry = {};
    entry.ProviderId = id;
    entry.dwCatalogEntryId = entryId;
    // A chain longer than 1 is given the catalogue ids 11 and 1 as its entries. Other lengths get
    // no entries.
    entry.ProtocolChain.ChainLen = chainLength;
    if (chainLength > 1)
    {
        entry.ProtocolChain.ChainEntries[0] = 11;
        entry.ProtocolChain.ChainEntries[1] = 1;
    }
    // The name is cut to WSAPROTOCOL_LEN characters.
    lstrcpynW(entry.szProtocol, name, WSAPROTOCOL_LEN);
    return entry;
}

std::string IdOf(const GUID& id)
{
    return std::to_string(id.Data1);
}

int WSAAPI FakeEnum(LPINT, LPWSAPROTOCOL_INFOW buffer, LPDWORD length, LPINT error)
{
    if (g_fake.unreadable)
    {
        *error = WSAEACCES;
        return SOCKET_ERROR;
    }
    // Answers like WSCEnumProtocols: a missing or short buffer gets the size needed and
    // WSAENOBUFS, so the caller asks again.
    DWORD needed = static_cast<DWORD>(g_fake.entries.size() * sizeof(WSAPROTOCOL_INFOW));
    if (!buffer || *length < needed)
    {
        *length = needed;
        *error = WSAENOBUFS;
        return SOCKET_ERROR;
    }
    memcpy(buffer, g_fake.entries.data(), needed);
    return static_cast<int>(g_fake.entries.size());
}

int WSAAPI FakePath(LPGUID, LPWSTR path, LPINT length, LPINT)
{
    // Every provider reports the same DLL path.
    lstrcpynW(path, L"%SystemRoot%\\system32\\fake.dll", *length);
    return 0;
}

int WSAAPI FakeDeinstall(LPGUID id, LPINT error)
{
    // Recorded before any injected error, so failed attempts are counted too.
    g_fake.calls.push_back("deinstall " + IdOf(*id));
    if (g_fake.deinstallError)
    {
        *error = g_fake.deinstallError;
        return SOCKET_ERROR;
    }
    // Walks backwards so erasing one entry does not skip the next. Every entry of the provider
    // goes, both of kLayered's included.
    for (size_t i = g_fake.entries.size(); i-- > 0;)
        if (memcmp(&g_fake.entries[i].ProviderId, id, sizeof(GUID)) == 0)
            g_fake.entries.erase(g_fake.entries.begin() + static_cast<long>(i));
    return 0;
}

int WSAAPI FakeOrder(LPDWORD ids, DWORD count)
{
    std::string call = "order";
    for (DWORD i = 0; i < count; ++i)
        call += " " + std::to_string(ids[i]);
    g_fake.calls.push_back(call);
    // Records the ids in the order given, then fails when orderError is set.
    return g_fake.orderError;
}

class CatalogueRepairTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saves the real function table, then puts the fakes in its place. TearDown copies the
        // saved one back.
        m_saved = CatalogueApi();
        CatalogueCalls& calls = CatalogueApi();
        calls.enumProtocols = FakeEnum;
        calls.getProviderPath = FakePath;
        calls.deinstallProvider = FakeDeinstall;
        calls.writeProviderOrder = FakeOrder;
        ResetCatalogue();
    }
    void TearDown() override { CatalogueApi() = m_saved; }

    static void ResetCatalogue()
    {
        g_fake = FakeCatalogue();
        // A chain over a layered provider (two entries), then two base providers.
        g_fake.entries = {FakeEntry(kChain, 12, 2, L"Chain"), FakeEntry(kLayered, 10, 0, L"Layered TCP"),
                          FakeEntry(kBase, 2, 1, L"Base UDP"), FakeEntry(kLayered, 11, 0, L"Layered UDP"),
                          FakeEntry(kBase, 1, 1, L"Base TCP")};
    }

    testutil::ScopedWorkDir m_work;
    CatalogueCalls m_saved;
};

TEST_F(CatalogueRepairTest, RestoreDeinstallsEachLayeredProviderOnceAndKeepsTheBaseOrder)
{
    EXPECT_TRUE(RestoreProviderCatalogue().Done());
    // The chain goes first, then the layered provider once despite its two entries. The base
    // entries that are left, 2 and 1, are written back in their order.
    EXPECT_EQ((std::vector<std::string>{"deinstall " + IdOf(kChain), "deinstall " + IdOf(kLayered), "order 2 1"}),
              g_fake.calls);
}

TEST_F(CatalogueRepairTest, RestoreReportsTheFirstRefusal)
{
    const struct
    {
        int deinstallError;
        int orderError;
        bool unreadable;
        RepairOutcome outcome;
        DWORD error;
        size_t calls;
    } cases[] = {
        {WSAEACCES, 0, false, REPAIR_REFUSED, WSAEACCES, 3},   // each provider tried once, the order still written
        {0, WSAEINVAL, false, REPAIR_REFUSED, WSAEINVAL, 3},
        {0, 0, true, REPAIR_NOT_OPENED, WSAEACCES, 0},
    };
    for (const auto& c : cases)
    {
        // Each case starts from the full five-entry catalogue with no errors set.
        ResetCatalogue();
        g_fake.deinstallError = c.deinstallError;
        g_fake.orderError = c.orderError;
        g_fake.unreadable = c.unreadable;
        RepairResult result = RestoreProviderCatalogue();
        EXPECT_EQ(c.outcome, result.outcome);
        EXPECT_EQ(c.error, result.error);
        EXPECT_EQ(c.calls, g_fake.calls.size());
    }
}

TEST_F(CatalogueRepairTest, SaveWritesEveryEntryAndTheOrderToANewFileInTheBackupFolder)
{
    char first[MAX_PATH] = {0};
    char second[MAX_PATH] = {0};
    ASSERT_EQ(CATALOGUE_SAVED, SaveProviderCatalogue(first, sizeof(first)));
    ASSERT_EQ(CATALOGUE_SAVED, SaveProviderCatalogue(second, sizeof(second)));
    // Each save goes to a new file in the backup folder of the working folder. Both hold the same
    // text, and the catalogue is not changed.
    EXPECT_STRNE(first, second);
    const std::string folder = m_work.Path() + "\\backup\\";
    EXPECT_EQ(0, strncmp(first, folder.c_str(), folder.size())) << first;
    EXPECT_TRUE(g_fake.calls.empty());

    const std::string saved = testutil::ReadFileBytes(first);
    EXPECT_EQ(saved, testutil::ReadFileBytes(second));
    // The order line lists the entries in catalogue order. Each entry gives its chain as the
    // length followed by its ids, and its provider id as a lowercase GUID.
    EXPECT_NE(std::string::npos, saved.find("Catalog Order  :12 10 2 11 1\r\n"));
    EXPECT_NE(std::string::npos, saved.find("Catalog Entry  :12\r\n"
                                            "Provider Name  :Chain\r\n"
                                            "Protocol ID    :5e7e1002-0000-0000-0102-030405060702\r\n"
                                            "Chain          :2 11 1\r\n"
                                            "DLL Path       :%SystemRoot%\\system32\\fake.dll\r\n\r\n"));
    EXPECT_NE(std::string::npos, saved.find("Provider Name  :Base TCP\r\n"
                                            "Protocol ID    :5e7e1003-0000-0000-0102-030405060703\r\n"
                                            "Chain          :1\r\n"));
    // A catalogue that cannot be read and a backup folder that cannot be written are told apart.
    g_fake.unreadable = true;
    char none[MAX_PATH] = {0};
    EXPECT_EQ(CATALOGUE_NOT_READ, SaveProviderCatalogue(none, sizeof(none)));
    g_fake.unreadable = false;
    // A fresh working folder, where a plain file named "backup" keeps the backup folder from being
    // made.
    testutil::ScopedWorkDir blocked;
    testutil::WriteFileBytes("backup", "a file where the folder should be");
    EXPECT_EQ(CATALOGUE_NOT_SAVED, SaveProviderCatalogue(none, sizeof(none)));
}
}

namespace
{
RepairResult EndedCleanly(DWORD processId)
{
    // Carries the process identifier in the error field, so the caller can see the result came
    // back unchanged.
    RepairResult result = {REPAIR_NOT_OPENED, processId};
    return result;
}

RepairResult FaultsWhileEnding(DWORD)
{
    // Writes through a null pointer to raise an access violation. volatile keeps the write from
    // being removed.
    volatile int* nowhere = NULL;
    *nowhere = 1;
    RepairResult result = {REPAIR_DONE, 0};
    return result;
}
}

// Close Port ends the process under a fault guard: a fault is the page's own "Exception when
// closing port", not the end of the program; without one the call's result comes back as it was.
TEST(OpeningPortClose, AFaultWhileEndingTheProcessIsCaughtAndTold)
{
    RepairResult result = {REPAIR_DONE, 0};
    // Without a fault, the call returns true and hands back the function's result as it was.
    EXPECT_TRUE(EndProcessGuarded(EndedCleanly, 4242, &result));
    EXPECT_EQ(REPAIR_NOT_OPENED, result.outcome);
    EXPECT_EQ(4242u, result.error);

    RepairResult untouched = {REPAIR_TIMED_OUT, 7};
    // A fault makes the call return false and leaves the caller's result as it was.
    EXPECT_FALSE(EndProcessGuarded(FaultsWhileEnding, 4242, &untouched));
    EXPECT_EQ(REPAIR_TIMED_OUT, untouched.outcome);
    EXPECT_EQ(7u, untouched.error);
}
