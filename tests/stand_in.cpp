#include "tests/stand_in.h"

#include <windows.h>

#include "tests/testutil.h"

namespace standin
{
ScopedNetapiProgram::ScopedNetapiProgram(const char* program, const std::string& copyName)
    : m_overrideKey("Software\\Wine\\AppDefaults\\" + copyName), m_ready(false)
{
    char temp[MAX_PATH] = {0};
    GetTempPathA(sizeof(temp), temp);
    m_folder = std::string(temp) + "sentrova-standin-" + std::to_string(GetCurrentProcessId()) + "-" + copyName;
    // Removes any folder left by an earlier run with the same process id and name, so
    // CreateDirectoryA does not fail because the folder already exists.
    testutil::DeleteTree(m_folder);
    if (!CreateDirectoryA(m_folder.c_str(), NULL))
        return;
    m_path = m_folder + "\\" + copyName;
    std::string bin = testutil::BinDir() + "\\";
    if (!CopyFileA((bin + program).c_str(), m_path.c_str(), FALSE) ||
        !CopyFileA((bin + "sys_netapi.dll").c_str(), (m_folder + "\\netapi32.dll").c_str(), FALSE))
        return;
    m_ready = testutil::SetRegValue(HKEY_CURRENT_USER, m_overrideKey + "\\DllOverrides", "netapi32", REG_SZ,
                                    std::string("native", 7)) == ERROR_SUCCESS;
}

ScopedNetapiProgram::~ScopedNetapiProgram()
{
    testutil::ScopedRegKeyDeleter removeOverride(HKEY_CURRENT_USER, m_overrideKey);
    // Tries up to 50 times, 20 ms apart (about one second), and stops once the folder no longer
    // exists.
    for (int attempt = 0; attempt < 50 && GetFileAttributesA(m_folder.c_str()) != INVALID_FILE_ATTRIBUTES; ++attempt)
    {
        testutil::DeleteTree(m_folder);
        Sleep(20);   // a copy that has just ended may still hold its files for a moment
    }
}

std::string NetapiCalls(const std::string& folder)
{
    return testutil::ReadFileBytes(folder + "\\netapi-calls.txt");
}
}
