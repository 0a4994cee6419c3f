#pragma once
// Fixtures for the extension, hosts and file scanners' tests and benchmark: registry keys and
// values that are put back as they were, the prefix's hosts file restored byte for byte, COM
// class registrations, and running a scanner into a fresh log.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/testutil.h"

namespace exttest
{
struct ScanOutput
{
    int found;
    std::string log;       // what the scanner appended to a fresh log
    std::string results;   // the result file's bytes
    bool resultExists;
};

// Runs scan(hLog) in the current directory with a fresh log file, then reads resultFile.
template <class Scan>
ScanOutput RunScanner(Scan scan, const char* resultFile)
{
    ScanOutput output;
    HANDLE log = CreateFileA("ext-test.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    output.found = scan(log);
    if (log != INVALID_HANDLE_VALUE)
        CloseHandle(log);
    output.log = testutil::ReadFileBytes("ext-test.log");
    DeleteFileA("ext-test.log");
    output.resultExists = testutil::FileExists(resultFile);
    output.results = testutil::ReadFileBytes(resultFile);
    return output;
}

// Creates root\path (with its missing parents) and deletes, on destruction, the topmost key of
// the path that did not exist before, with everything below it.
class ScopedRegKey
{
public:
    ScopedRegKey(HKEY root, const std::string& path);
    ~ScopedRegKey();
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    const std::string& Path() const { return m_path; }
    void SetString(const char* name, const std::string& value, DWORD type = REG_SZ) const;
    void SetBinary(const char* name, const std::string& bytes) const;

private:
    HKEY m_root;
    std::string m_path;
    std::string m_created;   // empty: the key existed already
};

// Remembers one value (or that it is missing) and puts that back on destruction.
class ScopedRegValue
{
public:
    ScopedRegValue(HKEY root, const std::string& path, const char* name);
    ~ScopedRegValue();
    ScopedRegValue(const ScopedRegValue&) = delete;
    ScopedRegValue& operator=(const ScopedRegValue&) = delete;

    void SetString(const std::string& value) const;
    void Delete() const;

private:
    HKEY m_root;
    std::string m_path;
    std::string m_name;
    bool m_existed;
    DWORD m_type;
    std::string m_data;
};

// A COM class registered under HKEY_CLASSES_ROOT "CLSID"; removed on destruction.
class ScopedClass
{
public:
    // serverKey "InprocServer32" or "LocalServer32"; an empty serverKey registers no server.
    ScopedClass(const std::string& classId, const std::string& serverKey, const std::string& serverPath);

private:
    ScopedRegKey m_key;
};

// Path of the system's hosts file in the prefix (Windows NT layout).
std::string SystemHostsPath();

// Saves the prefix's hosts file, lets a test replace it and writes the saved bytes back on
// destruction (or deletes the file when there was none).
class ScopedHostsFile
{
public:
    ScopedHostsFile();
    ~ScopedHostsFile();
    ScopedHostsFile(const ScopedHostsFile&) = delete;
    ScopedHostsFile& operator=(const ScopedHostsFile&) = delete;

    void Write(const std::string& bytes) const;
    const std::string& Saved() const { return m_saved; }

private:
    std::string m_path;
    bool m_existed;
    std::string m_saved;
};

// The section banner a scanner starts its log section with.
std::string Banner(const char* title);

// Splits text into its CR LF terminated lines (without the CR LF).
std::vector<std::string> Lines(const std::string& text);

std::string FullPath(const std::string& relative);
}
