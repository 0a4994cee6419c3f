#pragma once
// What the undo tests compare: a registry key tree, a file, as exact text (types, bytes, times),
// and the journal a run of repairs wrote.

#include <windows.h>

#include <string>
#include <vector>

namespace undotest
{
// Every key below and including root\path with each value's name, type and bytes in hexadecimal,
// one line each, sorted; "(missing)" when the key does not exist.
std::string DumpTree(HKEY root, const std::string& path);
// A file's bytes, attributes and creation and last-write times; "(missing)" when there is none.
std::string DumpFile(const std::string& path);
// The lines of a text file (CR LF removed).
std::vector<std::string> ReadLines(const std::string& path);
void WriteLines(const std::string& path, const std::vector<std::string>& lines);
// The journals in the "backup" folder of the current directory.
std::vector<std::string> JournalNames();
}
