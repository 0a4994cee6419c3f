/*
 * Turns registry trees and files into text so a test can compare a state before and after with one
 * string equality, and lists the repair journals. DumpTree opens the key and hands it to DumpKey,
 * which walks subkeys depth first. DumpKey writes one line per key and one per value, with bytes
 * through Hex, and DumpTree then sorts the lines. DumpFile puts attributes and times ahead of the
 * raw bytes.
 */
#include "tests/undo_test_util.h"

#include <stdio.h>

#include <algorithm>

#include "tests/testutil.h"

namespace undotest
{
namespace
{
// Two uppercase digits per byte with no separators: bytes 0x0A 0xFF give "0AFF". digits holds the
// two digits and the terminator.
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

// Every line carries the full path from the dump's root, so lines from different keys stay
// distinct once sorted. A subkey that cannot be opened for reading is skipped and is simply absent
// from the dump.
void DumpKey(HKEY key, const std::string& name, std::vector<std::string>* lines)
{
    lines->push_back("[" + name + "]");
    for (const testutil::RegValue& value : testutil::ReadValues(key))
    {
        lines->push_back(name + " \"" + value.name + "\" " + std::to_string(value.type) + " " +
                         Hex(reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size())));
    }
    for (const std::string& subkey : testutil::SubkeyNames(key))
    {
        HKEY child = NULL;
        if (RegOpenKeyExA(key, subkey.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS)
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
    // Sorting removes any dependence on the order in which the registry enumerates values and
    // subkeys.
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
    // Each FILETIME is printed high word then low word, as one 16-digit number: {0x11111111,
    // 0x01C00000} gives 01C0000011111111.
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
    // The pattern is relative to the current directory; the list is empty when nothing matches.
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
