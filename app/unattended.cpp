/*
 * Runs the scan without a window: parses the options, loads an optional baseline, installs a
 * pending library, starts the reference component and sockets, enters and tests the output folder,
 * picks the keystroke source, and drives the same scan driver as the window through
 * CUnattendedPanel. Notes gathered on the way, such as refused libraries, step faults and the
 * keystroke outcome, go to the console, the end of the overall log and the report. Each failure
 * before the report is written prints a console message and returns exit code 2; otherwise the
 * report writer sets the exit code.
 */
#include "app/unattended.h"

#include <winsock2.h>
#include <objbase.h>
#include <string.h>

#include "app/baseline.h"
#include "app/console_output.h"
#include "app/globals.h"
#include "app/overall_log.h"
#include "app/own_keystroke.h"
#include "app/scan_driver.h"
#include "app/scan_panel.h"
#include "app/startup.h"
#include "app/unattended_options.h"
#include "app/unattended_report.h"
#include "app/working_folder.h"
#include "base/handles.h"
#include "base/system_error.h"
#include "base/textout.h"
#include "base/signature.h"
#include "fw/winapp.h"
#include "reference/IReference.h"
#include "res/resource.h"
#include "scan/keylogger_scanner.h"
#include "update/pending_update.h"

const char kUnattendedLogSection[] = "Unattended Scan";

namespace
{
enum
{
    EXIT_NOTHING_FOUND = 0,
    EXIT_SCAN_FAILED = 2,
    MESSAGE_SIZE = 1024,
    REASON_SIZE = 256,
    VERSION_TEXT_SIZE = 64,
    STEP_TEXT_SIZE = 128,
    // SetProgressPos turns a position into a step number by dividing by this: position 6 is step
    // 3.
    PROGRESS_PER_STEP = 2
};

const char kReportName[] = "overall.json";
const char kKeystrokeNote[] =
    "Keystroke test: no key was typed. Sentrova posted Enter to its own message queue: a DLL that a hook on the "
    "message queue loads is found, a keyboard hook (WH_KEYBOARD) that only keys from the keyboard start is not.";
const char kNoKeystrokeNote[] =
    "Keystroke test: no keystroke could be sent (no message-only window could be made): only the DLLs the "
    "reference component names are reported.";
const char kKeystrokeNotTakenNote[] =
    "Keystroke test: Sentrova posted Enter to its own message queue, but the key was not taken within two seconds: "
    "a DLL the key would have loaded may be missing.";

// The window shows "&&" as "&"; so does the console.
void ShownText(const char* stored, char* out, size_t size)
{
    // Pairs collapse only once: "Q&&A" becomes "Q&A", a lone "&" stays, and text is cut to size -
    // 1 characters.
    size_t used = 0;
    for (const char* p = stored; *p && used + 1 < size; ++p)
    {
        out[used++] = *p;
        if (p[0] == '&' && p[1] == '&')
            ++p;
    }
    out[used] = '\0';
}

// The panel of a run nobody watches: it ticks every category, prints a line per step, and keeps
// what a window would have shown in a message box.
class CUnattendedPanel : public IScanPanel
{
public:
    CUnattendedPanel(CConsoleOutput* console, ReportNotes* notes)
        : m_console(console), m_notes(notes), m_stepsDone(0), m_finished(FALSE)
    {
        m_step[0] = '\0';
    }
    ~CUnattendedPanel() override
    {
        if (m_hLog != INVALID_HANDLE_VALUE)
            CloseHandle(m_hLog);
    }

    void SetStatusText(const char* text) override
    {
        // "Scan Finished" marks the run's end instead of becoming the step name; any other status
        // is kept, as shown, for the next progress line.
        if (strcmp(text, "Scan Finished") == 0)
            m_finished = TRUE;
        else
            ShownText(text, m_step, sizeof(m_step));
    }
    void SetCountText(const char*) override {}
    void SetProgressPos(int pos) override
    {
        int step = pos / PROGRESS_PER_STEP;
        // Positions below 2 or past the last step print nothing and are not counted.
        if (step < 1 || step > CATEGORY_COUNT)
            return;
        int foundIndex = g_scanSteps[step - 1].foundIndex;
        // The count comes from g_nFound through the step's foundIndex; a step that stores none
        // shows 0.
        m_console->Out("Step %2d/%d  %s: %d found", step, CATEGORY_COUNT, m_step, foundIndex >= 0 ? g_nFound[foundIndex] : 0);
        ++m_stepsDone;
    }
    void SetStartButtonText(const char*) override {}
    void EnableDetails(BOOL) override {}
    void EnableCategoryControls(BOOL) override {}
    void EnableMoreButton(BOOL) override {}
    // Every category is ticked, so all steps run.
    BOOL IsCategoryTicked(int) override { return TRUE; }
    void ReportStepFault(const char* text) override
    {
        char note[REPORT_NOTE_SIZE];
        FormatText(note, sizeof(note), "%s: a fault ended this step; it adds nothing to the count.", text);
        AddReportNote(m_notes, note);
        m_console->Err("Sentrova: %s", note);
    }

    // Both the finish status and one progress line per category are needed; either alone means the
    // run did not end normally.
    BOOL RanToEnd() const { return m_finished && m_stepsDone == CATEGORY_COUNT; }

private:
    CConsoleOutput* m_console;
    ReportNotes* m_notes;
    int m_stepsDone;
    BOOL m_finished;
    char m_step[STEP_TEXT_SIZE];
};

// The keystroke source when no message-only window could be made: it sends nothing.
void NoKeystroke()
{
}

void JoinPath(const char* folder, const char* name, char* out, size_t size)
{
    size_t length = strlen(folder);
    // A separator is added only when the folder lacks a trailing backslash: "C:\out" with "x"
    // gives "C:\out\x", "C:\" gives "C:\x".
    BOOL slash = length > 0 && folder[length - 1] == '\\';
    FormatText(out, size, "%s%s%s", folder, slash ? "" : "\\", name);
}

// As the window's start-up: a pending library is installed only when it verifies, and only
// where the window would install it (not from a per-user working folder, which COM never loads).
void InstallPendingLibrary(CConsoleOutput* console, ReportNotes* notes)
{
    SelectWorkingFolder();
    if (WorkingFolderIsPerUser())
        return;
    PendingVersions versions;
    PendingUpdateResult result = InstallPendingUpdate(TrustedSigningKeys(), &versions);
    char text[PENDING_REFUSAL_TEXT_SIZE];
    // A refusal goes into the notes and the error stream rather than a message box.
    if (!PendingRefusalText(result, versions, text, sizeof(text)))
        return;
    AddReportNote(notes, text);
    console->Err("Sentrova: %s", text);
}

BOOL StartComponents(CConsoleOutput* console)
{
    // The component lives in any apartment; a single-threaded one would give this thread a window
    // of COM's own on older Windows.
    CoInitializeEx(NULL, COINIT_MULTITHREADED);
    HRESULT result = CreateReferenceComponent();
    if (FAILED(result))
    {
        console->Err("Sentrova: Can't Initialize COM Object: the reference component (sentrova.dll) could not be "
                     "created (0x%08lx); the scan needs its verdicts.",
                     static_cast<unsigned long>(result));
        return FALSE;
    }
    if (!AfxSocketInit())
    {
        console->Err("Sentrova: Windows sockets initialization failed.");
        return FALSE;
    }
    // Zeroed first so the version text is terminated whatever GetVersion writes.
    memset(g_szRefVersion, 0, sizeof(g_szRefVersion));
    g_pReference->GetVersion(g_szRefVersion);
    return TRUE;
}

// Must be called straight after the failing call, while GetLastError still holds its code; always
// FALSE, so callers can return it directly.
BOOL Refuse(CConsoleOutput* console, const char* what, const char* path)
{
    char reason[REASON_SIZE];
    DescribeSystemError(GetLastError(), reason, sizeof(reason));
    console->Err("Sentrova: %s %s (%s).", what, path, reason);
    return FALSE;
}

// Makes the folder (when missing) the current directory and checks that the log and the report
// can be written there, before anything is scanned.
BOOL EnterOutputFolder(const char* folder, CConsoleOutput* console, CHandle* report)
{
    DWORD attributes = GetFileAttributesA(folder);
    // A missing folder is created; an existing file of that name is refused next.
    if (attributes == INVALID_FILE_ATTRIBUTES && !CreateDirectoryA(folder, NULL))
        return Refuse(console, "cannot create the folder", folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        console->Err("Sentrova: %s is a file, not a folder.", folder);
        return FALSE;
    }
    if (!SetCurrentDirectoryA(folder))
        return Refuse(console, "cannot enter the folder", folder);

    char path[MAX_PATH + 32];
    JoinPath(folder, kOverallLogName, path, sizeof(path));
    // Opened by bare name in the now-current folder; the joined path serves only the message.
    // CREATE_ALWAYS empties any earlier log before the scan.
    HANDLE log = CreateFileA(kOverallLogName, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log == INVALID_HANDLE_VALUE)
        return Refuse(console, "cannot write", path);
    CloseHandle(log);
    JoinPath(folder, kReportName, path, sizeof(path));
    // The report stays open in the caller's handle until WriteReport fills it at the end; others
    // may read it meanwhile.
    report->Reset(CreateFileA(kReportName, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!report->IsValid())
        return Refuse(console, "cannot write", path);
    return TRUE;
}

// TRUE when the keystroke test gets the keystroke the program sends itself.
BOOL ChooseKeystroke()
{
    BOOL own = PrepareOwnKeystroke();
    // Set before the run so the keylogger step uses this source.
    SetKeystrokeSource(own ? SendOwnKeystroke : NoKeystroke);
    return own;
}

void AddKeystrokeNote(BOOL own, ReportNotes* notes)
{
    // The delivery check is read after the run, so this must follow RunAllSteps.
    if (!own)
        AddReportNote(notes, kNoKeystrokeNote);
    else if (!OwnKeystrokeWasDelivered())
        AddReportNote(notes, kKeystrokeNotTakenNote);
    else
        AddReportNote(notes, kKeystrokeNote);
}

// The Start press of the window, and the wait for the worker's last step.
BOOL RunAllSteps(CConsoleOutput* console, ReportNotes* notes)
{
    // The panel is declared first, so the driver is destroyed before the panel it points to.
    CUnattendedPanel panel(console, notes);
    CScanDriver driver(&panel);
    driver.OnStartStop();
    driver.WaitForRunEnd();
    return panel.RanToEnd();
}

// The decisions taken in the person's place, after the last section of the run.
void AppendNotesToLog(const ReportNotes& notes)
{
    // Appends after the scanners' sections; when the log is missing, the notes are left out of it.
    CHandle log(CreateFileA(kOverallLogName, FILE_APPEND_DATA, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!log.IsValid())
        return;
    WriteSectionBanner(log, kUnattendedLogSection);
    char line[REPORT_NOTE_SIZE + 32];
    for (int i = 0; i < notes.count; ++i)
        WriteFormatted(log, line, sizeof(line), i + 1 < notes.count ? "Note :%s\r\n" : "Note :%s\r\n\r\n", notes.texts[i]);
}

SYSTEMTIME LoggedScanTime()
{
    char text[MAX_PATH];
    memset(text, 0, sizeof(text));
    SYSTEMTIME time;
    // The time recorded in the log, when it can be read and parsed; otherwise the current local
    // time.
    if (ReadLastScanTime(text) && ParseLogTime(text, &time))
        return time;
    GetLocalTime(&time);
    return time;
}

int WriteReport(HANDLE report, const UnattendedOptions& options, const ReportNotes& notes, CBaseline* baseline,
                CConsoleOutput* console)
{
    char version[VERSION_TEXT_SIZE];
    memset(version, 0, sizeof(version));
    LoadStringA(GetModuleHandleA(NULL), IDS_PROGRAM_VERSION, version, sizeof(version));
    ReportHeader header;
    header.programVersion = version;
    header.referenceVersion = g_szRefVersion;
    header.scanTime = LoggedScanTime();
    header.folder = options.outFolder;
    header.baselinePath = baseline ? options.baseline : NULL;
    header.notes = &notes;
    ReportCounts counts;
    // Starts at 0; WriteUnattendedReport may raise it from what it counted, and a failed write
    // gives 2 instead.
    int exitCode = EXIT_NOTHING_FOUND;
    char path[MAX_PATH + 32];
    JoinPath(options.outFolder, kReportName, path, sizeof(path));
    if (!WriteUnattendedReport(report, header, baseline, &counts, &exitCode))
    {
        Refuse(console, "cannot write", path);
        return EXIT_SCAN_FAILED;
    }

    char logPath[MAX_PATH + 32];
    JoinPath(options.outFolder, kOverallLogName, logPath, sizeof(logPath));
    console->Out("Log:    %s", logPath);
    console->Out("Report: %s", path);
    if (baseline)
        console->Out("%ld findings, %ld flagged; against the baseline %ld new, %ld known, %ld gone. Exit code %d.",
                     counts.findings, counts.flagged, counts.newFindings, counts.known, counts.gone, exitCode);
    else
        console->Out("%ld findings, %ld flagged. Exit code %d.", counts.findings, counts.flagged, exitCode);
    return exitCode;
}
}

int RunUnattendedScan(const char* arguments)
{
    // Nothing may wait for a person, not even the system's own boxes (a drive without a disk, a crash).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    CConsoleOutput console;
    UnattendedOptions options;
    char error[MESSAGE_SIZE];
    // A parse error prints the reason and the usage and returns 2; asking for help prints the
    // usage alone and returns 0.
    if (!ParseUnattendedOptions(arguments, &options, error, sizeof(error)))
    {
        console.Err("Sentrova: %s", error);
        console.Write(TRUE, kUnattendedUsage);
        return EXIT_SCAN_FAILED;
    }
    if (options.help)
    {
        console.Write(FALSE, kUnattendedUsage);
        return EXIT_NOTHING_FOUND;
    }

    // Read before anything is scanned: a baseline that cannot be used ends the run at once.
    CBaseline baseline;
    // An empty baseline path means a run without a baseline, so no new, known or gone counts.
    BOOL withBaseline = options.baseline[0] != '\0';
    if (withBaseline && !baseline.Load(options.baseline, error, sizeof(error)))
    {
        console.Err("Sentrova: the baseline %s cannot be used: %s.", options.baseline, error);
        return EXIT_SCAN_FAILED;
    }

    ReportNotes notes;
    // Zeroing leaves a count of 0 notes.
    memset(&notes, 0, sizeof(notes));
    // Runs before StartComponents creates the component, so an installed library is the one
    // loaded.
    InstallPendingLibrary(&console, &notes);
    CHandle report;
    // The components start before the output folder is entered; either failure ends the run before
    // any scan.
    if (!StartComponents(&console) || !EnterOutputFolder(options.outFolder, &console, &report))
        return EXIT_SCAN_FAILED;
    BOOL ownKeystroke = ChooseKeystroke();

    console.Out("Sentrova unattended scan into %s (reference %s)", options.outFolder, g_szRefVersion);
    if (!RunAllSteps(&console, &notes))
    {
        console.Err("Sentrova: the scan did not run to its end (its worker thread could not be started).");
        return EXIT_SCAN_FAILED;
    }
    AddKeystrokeNote(ownKeystroke, &notes);
    AppendNotesToLog(notes);
    // The notes reach the log before the report, whose result is the process exit code.
    return WriteReport(report, options, notes, withBaseline ? &baseline : NULL, &console);
}
