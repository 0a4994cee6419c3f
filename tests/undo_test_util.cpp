#include "tests/undo_test_util.h"

#include <stdio.h>

#include <algorithm>

#include "tests/testutil.h"

namespace undotest
{
namespace
{
std::string Hex(const BYTE* data, DWORD size)
{
    std::string text;
    char digits[4];
    for (DWORD i = 0; i < size; ++i)
    {
        snprintf(digits, sizeof(digits), "%02X", data[i]);
        text += digits;
    }
    return text;
}

void DumpKey(HKEY key, const std::string& name, std::vector<std::string>* lines)
{
    lines->push_back("[" + name + "]");
    for (DWORD index = 0;; ++index)
    {
        char valueName[16384];
        static BYTE data[1024 * 1024];
        DWORD nameSize = sizeof(valueName);
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueA(key, index, valueName, &nameSize, NULL, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        lines->push_back(name + " \"" + std::string(valueName, nameSize) + "\" " + std::to_string(type) + " " +
                         Hex(data, dataSize));
    }
    for (DWORD index = 0;; ++index)
    {
        char subkey[256];
        DWORD size = sizeof(subkey);
        if (RegEnumKeyExA(key, index, subkey, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY child = NULL;
        if (RegOpenKeyExA(key, subkey, 0, KEY_READ, &child) != ERROR_SUCCESS)
            continue;
        DumpKey(child, name + "\\" + subkey, lines);
        RegCloseKey(child);
    }
}
}

std::string DumpTree(HKEY root, const std::string& path)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(missing)";
    std::vector<std::string> lines;
    DumpKey(key, path, &lines);
    RegCloseKey(key);
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string DumpFile(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info))
        return "(missing)";
    char text[128];
    snprintf(text, sizeof(text), "attributes %08lX created %08lX%08lX written %08lX%08lX\n",
             static_cast<unsigned long>(info.dwFileAttributes), static_cast<unsigned long>(info.ftCreationTime.dwHighDateTime),
             static_cast<unsigned long>(info.ftCreationTime.dwLowDateTime),
             static_cast<unsigned long>(info.ftLastWriteTime.dwHighDateTime),
             static_cast<unsigned long>(info.ftLastWriteTime.dwLowDateTime));
    return text + testutil::ReadFileBytes(path);
}

std::vector<std::string> ReadLines(const std::string& path)
{
    return testutil::SplitLines(testutil::ReadFileBytes(path));
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    testutil::WriteFileBytes(path, bytes);
}

std::vector<std::string> JournalNames()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("backup\\Repairs-*.txt", &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}
}
