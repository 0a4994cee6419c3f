#include "tests/ext_testutil.h"

#include <shlwapi.h>

namespace exttest
{
namespace
{
bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void SetValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}
}

ScopedRegKey::ScopedRegKey(HKEY root, const std::string& path) : m_root(root), m_path(path)
{
    // The first component of the path that is missing is the key this object owns.
    size_t end = 0;
    do
    {
        end = path.find('\\', end + 1);
        std::string prefix = path.substr(0, end);
        if (!KeyExists(root, prefix))
        {
            m_created = prefix;
            break;
        }
    } while (end != std::string::npos);
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS)
        RegCloseKey(key);
}

ScopedRegKey::~ScopedRegKey()
{
    if (!m_created.empty())
        SHDeleteKeyA(m_root, m_created.c_str());
}

void ScopedRegKey::SetString(const char* name, const std::string& value, DWORD type) const
{
    SetValue(m_root, m_path, name, type, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void ScopedRegKey::SetBinary(const char* name, const std::string& bytes) const
{
    SetValue(m_root, m_path, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

ScopedRegValue::ScopedRegValue(HKEY root, const std::string& path, const char* name)
    : m_root(root), m_path(path), m_name(name), m_existed(false), m_type(REG_NONE)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, NULL, &m_type, NULL, &size) == ERROR_SUCCESS)
    {
        m_data.resize(size);
        m_existed = RegQueryValueExA(key, name, NULL, &m_type, reinterpret_cast<BYTE*>(&m_data[0]), &size) ==
                    ERROR_SUCCESS;
        m_data.resize(size);
    }
    RegCloseKey(key);
}

ScopedRegValue::~ScopedRegValue()
{
    if (m_existed)
        SetValue(m_root, m_path, m_name.c_str(), m_type, m_data.data(), static_cast<DWORD>(m_data.size()));
    else
        Delete();
}

void ScopedRegValue::SetString(const std::string& value) const
{
    SetValue(m_root, m_path, m_name.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void ScopedRegValue::Delete() const
{
    HKEY key;
    if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, m_name.c_str());
    RegCloseKey(key);
}

ScopedClass::ScopedClass(const std::string& classId, const std::string& serverKey, const std::string& serverPath)
    : m_key(HKEY_CLASSES_ROOT, "CLSID\\" + classId + (serverKey.empty() ? "" : "\\" + serverKey))
{
    if (!serverKey.empty())
        m_key.SetString(NULL, serverPath);
}

std::string SystemHostsPath()
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    return std::string(windows) + "\\system32\\drivers\\etc\\hosts";
}

ScopedHostsFile::ScopedHostsFile() : m_path(SystemHostsPath()), m_existed(testutil::FileExists(m_path))
{
    m_saved = testutil::ReadFileBytes(m_path);
}

ScopedHostsFile::~ScopedHostsFile()
{
    if (m_existed)
        testutil::WriteFileBytes(m_path, m_saved);
    else
        DeleteFileA(m_path.c_str());
}

void ScopedHostsFile::Write(const std::string& bytes) const
{
    testutil::WriteFileBytes(m_path, bytes);
}

std::string Banner(const char* title)
{
    return std::string("\r\n====================") + title + "====================\r\n";
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string FullPath(const std::string& relative)
{
    char full[MAX_PATH] = {0};
    GetFullPathNameA(relative.c_str(), sizeof(full), full, NULL);
    return full;
}
}
