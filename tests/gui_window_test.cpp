// The main window in the test's process: layout toggles, dragging, closing, the window's
// outline, the category items and runs through the Overall Sentrova panel.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/overall_log.h"
#include "app/splash_wnd.h"
#include "base/textout.h"
#include "tests/gui_test_util.h"

using guitest::Click;
using guitest::DoubleClick;
using guitest::MainWindowTest;
using guitest::Pump;
using guitest::WindowText;

namespace
{
bool Visible(CWnd& window)
{
    return IsWindowVisible(window.m_hWnd) != FALSE;
}

bool Enabled(CWnd& window)
{
    return IsWindowEnabled(window.m_hWnd) != FALSE;
}

// What the layout shows: every child of the navigation panel that changes, and the highlights.
struct LayoutState
{
    // Fields are in the order Layout fills them and the k...Layout constants list them; a new
    // field has to go in the same place in all of them.
    bool overallExpanded, categoryList, overallPanel, more;
    bool cleanerHeader, cleanerLinks, cleanerPanel, backupHeader, backupLinks, backupPanel, helpHeader, helpLinks;
    bool overallLit, cleanerLit, backupLit;

    // Byte comparison holds because every field is a bool; a failure reports only the `when` text,
    // not which field differs.
    bool operator==(const LayoutState& other) const { return memcmp(this, &other, sizeof(*this)) == 0; }
};

LayoutState Layout(CNavPanel& nav)
{
    LayoutState state = {
        nav.OverallHeader().IsExpanded() != FALSE, Visible(nav.CategoryList()), Visible(nav.OverallPanel()),
        Visible(nav.MoreButton()), Visible(nav.CleanerHeader()), Visible(nav.CleanerLinks()),
        Visible(nav.CleanerPanel()), Visible(nav.BackupHeader()), Visible(nav.BackupLinks()),
        Visible(nav.BackupPanel()), Visible(nav.HelpHeader()), Visible(nav.HelpLinks()),
        nav.OverallHeader().IsHighlighted() != FALSE, nav.CleanerHeader().IsHighlighted() != FALSE,
        nav.BackupHeader().IsHighlighted() != FALSE};
    return state;
}

// At start the Overall header is expanded with its list, panel and More button, everything else is
// hidden, and no header is lit.
const LayoutState kStartLayout = {true, true, true, true, false, false, false, false, false, false, false, false,
                                  false, false, false};
// After More the Overall parts are hidden; the Cleaner and Backup headers with their links, the
// Cleaner panel and the Help header and links are shown, and only the Cleaner header is lit.
const LayoutState kMoreLayout = {false, false, false, false, true, true, true, true, true, false, true, true,
                                 false, true, false};
// The same as kStartLayout except that the Overall header is lit, which start-up does not do.
const LayoutState kBackToOverallLayout = {true, true, true, true, false, false, false, false, false, false, false, false,
                                          true, false, false};

void ExpectSameLayout(const LayoutState& expected, const LayoutState& actual, const char* when)
{
    EXPECT_TRUE(expected == actual) << when;
}

bool IsNearBlack(COLORREF colour)
{
    // Each channel must be at most 50: RGB(40, 40, 40) counts as near black, RGB(40, 40, 60) does
    // not.
    return GetRValue(colour) <= 50 && GetGValue(colour) <= 50 && GetBValue(colour) <= 50;
}

// Swallows the frame's WM_NCLBUTTONDOWN (the system would start a modal move) and counts the
// caption presses.
WNDPROC g_frameProc = NULL;
// The drag test resets both counters before each case.
int g_captionPresses = 0;
int g_otherNcPresses = 0;

LRESULT CALLBACK CountCaptionPresses(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCLBUTTONDOWN)
    {
        // HTCAPTION presses count as drags, and any other hit-test code is counted separately so
        // the test can require that there are none.
        ++(wParam == HTCAPTION ? g_captionPresses : g_otherNcPresses);
        return 0;
    }
    // Every other message goes to the frame's own procedure, saved when the frame was subclassed.
    return CallWindowProcA(g_frameProc, window, msg, wParam, lParam);
}
}

TEST_F(MainWindowTest, StartsAsStartUpLeavesIt)
{
    RECT window;
    GetWindowRect(m_frameWindow, &window);
    // The outer size is checked, so it includes the dialog frame; the style has no caption and
    // there is no menu.
    EXPECT_EQ(609, window.right - window.left);
    EXPECT_EQ(408, window.bottom - window.top);
    DWORD style = GetWindowLongA(m_frameWindow, GWL_STYLE);
    EXPECT_EQ(0u, style & WS_CAPTION);
    EXPECT_TRUE(GetMenu(m_frameWindow) == NULL);
    EXPECT_TRUE(IsWindowVisible(m_frameWindow));
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The frame is centred on the work area, not the whole screen; the tolerance of 1 absorbs
    // integer halving, as with (0 + 1365) / 2 = 682.
    EXPECT_NEAR((work.left + work.right) / 2, (window.left + window.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (window.top + window.bottom) / 2, 1);

    // The navigation panel is the view and starts where the picture's dialog frame ends.
    ASSERT_EQ(Nav().m_hWnd, GetDlgItem(m_frameWindow, 0xE900));
    POINT origin = {0, 0};
    ClientToScreen(Nav().m_hWnd, &origin);
    // The view's client origin sits exactly the dialog-frame width and height in from the window's
    // corner, and with no WS_BORDER the view adds no frame of its own.
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), origin.x - window.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYDLGFRAME), origin.y - window.top);
    EXPECT_EQ(0u, GetWindowLongA(Nav().m_hWnd, GWL_STYLE) & WS_BORDER);

    ExpectSameLayout(kStartLayout, Layout(Nav()), "at start");
    // Every category starts ticked.
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        EXPECT_TRUE(Nav().CategoryList().IsTicked(i)) << i;
    EXPECT_FALSE(Enabled(Overall().DetailsButton()));
    EXPECT_TRUE(Enabled(Overall().StartButton()));
    EXPECT_EQ("Start", WindowText(Overall().StartButton().m_hWnd));
    EXPECT_EQ("0 Objects Found ", std::string(Overall().CountLabel().Text()));
    EXPECT_EQ("", std::string(Overall().StatusLabel().Text()));
    EXPECT_EQ(32, Overall().Progress().GetPos());
    EXPECT_EQ("Last Overall Sentrova :", std::string(Overall().LastRunLabel().Text()));
    // The log path follows the fixture's scratch working directory, and the path label's tooltip
    // repeats its whole text.
    EXPECT_EQ("Log File Path : " + m_dir.Path() + "\\overall.log", std::string(Overall().LogPathLabel().Text()));
    EXPECT_EQ(Overall().LogPathLabel().Text(), std::string(Overall().LogPathLabel().TooltipText()));
    EXPECT_EQ("", std::string(Overall().StatusLabel().TooltipText()));
    EXPECT_EQ("View More Functions", std::string(Nav().MoreButton().TooltipText()));
}

TEST_F(MainWindowTest, LastRunLabelShowsTheTimeInTheLog)
{
    // The log of a run before: the panel made now reads its time.
    Overall().m_hLog = INVALID_HANDLE_VALUE;
    // m_hLog is set invalid before and after the call, so the panel does not hold the handle that
    // is closed here.
    HANDLE log = WriteLogHeader(&Overall());
    ASSERT_NE(INVALID_HANDLE_VALUE, log);
    CloseHandle(log);
    Overall().m_hLog = INVALID_HANDLE_VALUE;
    char time[260] = {0};
    // Reading the time back from that log, with 1 returned and a non-empty string, proves there is
    // a time for the new panel to show.
    ASSERT_EQ(1, ReadLastScanTime(time));
    ASSERT_NE('\0', time[0]);

    // Closing the window and calling SetUp again makes a fresh frame whose panel reads the log as
    // it is made; TearDown then closes this second window.
    SendMessageA(m_frameWindow, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(m_frameWindow));
    SetUp();
    EXPECT_EQ(std::string("Last Overall Sentrova :") + time, Overall().LastRunLabel().Text());
    EXPECT_EQ(Overall().LastRunLabel().Text(), std::string(Overall().LastRunLabel().TooltipText()));
}

TEST_F(MainWindowTest, SplashFilledItsBarBeforeTheWindowWasMade)
{
    // The splash is shown once per process, so in a run of several tests only the first to make a
    // window sees it; m_hadSplash was read before that.
    if (m_hadSplash)
        GTEST_SKIP() << "this process showed its splash in an earlier test";
    EXPECT_EQ(1, g_bSplashDone);
    EXPECT_TRUE(CSplashWnd::Current() == NULL);
    // The bar grew in steps of 3 from 3 to 99, then the splash closed, all before the window
    // was shown.
    std::vector<int> expected;
    // The loop stops at 96 because the test expects 99 to appear as closedAt rather than among the
    // loop's samples.
    for (int pos = 3; pos < 99; pos += 3)
        expected.push_back(pos);
    std::vector<int> seen = m_splash.positions;
    if (!seen.empty() && seen.front() == 0)
        seen.erase(seen.begin());   // before the first tick
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(99, m_splash.closedAt);
    EXPECT_FALSE(m_splash.frameVisibleMeanwhile);
    // Nothing held the bar still: the view is made after the splash has gone.
    EXPECT_FALSE(m_splash.viewMadeMeanwhile);
    // Only one splash per process: a second window does not show one and does not wait.
    EXPECT_FALSE(CSplashWnd::ShowSplash(&Frame()));
}

TEST_F(MainWindowTest, PlainControlsOfThePanelsUseTheSkinsNormalFont)
{
    // WM_GETFONT must return the very handle the frame holds, not merely an equal font.
    HFONT normal = Frame().NormalFont();
    ASSERT_TRUE(normal != NULL);
    struct Case
    {
        const char* name;
        HWND window;
    };
    const Case cases[] = {
        {"main window", m_frameWindow},
        {"backup list", Nav().BackupPanel().BackupList()},
        {"cleaner progress text", Nav().CleanerPanel().ProgressText()},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(c.window != NULL) << c.name;
        EXPECT_EQ(normal, reinterpret_cast<HFONT>(SendMessageA(c.window, WM_GETFONT, 0, 0))) << c.name;
    }
}

TEST_F(MainWindowTest, HeaderClickTogglesOnlyOnItsSign)
{
    struct Case
    {
        int x;
        bool toggles;
    };
    // Only x from 146 to 159 toggles; the cases sit on both edges of that sign and just outside
    // it, at 145 and 160.
    const Case cases[] = {{10, false}, {145, false}, {146, true}, {152, true}, {159, true}, {160, false}, {169, false}};
    HWND header = Nav().OverallHeader().m_hWnd;
    for (const Case& c : cases)
    {
        BOOL before = Nav().IsOverallLayout();
        Click(header, c.x, 10);
        EXPECT_EQ(c.toggles, Nav().IsOverallLayout() != before) << "x " << c.x;
        // Toggling back after a hit makes every case start from the same layout.
        if (Nav().IsOverallLayout() != before)
            Nav().ToggleLayout();
    }
}

TEST_F(MainWindowTest, DoubleClickAnywhereOnTheHeaderSwitchesBothWays)
{
    HWND header = Nav().OverallHeader().m_hWnd;
    // A double-click at x 20 or x 100, far from the 146–159 sign, still toggles; the second one
    // brings back the Overall layout with its header lit, unlike at start.
    DoubleClick(header, 20, 10);
    ExpectSameLayout(kMoreLayout, Layout(Nav()), "after the first double-click");
    DoubleClick(header, 100, 5);
    ExpectSameLayout(kBackToOverallLayout, Layout(Nav()), "after the second double-click");
}

TEST_F(MainWindowTest, MoreAndTheHeadersSwitchTheRightPanel)
{
    // The move puts More into its hover state first, so the test can check that the click clears
    // it.
    Nav().MoreButton().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    Click(Nav().MoreButton().m_hWnd, 5, 5);
    ExpectSameLayout(kMoreLayout, Layout(Nav()), "after More");
    EXPECT_FALSE(Nav().MoreButton().IsHovered());

    Click(Nav().BackupHeader().m_hWnd, 20, 10);
    // Backup Centre swaps which right panel is shown and which header is lit, and leaves the rest
    // of kMoreLayout as it was.
    LayoutState backup = kMoreLayout;
    backup.cleanerPanel = false;
    backup.backupPanel = true;
    backup.cleanerLit = false;
    backup.backupLit = true;
    ExpectSameLayout(backup, Layout(Nav()), "after Backup Centre");

    // "Help && Update" has no action.
    Click(Nav().HelpHeader().m_hWnd, 20, 10);
    ExpectSameLayout(backup, Layout(Nav()), "after Help && Update");

    Click(Nav().CleanerHeader().m_hWnd, 20, 10);
    ExpectSameLayout(kMoreLayout, Layout(Nav()), "after Customizing Cleaner");

    // The Backup Centre links bring their panel to the front first; Restore with no file
    // chosen then asks for one.
    {
        // Boxes shown while the answerer lives are read back from it, and exactly one is expected.
        testutil::MessageBoxAnswerer answerer;
        Click(Nav().BackupLinks().RestoreButton().m_hWnd, 20, 10);
        std::vector<testutil::AnsweredBox> boxes = answerer.Boxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Please choose a backup file to restore", boxes[0].text);
    }
    ExpectSameLayout(backup, Layout(Nav()), "after the Restore link");

    // Going back clears only the Customizing Cleaner highlight; the hidden Backup Centre header
    // keeps its own until the other layout is entered again.
    Click(Nav().OverallHeader().m_hWnd, 150, 10);
    LayoutState back = kBackToOverallLayout;
    back.backupLit = true;
    ExpectSameLayout(back, Layout(Nav()), "back with the sign");
    Click(Nav().MoreButton().m_hWnd, 5, 5);
    ExpectSameLayout(kMoreLayout, Layout(Nav()), "More again");
}

TEST_F(MainWindowTest, PlacedPanelsCarryTheirLinksAndSkins)
{
    struct Link
    {
        CSkinLinkButton& button;
        const char* text;
        int id;
    };
    Link links[] = {
        {Nav().CleanerLinks().SubmitButton(), "Submit  Request", 8193},
        {Nav().CleanerLinks().LoadButton(), "Load Cust Cleaner", 8194},
        {Nav().CleanerLinks().AboutButton(), "About Cust Cleaner", 8195},
        {Nav().BackupLinks().BackupButton(), "Backup", 12289},
        {Nav().BackupLinks().RestoreButton(), "Restore", 12290},
        {Nav().HelpLinks().UpdateButton(), "Online Update", 16385},
        {Nav().HelpLinks().HelpButton(), "Help me", 16386},
    };
    for (const Link& link : links)
    {
        // Texts are compared exactly, including the two spaces in "Submit  Request".
        EXPECT_EQ(link.text, WindowText(link.button.m_hWnd));
        EXPECT_EQ(link.id, GetDlgCtrlID(link.button.m_hWnd));
    }
    EXPECT_EQ(164, Nav().CleanerPanel().Bitmap());
    EXPECT_EQ(175, Nav().BackupPanel().Bitmap());
    EXPECT_EQ(138, Overall().Bitmap());
    EXPECT_EQ("Run", WindowText(Nav().CleanerPanel().RunButton().m_hWnd));
    EXPECT_TRUE(GetDlgItem(Nav().CleanerPanel().m_hWnd, 28673) != NULL);
    EXPECT_TRUE(GetDlgItem(Nav().BackupPanel().m_hWnd, 12545) != NULL);
}

TEST_F(MainWindowTest, TopStripStartsADragOnlyBetweenItsEdges)
{
    // Subclasses the frame so the presses the view forwards are counted instead of starting a real
    // move; the loop uses only EXPECT, so the restore at the end is always reached.
    g_frameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(m_frameWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountCaptionPresses)));
    struct Case
    {
        int y;
        int drags;
    };
    // At x 300 only y from 1 to 49 gives a caption press; the edge rows 0 and 50 do not.
    const Case cases[] = {{0, 0}, {1, 1}, {25, 1}, {49, 1}, {50, 0}, {200, 0}};
    for (const Case& c : cases)
    {
        g_captionPresses = g_otherNcPresses = 0;
        // Sent to the view, not the frame: the view decides whether to pass the press on.
        SendMessageA(Nav().m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, c.y));
        SendMessageA(Nav().m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(300, c.y));
        EXPECT_EQ(c.drags, g_captionPresses) << "y " << c.y;
        EXPECT_EQ(0, g_otherNcPresses) << "y " << c.y;
    }
    SetWindowLongPtrA(m_frameWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_frameProc));
}

TEST_F(MainWindowTest, CloseButtonEndsTheWindowAndTheLoop)
{
    // The click must destroy the frame, clear m_pMainWnd and leave WM_QUIT queued; TearDown then
    // finds no window and drains whatever is left.
    Click(Nav().CloseButton().m_hWnd, 15, 15);
    EXPECT_FALSE(IsWindow(m_frameWindow));
    EXPECT_TRUE(m_app.m_pMainWnd == NULL);
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MainWindowTest, OutlineHolesAreExactlyTheNearBlackPixelsOfTheTopAndBottomRows)
{
    // GetWindowRgn needs an existing region to copy the outline into; ERROR means the frame has no
    // outline.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(m_frameWindow, region));
    HBITMAP picture = guitest::LoadPicture(130);
    ASSERT_TRUE(picture != NULL);
    BITMAP info;
    GetObjectA(picture, sizeof(info), &info);
    int holes = 0;
    int mismatches = 0;
    for (int y = 0; y < info.bmHeight; ++y)
    {
        // Only the top 20 and bottom 60 rows may have holes; near-black pixels elsewhere must stay
        // inside the region.
        bool outlineRow = y < 20 || y >= info.bmHeight - 60;
        for (int x = 0; x < info.bmWidth; ++x)
        {
            bool hole = outlineRow && IsNearBlack(guitest::BitmapPixel(picture, x, y));
            holes += hole ? 1 : 0;
            // A mismatch is a pixel inside the region that should be cut, or outside it that
            // should stay; every mismatch is counted but only the first five are reported.
            if ((PtInRegion(region, x, y) != FALSE) == hole && ++mismatches <= 5)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << (hole ? " should be cut" : " should stay");
            }
        }
    }
    EXPECT_EQ(0, mismatches);
    EXPECT_GT(holes, 0);   // the rounded corners
    // Points one pixel left and right of the picture must lie outside the outline.
    EXPECT_FALSE(PtInRegion(region, -1, 100));
    EXPECT_FALSE(PtInRegion(region, info.bmWidth, 100));
    DeleteObject(picture);
    DeleteObject(region);
}

TEST_F(MainWindowTest, ClickingAnItemFlipsItsTickAndItsBox)
{
    CCategoryItem& item = Nav().CategoryList().Item(3);
    HBITMAP ticked = guitest::LoadPicture(137);
    HBITMAP unticked = guitest::LoadPicture(136);
    for (int round = 0; round < 2; ++round)
    {
        // Starting from ticked, round 0 unticks and round 1 ticks again, so the list ends all
        // ticked.
        Click(item.m_hWnd, 40, 9);
        bool expectTicked = round == 1;
        EXPECT_EQ(expectTicked, item.IsTicked() != FALSE);
        EXPECT_EQ(expectTicked, Nav().CategoryList().IsTicked(3) != FALSE);
        HBITMAP drawn = guitest::DrawControl(item.m_hWnd);
        // The box sits at x 5, centred in the 18-pixel item.
        int mismatches = 0;
        // Compares the 14 by 14 box, drawn pixel (5 + x, 2 + y) against picture pixel (x, y); the
        // y offset is (18 − 14) / 2 = 2.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x)
                mismatches += guitest::BitmapPixel(drawn, 5 + x, 2 + y) !=
                              guitest::BitmapPixel(expectTicked ? ticked : unticked, x, y);
        EXPECT_EQ(0, mismatches) << "round " << round;
        DeleteObject(drawn);
    }
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        EXPECT_TRUE(Nav().CategoryList().IsTicked(i)) << i;
    DeleteObject(ticked);
    DeleteObject(unticked);
}

TEST_F(MainWindowTest, HoverMovesToTheNeighbourAtOnce)
{
    CCategoryItem& first = Nav().CategoryList().Item(0);
    CCategoryItem& second = Nav().CategoryList().Item(1);
    // Items are 18 pixels tall, so y 18 + 9 = 27 in the first item's coordinates is the middle of
    // the next item.
    first.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 9));
    EXPECT_TRUE(first.IsHovered());
    EXPECT_EQ(first.m_hWnd, GetCapture());
    // Still captured: the move over the next item comes to the first one.
    first.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 18 + 9));
    EXPECT_FALSE(first.IsHovered());
    EXPECT_NE(first.m_hWnd, GetCapture());
    // The second item hovers only once it gets its own move; the first item's loss of hover does
    // not pass the hover on.
    second.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 9));
    EXPECT_TRUE(second.IsHovered());
    EXPECT_EQ(second.m_hWnd, GetCapture());
    second.ClearHover();
    EXPECT_FALSE(second.IsHovered());
    EXPECT_NE(second.m_hWnd, GetCapture());
}

TEST_F(MainWindowTest, AClickKeepsTheHoverOnlyWhileThePointerStaysOn)
{
    CCategoryItem& item = Nav().CategoryList().Item(2);
    POINT over = {30, 9};
    ClientToScreen(item.m_hWnd, &over);
    // The real cursor is placed as well, because the outcome after the release depends on where
    // the pointer actually is and not only on the message coordinates.
    ASSERT_TRUE(SetCursorPos(over.x, over.y));
    item.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 9));
    Click(item.m_hWnd, 30, 9);
    // The release took the capture; the item has it back, so leaving it is noticed.
    EXPECT_TRUE(item.IsHovered());
    EXPECT_EQ(item.m_hWnd, GetCapture());
    item.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 18 + 9));
    EXPECT_FALSE(item.IsHovered());

    // Pointer already elsewhere when the button comes up: the highlight goes at once.
    item.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 9));
    ASSERT_TRUE(item.IsHovered());
    // 18 * 5 + 9 = 99 puts the real pointer over the sixth item while the messages still say (30,
    // 9).
    POINT away = {30, 18 * 5 + 9};
    ClientToScreen(item.m_hWnd, &away);
    ASSERT_TRUE(SetCursorPos(away.x, away.y));
    Click(item.m_hWnd, 30, 9);
    EXPECT_FALSE(item.IsHovered());
    EXPECT_NE(item.m_hWnd, GetCapture());
}

TEST_F(MainWindowTest, HeaderAndMoreShowAHandCursor)
{
    HCURSOR systemHand = LoadCursorA(NULL, IDC_HAND);
    EXPECT_TRUE(Nav().OverallHeader().HandCursor() != NULL);
    EXPECT_TRUE(Nav().MoreButton().HandCursor() != NULL);
    // Category items use no hand cursor of their own.
    EXPECT_TRUE(Nav().CategoryList().Item(0).HandCursor() == NULL);
    char helpViewer[MAX_PATH] = {0};
    GetWindowsDirectoryA(helpViewer, sizeof(helpViewer));
    lstrcatA(helpViewer, "\\winhlp32.exe");
    // Loads the help viewer as data only to see whether it carries cursor resource 106; the
    // header's cursor must equal the system hand only when it does not.
    HMODULE module = LoadLibraryExA(helpViewer, NULL, LOAD_LIBRARY_AS_DATAFILE);
    bool hasOwnHand = module && LoadCursorA(module, MAKEINTRESOURCEA(106)) != NULL;
    if (module)
        FreeLibrary(module);
    if (!hasOwnHand)
    {
        EXPECT_EQ(systemHand, Nav().OverallHeader().HandCursor());
    }
}

TEST_F(MainWindowTest, LabelTooltipShowsTheWholeTextAfterADelay)
{
    CSkinLabel& path = Overall().LogPathLabel();
    CSkinLabel& status = Overall().StatusLabel();
    struct Case
    {
        CSkinLabel& label;
        bool opens;
    };
    // The path label opens its tooltip; the status label, whose text is empty at start, does not.
    Case cases[] = {{path, true}, {status, false}};
    for (Case& c : cases)
    {
        POINT over = {40, 10};
        ClientToScreen(c.label.m_hWnd, &over);
        ASSERT_TRUE(SetCursorPos(over.x, over.y));
        c.label.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(40, 10));
        EXPECT_TRUE(c.label.TooltipWindow() == NULL) << "before the delay";
        // Pumping for 900 ms lets the label's delay fire; before that, no tooltip window exists.
        Pump(900);
        HWND tip = c.label.TooltipWindow();
        EXPECT_EQ(c.opens, tip != NULL) << c.label.Text();
        if (tip)
        {
            CSkinTooltip* tooltip = dynamic_cast<CSkinTooltip*>(CWnd::FromHandlePermanent(tip));
            ASSERT_TRUE(tooltip != NULL);
            // Only the path case reaches here, so its text is the expected one.
            EXPECT_EQ(std::string(path.Text()), tooltip->Text());
            RECT rect;
            GetWindowRect(tip, &rect);
            // The tip sits 10 pixels right of and below the pointer and is 18 pixels tall.
            EXPECT_EQ(over.x + 10, rect.left);
            EXPECT_EQ(over.y + 10, rect.top);
            EXPECT_EQ(18, rect.bottom - rect.top);
            EXPECT_TRUE(IsWindowVisible(tip));
        }
        // The pointer leaves for the next label: the note closes.
        POINT away = {40, 30};
        // y 30 lies below the label, so the move counts as leaving, and the tip must be destroyed,
        // not merely hidden.
        ClientToScreen(c.label.m_hWnd, &away);
        SetCursorPos(away.x, away.y);
        c.label.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(40, 30));
        EXPECT_FALSE(c.label.IsHovered());
        EXPECT_TRUE(c.label.TooltipWindow() == NULL);
        EXPECT_FALSE(tip && IsWindow(tip));
    }
}
