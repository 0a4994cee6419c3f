#pragma once
// Stand-ins for system libraries whose functions Wine lacks or only pretends to run, found the
// way the program finds the real ones: a test copy of a program of the build sits in a folder
// of its own beside the stand-in library, and Wine is told to prefer that library for the copy
// alone (HKCU\Software\Wine\AppDefaults\COPY.exe\DllOverrides). Nothing the shipped program
// reads selects them.

#include <string>

namespace standin
{
// A copy of bin\`program` named `copyName` (unique to the test) beside sys_netapi.dll copied as
// "netapi32.dll" (see tests/helpers/sys_netapi_dll.cpp). The folder and the override go when
// the object does.
class ScopedNetapiProgram
{
public:
    ScopedNetapiProgram(const char* program, const std::string& copyName);
    ~ScopedNetapiProgram();
    ScopedNetapiProgram(const ScopedNetapiProgram&) = delete;
    ScopedNetapiProgram& operator=(const ScopedNetapiProgram&) = delete;

    bool IsReady() const { return m_ready; }
    // Full path of the copy, for a command line (quote it).
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
    std::string m_overrideKey;
    bool m_ready;
};

// The calls the stand-in recorded in folder\netapi-calls.txt, each followed by CR LF.
std::string NetapiCalls(const std::string& folder = ".");
}
