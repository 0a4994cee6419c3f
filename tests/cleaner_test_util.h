#pragma once
// What the customized cleaner tests share: cleaners made and signed here with the tests' key
// (tests/keys/test-private.pem) or another one, the folder "Cleaners" beside the components, the
// component built for the tests (cleaner_testkey.dll, which trusts the tests' key) created
// straight from its DLL, and the progress messages a run sends.

#include <windows.h>

#include <string>
#include <vector>

#include "cleaner/ICustomizedCleaner.h"

namespace cleanertest
{
// The installation the tests' cleaners are made for, and another one.
extern const char kInstallation[];
extern const char kOtherInstallation[];

// A day relative to today (UTC) as a cleaner writes it: "2026-05-04".
std::string Day(int daysFromToday);

// A cleaner's text: the head with these values, then the action lines, each ended by CR LF.
std::string CleanerText(long id, const std::string& name, const std::vector<std::string>& actions,
                        const std::string& installation = kInstallation, const std::string& made = Day(0));

// An action line with its arguments quoted ("DeleteValue \"HKCU\\...\" \"Name\"").
std::string Action(const std::string& keyword, const std::vector<std::string>& arguments);

// The detached signature file of content as the makers' tool writes it, signed with a private
// key of tests/keys ("test" or "other") and naming fileName.
std::string SignatureFor(const std::string& content, const std::string& fileName, const char* key = "test");

// The folder "Cleaners" beside the components, emptied when the object is made and removed when
// it goes.
class ScopedCleanersFolder
{
public:
    ScopedCleanersFolder();
    ~ScopedCleanersFolder();
    ScopedCleanersFolder(const ScopedCleanersFolder&) = delete;
    ScopedCleanersFolder& operator=(const ScopedCleanersFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes fileName with content and, when signed, fileName + ".sig" beside it.
    void Put(const std::string& fileName, const std::string& content, bool sign = true, const char* key = "test");

private:
    std::string m_path;
};

// The component built for the tests, created from its DLL as COM would create it.
class TestComponent
{
public:
    TestComponent();
    ~TestComponent();
    TestComponent(const TestComponent&) = delete;
    TestComponent& operator=(const TestComponent&) = delete;

    ICustomizedCleaner* Get() const { return m_cleaner; }
    ICustomizedCleaner* operator->() const { return m_cleaner; }
    // Makes the stand-in file protection protect one file (its full long path).
    void ProtectFile(const std::string& path);

    // Lists the cleaners for an installation: identifiers and names in the component's order.
    struct Listed
    {
        LONG id;
        std::string name;
    };
    std::vector<Listed> List(const char* installation = kInstallation);
    // Runs a cleaner and returns its messages.
    std::vector<std::string> Run(LONG id);
    // The identifier of the listed cleaner with this display name; 0 when none.
    LONG IdOf(const std::string& name, const char* installation = kInstallation);

private:
    HMODULE m_module;
    ICustomizedCleaner* m_cleaner;
};

// Collects the progress messages of a run.
class ProgressLog
{
public:
    ProgressLog();
    ~ProgressLog();
    static int Receive(const char* message);
    std::vector<std::string> Messages() const { return m_messages; }

private:
    static ProgressLog* s_current;
    std::vector<std::string> m_messages;
};

// The system's sentence for an error code, as the component shows it.
std::string ErrorText(DWORD error);

// The process and file helpers the run tests need.
std::string TempFolder();                     // %TEMP% without a trailing backslash
bool ProcessRuns(DWORD processId);
}
