/*
 * Implements what the start-up and browser page tests share: registry reads that return a value's
 * type and raw bytes, a readable dump of such a value, deletion of one value, a scoped key whose
 * DACL is swapped for a read-only one and later restored, and a session driving the real program's
 * sheet. ReadStored, Missing and Sz all build StoredValue, so a test compares a read straight
 * against an expected value with ==. RunAndOpen starts one category and opens the sheet.
 * RunAgainAndOpen closes the sheet, reruns the program and reopens it. Select, Type, Field and
 * Press act on the page that is shown.
 */
#include "tests/browser_page_util.h"

#include <sddl.h>

#include "tests/sys_children.h"

namespace browserpage
{
namespace
{
// SDDL text that the ScopedReadOnlyKey constructor converts and sets as the key's DACL. The
// constructor's probe then checks that a full-access open is refused.
const char kReadOnlySecurity[] = "D:P(A;OICI;KR;;;WD)";
}

// Reads in two calls: the first asks only for type and size, and the second fills a buffer of that
// size. An unopenable key or a failed query gives Missing(). A zero-sized value skips the second
// call and comes back as its type with empty data.
StoredValue ReadStored(HKEY root, const std::string& path, const char* name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Missing();
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, name, NULL, &type, NULL, &size);
    std::string data(size, '\0');
    if (status == ERROR_SUCCESS && size > 0)
        status = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return Missing();
    // The second query rewrites size with the byte count it wrote, which may be less than the
    // first call reported.
    data.resize(size);
    return {type, data};
}

StoredValue Missing()
{
    return {REG_NONE, "<missing>"};
}

StoredValue Sz(const std::string& text)
{
    // Example: Sz("x") is REG_SZ with the two bytes 'x' and 0, the same bytes ReadStored gives
    // back for a value written with its terminator.
    return {REG_SZ, text + '\0'};
}

std::string Describe(const StoredValue& value)
{
    std::string text = "type " + std::to_string(value.type) + " \"";
    for (char c : value.data)
        text += c ? std::string(1, c) : std::string("\\0");
    return text + "\"";
}

bool DeleteStored(HKEY root, const std::string& path, const char* name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    LONG status = RegDeleteValueA(key, name);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

ScopedReadOnlyKey::ScopedReadOnlyKey(HKEY root, const std::string& path) : m_root(root), m_path(path)
{
    HKEY key = NULL;
    // Only READ_CONTROL and WRITE_DAC are asked for, and the key is created if absent. On failure
    // m_saved stays empty and m_applied stays false, so the destructor does nothing.
    if (RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, READ_CONTROL | WRITE_DAC, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, NULL, &size);
    m_saved.resize(size);
    PSECURITY_DESCRIPTOR readOnly = NULL;
    // m_saved keeps the old DACL bytes even when converting or setting the new one fails, so the
    // destructor still writes them back.
    if (size > 0 && RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, m_saved.data(), &size) == ERROR_SUCCESS &&
        ConvertStringSecurityDescriptorToSecurityDescriptorA(kReadOnlySecurity, SDDL_REVISION_1, &readOnly, NULL))
    {
        m_applied = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, readOnly) == ERROR_SUCCESS;
        LocalFree(readOnly);
    }
    RegCloseKey(key);
    if (!m_applied)
        return;
    // Whether it holds: a full-access open must now be refused.
    HKEY probe = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &probe) == ERROR_SUCCESS)
    {
        RegCloseKey(probe);
        m_applied = false;
    }
}

ScopedReadOnlyKey::~ScopedReadOnlyKey()
{
    // Empty when the first security query reported no size, or when the key never opened.
    if (m_saved.empty())
        return;
    HKEY key = NULL;
    if (RegOpenKeyExA(m_root, m_path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return;
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, m_saved.data());
    RegCloseKey(key);
}

PageSession::PageSession(const std::vector<std::string>& rules) : m_reference(rules)
{
}

bool PageSession::RunAndOpen(int category, bool* skipped)
{
    // Short-circuits: the sheet is opened only after the program has started and the run for this
    // single category succeeded.
    return m_program.StartAndRun({category}, skipped) && m_sheet.Open();
}

bool PageSession::RunAgainAndOpen()
{
    return m_sheet.Close() && m_program.Run() && m_sheet.Open();
}

bool PageSession::Select(const std::string& line)
{
    return m_sheet.SelectText(sheettest::PAGE_LIST, line);
}

void PageSession::Type(int editId, const std::string& text)
{
    HWND edit = GetDlgItem(m_sheet.Page(), editId);
    DWORD_PTR result = 0;
    // The 10 second timeout keeps a hung page from stalling the test; the result is ignored.
    SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 10000, &result);
}

std::vector<std::string> PageSession::Press(int buttonId, size_t expectedBoxes)
{
    std::vector<std::string> boxes;
    for (const testutil::AnsweredBox& box : m_sheet.Press(buttonId, expectedBoxes))
        boxes.push_back(box.caption + "|" + box.text);
    return boxes;
}
}
