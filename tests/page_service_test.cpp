// The service page of the real program, driven from outside after a real run, on real test
// services: one that stops, one that refuses the stop control, one that stays stop-pending.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/sheet_test_util.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using sheettest::Program;
using sheettest::ScopedService;
using sheettest::Sheet;
using systest::HelperPath;
using systest::SplitFields;
using systest::SplitLines;

const char kStops[] = "SentrovaPageStops";
const char kRefuses[] = "SentrovaPageRefuses";
const char kHangs[] = "SentrovaPageHangs";

std::string ServiceNameOf(const std::string& line)
{
    std::vector<std::string> fields = SplitFields(line);
    return fields.size() > 1 ? fields[1] : "";
}

// A scanner line as the page writes it back: flag 1 for any flagged line, "No" as the text of
// an unflagged one (the scanner's fields otherwise as they were).
std::string PageFormOf(const std::string& line)
{
    // Drops the last two characters, the "\r\n" that InPageForm appends to every line, before
    // splitting, so the last field carries no line ending.
    std::vector<std::string> fields = SplitFields(line.substr(0, line.size() - 2));
    // Lines with fewer than six fields add nothing, so blank or short lines are absent from the
    // expected form.
    if (fields.size() < 6)
        return "";
    char flag = fields[0][0];
    std::string text = flag == '1' || flag == '2' ? fields.back() : "No";
    return std::string(flag != '0' ? "1" : "0") + "=" + fields[1] + "=" + fields[2] + "=" + fields[3] + "=" + fields[4] +
           "=" + text + "\r\n";
}

// Builds the expected contents of service.tmp from a sequence of lines. Each line is given back a
// "\r\n" so that PageFormOf can strip it again.
std::string InPageForm(const std::string& file)
{
    std::string form;
    for (const std::string& line : SplitLines(file))
        form += PageFormOf(line + "\r\n");
    return form;
}

class ServicePageTest : public testing::Test
{
protected:
    // The reference line gives kStops the verdict "Spy service", which the first test reads back.
    // Only kRefuses is created with SERVICE_AUTO_START, which the demand-start test asserts as its
    // precondition.
    ServicePageTest()
        : m_reference({std::string("service | ") + kStops + " | 2 | Spy service"}),
          m_stops(kStops, "stops"),
          m_refuses(kRefuses, "refuses", SERVICE_AUTO_START),
          m_hangs(kHangs, "hangs")
    {
    }

    void SetUp() override
    {
        // Every service must exist and be running before the run, so that the scan lists all three
        // and the stop tests start from a running service.
        for (ScopedService* service : {&m_stops, &m_refuses, &m_hangs})
        {
            ASSERT_TRUE(service->IsReady()) << service->Name();
            ASSERT_TRUE(service->Start()) << service->Name();
        }
        // An ASSERT inside the helper returns only from the helper, so its failure or skip has to
        // be checked here before going on.
        sheettest::RunAndOpenOrSkip(m_program, m_sheet, {sheettest::PROCESS_CATEGORY});
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(m_sheet.SelectTab(1));
        // Snapshot taken after the run and before any press. It is the baseline for the
        // rewritten-file checks and for the untouched-file check in the last test.
        m_before = testutil::ReadFileBytes("service.tmp");
    }

    void Select(const char* service)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::SERVICE_LIST, service)) << service;
    }

    // Members are built in this order and destroyed in reverse, so the work directory outlives the
    // services and the program. m_sheet is declared after m_program because it is constructed from
    // it.
    testutil::ScopedWorkDir m_work;
    testutil::ScopedReference m_reference;
    ScopedService m_stops;
    ScopedService m_refuses;
    ScopedService m_hangs;
    Program m_program;
    Sheet m_sheet{m_program};
    std::string m_before;
};

TEST_F(ServicePageTest, ShowsTheSelectedServiceAndItsVerdict)
{
    if (IsSkipped())
        return;
    Select(kStops);
    EXPECT_EQ(kStops, m_sheet.Field(sheettest::SERVICE_NAME));
    EXPECT_EQ(std::string(kStops) + " (test)", m_sheet.Field(sheettest::SERVICE_DISPLAY));
    EXPECT_EQ("\"" + HelperPath("page_service.exe") + "\" stops", m_sheet.Field(sheettest::SERVICE_PATH));
    EXPECT_EQ("Demand Start", m_sheet.Field(sheettest::SERVICE_START_TYPE));
    EXPECT_EQ("Spy service", m_sheet.Field(sheettest::SERVICE_MALICIOUS));
    Select(kRefuses);
    EXPECT_EQ("Auto Start", m_sheet.Field(sheettest::SERVICE_START_TYPE));
    EXPECT_EQ("No", m_sheet.Field(sheettest::SERVICE_MALICIOUS));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(ServicePageTest, StopStopsTheServiceDropsItsLineAndRewritesTheFile)
{
    if (IsSkipped())
        return;
    Select(kStops);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::STOP, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ("Service has been stopped successfully", boxes[0].text);
    // The service state is read right after the box is answered, so the stop must already have
    // completed when the box appeared.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), m_stops.State());
    std::vector<std::string> lines = m_sheet.Lines(sheettest::SERVICE_LIST);
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::SERVICE_LIST, kStops));
    // Exactly one line fewer than the run wrote, namely the kStops line.
    EXPECT_EQ(SplitLines(m_before).size() - 1, lines.size());
    // The expected file is the run's lines ordered as the list now shows them, matched by service
    // name and put in page form.
    EXPECT_EQ(InPageForm(sheettest::LinesInOrder(m_before, lines, ServiceNameOf)),
              testutil::ReadFileBytes("service.tmp"));
    // The flagged line went; a 2 of the scanner would have become a 1.
    EXPECT_EQ(std::string::npos, testutil::ReadFileBytes("service.tmp").find(kStops));
    EXPECT_TRUE(m_sheet.Close());
}

// A refused stop and one that does not end in time: the list stays, the file is rewritten in
// the page's form all the same.
TEST_F(ServicePageTest, StopThatFailsSaysHowAndKeepsTheLine)
{
    if (IsSkipped())
        return;
    const struct
    {
        const char* service;
        const char* text;
        DWORD state;
    } cases[] = {
        {kRefuses, "Can't stop this service1", SERVICE_RUNNING},
        {kHangs, "Can't stop this service2", SERVICE_STOP_PENDING},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.service);
        std::vector<std::string> before = m_sheet.Lines(sheettest::SERVICE_LIST);
        Select(c.service);
        // The timing covers only the Press call, from the press until its single box is answered.
        DWORD began = GetTickCount();
        std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::STOP, 1);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Prompt", boxes[0].caption);
        EXPECT_EQ(c.text, boxes[0].text);
        // The stuck one is given up once its wait hint passes without progress, long before the bound.
        EXPECT_LT(GetTickCount() - began, 15000u);
        // c.service holds the same pointer as kRefuses for the first case, so the pointer
        // comparison picks the matching service.
        EXPECT_EQ(c.state, c.service == kRefuses ? m_refuses.State() : m_hangs.State());
        EXPECT_EQ(before, m_sheet.Lines(sheettest::SERVICE_LIST));
        // The list is unchanged, yet the file is expected in page form, so a failed stop still
        // rewrites service.tmp.
        EXPECT_EQ(InPageForm(sheettest::LinesInOrder(m_before, before, ServiceNameOf)),
                  testutil::ReadFileBytes("service.tmp"));
    }
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(ServicePageTest, DemandStartIsSetEvenWhenTheStopFails)
{
    if (IsSkipped())
        return;
    ASSERT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), m_refuses.StartType());
    Select(kRefuses);
    // The check box is set before pressing, so the start-type change is applied in the same press
    // as the refused stop.
    m_sheet.SetCheck(sheettest::DEMAND_START, true);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::STOP, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Can't stop this service1", boxes[0].text);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), m_refuses.StartType());
    // The file keeps the start type the run recorded.
    EXPECT_NE(std::string::npos, testutil::ReadFileBytes("service.tmp").find(std::string(kRefuses) + " (test)=\"" +
                                                                              HelperPath("page_service.exe") +
                                                                              "\" refuses=2=No\r\n"));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(ServicePageTest, AServiceThatIsGoneEndsTheStopSilently)
{
    if (IsSkipped())
        return;
    // The service is removed after the run, so its line is still listed when it is selected.
    m_stops.Remove();
    Select(kStops);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::STOP, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::SERVICE_LIST, kStops));
    // Byte-for-byte equal to the run's output, so this path does not rewrite the file, unlike a
    // failed stop.
    EXPECT_EQ(m_before, testutil::ReadFileBytes("service.tmp"));
    EXPECT_TRUE(m_sheet.Close());
}
}
