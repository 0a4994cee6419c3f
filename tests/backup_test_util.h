#pragma once
// What the Backup Centre tests share: a picture of the four groups of settings a backup holds,
// read straight from the registry (to compare before and after, and to put back what a test
// changed), and a driver for the dialogs the actions open.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/testutil.h"

namespace backuptest
{
using testutil::RegValue;

struct RegKeyValues
{
    bool exists = false;
    std::vector<RegValue> values;   // in enumeration order
};

struct ServiceStart
{
    std::string name;
    DWORD type;
    std::string start;   // the raw bytes of "Start" (at most 4), as the backup reads them
    bool operator==(const ServiceStart& other) const
    {
        return name == other.name && type == other.type && start == other.start;
    }
};

// The four groups as they are now.
struct SettingsSnapshot
{
    std::vector<ServiceStart> services;   // keys under Services with a "Start" of up to 4 bytes
    RegKeyValues run[4];                  // in the order of the file's location digits 0, 3, 4, 1
    bool bhoExists = false;
    std::vector<std::string> bhoKeys;
    RegKeyValues toolbar;

    static SettingsSnapshot Take();
};

// What differs between two snapshots, one line per item ("run0:Name", "service:Name",
// "bho:Name", "toolbar:Name"), sorted.
std::vector<std::string> Differences(const SettingsSnapshot& before, const SettingsSnapshot& after);

// Takes a snapshot and puts it back on destruction: Run and toolbar values exactly as they were,
// helper object keys added by the test removed and removed ones made again, service start types
// written back through the service manager (so it and the registry agree again). Keys that did
// not exist are removed again.
class ScopedSettings
{
public:
    ScopedSettings();
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;
    const SettingsSnapshot& Saved() const { return m_saved; }

private:
    SettingsSnapshot m_saved;
};

// The registry places, as the tests name them.
extern const char kRunPath[];
extern const char kRunOncePath[];
extern const char kServicesPath[];
extern const char kBhoPath[];
extern const char kToolbarPath[];
HKEY RunRoot(int index);          // index into SettingsSnapshot::run
const char* RunPath(int index);

// Reads one value; type REG_NONE and empty data when it is missing.
RegValue ReadValue(HKEY root, const std::string& path, const std::string& name);
void DeleteValue(HKEY root, const std::string& path, const std::string& name);

// The bytes a backup file holds, made by the backup code itself into a scratch file.
std::string BackupBytesNow();

// What happened at one dialog the code under test showed.
struct SeenDialog
{
    std::string caption;
    std::string text;            // a message box's text
    std::string proposedName;    // "Choose Backup File": the name it offered
    LRESULT nameLimit = 0;       // "Choose Backup File": the edit's character limit
    bool backupPanelShown = false;   // the Backup Centre panel was visible when it came up
};

// Watches this process for dialogs on a thread of its own. A "Choose Backup File" dialog gets
// the next answer of the script (a name typed over the proposed one, or "" to keep it, then OK;
// or closed); message boxes are confirmed. Stops on destruction.
class DialogDriver
{
public:
    // `backupPanel`: the window whose visibility is noted when the file dialog comes up.
    explicit DialogDriver(HWND backupPanel = NULL, DWORD processId = GetCurrentProcessId());
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Answers for the next file dialogs, in order; without one left, the proposed name is taken.
    void TypeName(const std::string& name);
    void CloseNextFileDialog();

    std::vector<SeenDialog> Seen();
    // Waits until `count` dialogs have been answered; FALSE on timeout.
    bool WaitForDialogs(size_t count, DWORD timeoutMs = 60000);

private:
    struct Answer
    {
        bool close;
        std::string name;
    };
    static BOOL CALLBACK Visit(HWND window, LPARAM self);
    static void ForgetClosed(LPARAM self);
    void Handle(HWND window);

    HWND m_backupPanel;
    DWORD m_processId;
    testutil::WindowWatch m_watch;
    CRITICAL_SECTION m_lock;
    std::vector<Answer> m_answers;
    std::vector<SeenDialog> m_seen;
    std::vector<HWND> m_handled;
};
}
