#pragma once
// What the tests of the start-up and browser pages share: the pages' control ids, the real
// program started in the test's work folder with the reference component's extra rules, one
// category run and its sheet, registry values read back as stored, and a key the user may read
// but not change.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/sheet_test_util.h"
#include "tests/testutil.h"

namespace browserpage
{
enum
{
    AUTORUN_TYPE = 1038, AUTORUN_KEY = 1039, AUTORUN_NAME = 1041, AUTORUN_VALUE = 1042, AUTORUN_LINK_FILE = 1043,
    AUTORUN_MALICIOUS = 1044, AUTORUN_DELETE = 1045, AUTORUN_KEY_LABEL = 1046,
    RESTRICTION_NAME = 1047, RESTRICTION_STATUS = 1048, RESTRICTION_TEXT = 1049, RESTRICTION_FIX = 1050,
    IEPAGE_NAME = 1051, IEPAGE_URL = 1052, IEPAGE_PATH = 1053, IEPAGE_MALICIOUS = 1054, IEPAGE_FIX = 1055,
    PREFIX_NAME = 1063, PREFIX_URL = 1064, PREFIX_MALICIOUS = 1065, PREFIX_FIX = 1066,
    HOOK_CLSID = 1067, HOOK_DLL_PATH = 1068, HOOK_MALICIOUS = 1069, HOOK_FIX = 1070
};

// Category check items of the five pages.
enum { AUTORUN_CATEGORY = 4, RESTRICTION_CATEGORY = 5, IEPAGE_CATEGORY = 6, PREFIX_CATEGORY = 7, HOOK_CATEGORY = 8 };

// A value as stored: its type and bytes; type REG_NONE and "<missing>" when there is none.
struct StoredValue
{
    DWORD type;
    std::string data;
    bool operator==(const StoredValue& other) const { return type == other.type && data == other.data; }
};
StoredValue ReadStored(HKEY root, const std::string& path, const char* name);
StoredValue Missing();
// A REG_SZ value's bytes with their terminating zero.
StoredValue Sz(const std::string& text);
std::string Describe(const StoredValue& value);
// Deletes one value, as the user might by hand.
bool DeleteStored(HKEY root, const std::string& path, const char* name);

// Gives a key a security descriptor that lets everyone read it and nobody change it (what a
// machine key is to a user without administrator rights; Wine enforces it), and puts the old
// one back on destruction. The key is created when missing.
class ScopedReadOnlyKey
{
public:
    ScopedReadOnlyKey(HKEY root, const std::string& path);
    ~ScopedReadOnlyKey();
    ScopedReadOnlyKey(const ScopedReadOnlyKey&) = delete;
    ScopedReadOnlyKey& operator=(const ScopedReadOnlyKey&) = delete;
    bool IsReadOnly() const { return m_applied; }

private:
    HKEY m_root;
    std::string m_path;
    std::vector<BYTE> m_saved;
    bool m_applied = false;
};

// The real program in the test's work folder (made by the fixture), with the reference
// component reading `rules` too; RunAndOpen runs one category and opens its page.
class PageSession
{
public:
    explicit PageSession(const std::vector<std::string>& rules = std::vector<std::string>());

    // False (with a skip when the components are missing) when the program, the run or the
    // sheet did not come.
    bool RunAndOpen(int category, bool* skipped);
    // A second run of the same program: the sheet is closed first and opened again after it.
    bool RunAgainAndOpen();

    sheettest::Program& Program() { return m_program; }
    sheettest::Sheet& Sheet() { return m_sheet; }
    // Selects the list line with exactly this text; false when it is not listed.
    bool Select(const std::string& line);
    std::string Field(int id) const { return m_sheet.Field(id); }
    std::vector<std::string> Lines() const { return m_sheet.Lines(sheettest::PAGE_LIST); }
    // Puts a text into an edit of the page as typing would.
    void Type(int editId, const std::string& text);
    // Presses a button; the boxes shown, as "caption|text".
    std::vector<std::string> Press(int buttonId, size_t expectedBoxes);

private:
    testutil::ScopedReference m_reference;
    sheettest::Program m_program;
    sheettest::Sheet m_sheet{m_program};
};
}
