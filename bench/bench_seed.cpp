/*
 * Seeds and tears down what the benchmarks scan: helper processes and services started from the
 * benchmark's own folder, large sets of registry values, a generated block list and many
 * registered classes. CBenchSystem and CBenchValues undo their seeding in their destructors. Class
 * registration is undone only by UnregisterBenchClasses, called with the same idFormat and count.
 */
#include <windows.h>
#include <shlwapi.h>

#include <string.h>

#include "base/handles.h"
#include "base/regutil.h"
#include "bench/bench.h"

std::string BenchBinDir()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof(path));
    // Cutting at the last backslash leaves the folder. If GetModuleFileNameA fails, the zeroed
    // buffer yields an empty text.
    char* slash = strrchr(path, '\\');
    if (slash)
        *slash = '\0';
    return path;
}

bool BenchFileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

HANDLE StartBenchProcess(const std::string& commandLine, HANDLE output)
{
    // CreateProcessA may write into its command line, so it gets a writable, terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    if (output != INVALID_HANDLE_VALUE)
    {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info;
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, output != INVALID_HANDLE_VALUE, CREATE_NO_WINDOW, NULL, NULL,
                        &startup, &info))
        return NULL;
    // Only the process handle is returned; the thread handle is closed here.
    CloseHandle(info.hThread);
    return info.hProcess;
}

// ---- CBenchSystem ------------------------------------------------------------------------------

CBenchSystem::~CBenchSystem()
{
    for (HANDLE process : m_processes)
    {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    for (const std::string& name : m_services)
    {
        CServiceHandle service(manager.IsValid() ? OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS) : NULL);
        if (!service.IsValid())
            continue;
        SERVICE_STATUS status;
        if (ControlService(service, SERVICE_CONTROL_STOP, &status))
        {
            // Waits up to 250 × 20 ms, about five seconds, for the stop before the service is
            // deleted.
            for (int i = 0; i < 250 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
                Sleep(20);
        }
        DeleteService(service);
    }
}

void CBenchSystem::StartSocketHolders(int count)
{
    std::string commandLine = "\"" + BenchBinDir() + "\\sys_sockets.exe\" pad:100 tcp-listen udp";
    for (int i = 0; i < count; ++i)
    {
        HANDLE process = StartBenchProcess(commandLine);
        // The first process that fails to start ends the loop, so fewer than count may run.
        if (!process)
            break;
        m_processes.push_back(process);
    }
    Sleep(1000);   // let them open their sockets
}

void CBenchSystem::CreateServices(const char* nameFormat, const char* displayFormat, int count, int running)
{
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    if (!manager.IsValid())
        return;
    std::string binary = BenchBinDir() + "\\sys_service.exe";
    for (int i = 0; i < count; ++i)
    {
        char name[64];
        char display[96];
        wsprintfA(name, nameFormat, i);
        wsprintfA(display, displayFormat, i);
        CServiceHandle service(CreateServiceA(manager, name, display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                              SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binary.c_str(), NULL, NULL,
                                              NULL, NULL, NULL));
        if (!service.IsValid())
            continue;
        // Only created services are remembered for cleanup. The check i < running counts failed
        // creations too.
        m_services.push_back(name);
        if (i < running)
            StartServiceA(service, 0, NULL);
    }
    Sleep(1000);   // the services start
}

// ---- Registry values ---------------------------------------------------------------------------

const BenchSeedKey kBenchRunKeys[3] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 2000,
     "\"C:\\Program Files\\Bench Tools %05d\\agent.exe\" /background /profile=%d"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 2000,
     "C:\\WINDOWS\\system32\\benchsvc%05d.exe -start=%d"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 1000,
     "rundll32.exe C:\\bench\\setup%05d.dll,Install %d"},
};

const BenchSeedKey kBenchPrefixKeys[1] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes", 5000, "http%05d://%d/"},
};

CBenchValues::CBenchValues(const BenchSeedKey* keys, size_t count, const char* namePrefix)
    : m_keys(keys), m_count(count), m_namePrefix(namePrefix)
{
    // Values are written here and deleted in the destructor, around the benchmark that scans them.
    Each(true);
}

CBenchValues::~CBenchValues()
{
    Each(false);
}

void CBenchValues::Each(bool set) const
{
    for (size_t k = 0; k < m_count; ++k)
    {
        CRegKey key;
        // Seeding creates the key if needed, while cleanup only opens it, so a missing key is
        // skipped rather than created.
        if ((set ? key.Create(m_keys[k].root, m_keys[k].path)
                 : key.Open(m_keys[k].root, m_keys[k].path, KEY_ALL_ACCESS)) != ERROR_SUCCESS)
            continue;
        for (int i = 0; i < m_keys[k].values; ++i)
        {
            char name[64];
            // With prefix "Bench" and i 42 the name is "Bench00042". Cleanup rebuilds the same
            // names to delete them.
            wsprintfA(name, "%s%05d", m_namePrefix.c_str(), i);
            if (!set)
            {
                key.DeleteValue(name);
                continue;
            }
            char data[256];
            // The index fills both conversions. For the RunOnce key and i 3 this gives
            // "rundll32.exe C:\bench\setup00003.dll,Install 3".
            wsprintfA(data, m_keys[k].dataFormat, i, i);
            key.SetString(name, data);
        }
    }
}

// ---- Hosts file and classes --------------------------------------------------------------------

std::string BenchHostsText(int lines)
{
    // The three fixed lines come first, so generation starts at index 3 and the text has `lines`
    // lines in all.
    std::string text = "# Generated block list\r\n#\r\n127.0.0.1 localhost\r\n";
    char line[128];
    for (int i = 3; i < lines; ++i)
    {
        if (i % 1000 == 0)
            wsprintfA(line, "# section %d\r\n", i / 1000);
        else if (i % 1000 == 500)
            lstrcpyA(line, "\r\n");
        else
            wsprintfA(line, "0.0.0.0 ad%d.tracker%d.example.com\r\n", i, i % 97);
        text += line;
    }
    return text;
}

void RegisterBenchClasses(const char* idFormat, const char* folder, int classes, int controls)
{
    CRegKey classesKey;
    classesKey.Open(HKEY_CLASSES_ROOT, "CLSID", KEY_ALL_ACCESS);
    // With 1000 classes and 10 controls, spacing is 100, so indexes 99, 199, … 999 get
    // Control0.ocx to Control9.ocx, the last one at the list's end.
    const int spacing = classes / controls;
    for (int i = 0; i < classes; ++i)
    {
        char classId[64];
        wsprintfA(classId, idFormat, i);
        char keyPath[128];
        wsprintfA(keyPath, "%s\\InprocServer32", classId);
        char server[MAX_PATH];
        if (i % spacing == spacing - 1)
            wsprintfA(server, "%s\\Control%d.ocx", folder, i / spacing);
        else
            wsprintfA(server, "C:\\Program Files\\Vendor%d\\component%d.dll", i % 50, i);
        CRegKey key;
        if (key.Create(classesKey, keyPath) == ERROR_SUCCESS)
            key.SetString(NULL, server);
    }
}

void UnregisterBenchClasses(const char* idFormat, int classes)
{
    for (int i = 0; i < classes; ++i)
    {
        char classId[64];
        wsprintfA(classId, idFormat, i);
        char keyPath[128];
        wsprintfA(keyPath, "CLSID\\%s", classId);
        SHDeleteKeyA(HKEY_CLASSES_ROOT, keyPath);
    }
}
