#pragma once
// Fixtures for the extension, hosts and file scanners' tests: registry keys created for a test
// and removed again, COM class registrations, the prefix's hosts file.

#include <windows.h>

#include <string>

#include "tests/testutil.h"

namespace exttest
{
// Creates root\path (with its missing parents). On destruction the part of the path that did not
// exist is removed with everything below it; a key that existed gets its values back as they were.
class ScopedRegKey
{
public:
    ScopedRegKey(HKEY root, const std::string& path);
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    // name NULL: the default value.
    void SetString(const char* name, const std::string& value) const;
    void SetBinary(const char* name, const std::string& bytes) const;

private:
    HKEY m_root;
    std::string m_path;
    testutil::ScopedRegValues m_restore;
};

// A COM class registered under HKEY_CLASSES_ROOT "CLSID", removed on destruction. serverKey
// "InprocServer32" or "LocalServer32" gets serverPath as its default value.
class ScopedClass
{
public:
    ScopedClass(const std::string& classId, const std::string& serverKey, const std::string& serverPath);

private:
    ScopedRegKey m_key;
};

// Path of the system's hosts file in the prefix (Windows NT layout).
std::string SystemHostsPath();

// The section banner a scanner starts its log section with.
std::string Banner(const char* title);

std::string FullPath(const std::string& relative);
}
