/*
 * Builds the registry and text fixtures the scanner tests share. ScopedRegKey creates a key and
 * leaves restoring to its ScopedRegValues member. ScopedClass is one such key under a class id.
 * The remaining functions give the hosts path, the log banner format and absolute paths.
 */
#include "tests/ext_testutil.h"

namespace exttest
{
// m_restore is constructed before the body creates the key, so it sees the path as it was.
ScopedRegKey::ScopedRegKey(HKEY root, const std::string& path) : m_root(root), m_path(path), m_restore(root, path)
{
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS)
        RegCloseKey(key);
}

void ScopedRegKey::SetString(const char* name, const std::string& value) const
{
    testutil::SetRegValue(m_root, m_path, name, REG_SZ, value + '\0');
}

void ScopedRegKey::SetBinary(const char* name, const std::string& bytes) const
{
    testutil::SetRegValue(m_root, m_path, name, REG_BINARY, bytes);
}

ScopedClass::ScopedClass(const std::string& classId, const std::string& serverKey, const std::string& serverPath)
    : m_key(HKEY_CLASSES_ROOT, "CLSID\\" + classId + "\\" + serverKey)
{
    m_key.SetString(NULL, serverPath);
}

std::string SystemHostsPath()
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    return std::string(windows) + "\\system32\\drivers\\etc\\hosts";
}

std::string Banner(const char* title)
{
    return std::string("\r\n====================") + title + "====================\r\n";
}

std::string FullPath(const std::string& relative)
{
    char full[MAX_PATH] = {0};
    GetFullPathNameA(relative.c_str(), sizeof(full), full, NULL);
    return full;
}
}
