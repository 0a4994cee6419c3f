#include "pages/edit_hosts_dlg.h"

#include <string.h>

#include "base/handles.h"
#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"
#include "scan/hosts_scanner.h"

namespace
{
enum { READ_CHUNK = 1024 * 1024, MESSAGE_SIZE = 1024, REASON_SIZE = 512 };

// An edit holds text up to its first zero byte: a zero in the file is shown as a blank.
const char kShownForZero = ' ';

BOOL IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

BOOL ReadWholeFile(HANDLE file, std::vector<char>* text, DWORD* error)
{
    text->clear();
    for (;;)
    {
        size_t used = text->size();
        if (used >= CEditHostsDlg::MAX_HOSTS_FILE_SIZE)
        {
            *error = ERROR_FILE_TOO_LARGE;
            return FALSE;
        }
        text->resize(used + READ_CHUNK);
        DWORD read = 0;
        if (!ReadFile(file, text->data() + used, READ_CHUNK, &read, NULL))
        {
            *error = GetLastError();
            return FALSE;
        }
        text->resize(used + read);
        if (read == 0)
            return TRUE;
    }
}
}

CEditHostsDlg::CEditHostsDlg(CWnd* parent) : CDialog(IDD_EDIT_HOSTS, parent)
{
    memset(m_szPath, 0, sizeof(m_szPath));
}

BOOL CEditHostsDlg::Load(DWORD* error)
{
    *error = 0;
    m_text.clear();
    if (!GetHostsFilePath(m_szPath, sizeof(m_szPath)))
    {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return FALSE;
    }
    CHandle file(CreateFileA(m_szPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
    {
        *error = GetLastError();
        return IsMissing(*error);
    }
    if (!ReadWholeFile(file, &m_text, error))
    {
        m_text.clear();
        return FALSE;
    }
    return TRUE;
}

BOOL CEditHostsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HWND edit = ::GetDlgItem(m_hWnd, IDC_EDIT_HOSTS_TEXT);
    // A multi-line edit takes 32 KB by default; a block list is several megabytes.
    ::SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
    std::vector<char> shown(m_text);
    for (char& c : shown)
        if (c == '\0')
            c = kShownForZero;
    shown.push_back('\0');
    ::SetWindowTextA(edit, shown.data());
    // An edit that could not take the whole file (Windows 9x holds 64 KB at most) must not offer
    // to save its part over the whole.
    if (static_cast<size_t>(::GetWindowTextLengthA(edit)) < m_text.size())
    {
        MessageBox("The hosts file is too large to be edited here", "Prompt", MB_OK);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // The caret at the start, nothing selected: the dialog manager would select the whole file,
    // and the first key typed would replace it.
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, 0);
    return FALSE;
}

BOOL CEditHostsDlg::ReadEditText(std::vector<char>* text) const
{
    HWND edit = ::GetDlgItem(m_hWnd, IDC_EDIT_HOSTS_TEXT);
    int length = ::GetWindowTextLengthA(edit);
    if (length < 0)
        return FALSE;
    text->assign(static_cast<size_t>(length) + 1, '\0');
    int copied = ::GetWindowTextA(edit, text->data(), length + 1);
    text->resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return TRUE;
}

BOOL CEditHostsDlg::EditShowsLoadedText(const std::vector<char>& edited) const
{
    if (edited.size() != m_text.size())
        return FALSE;
    for (size_t i = 0; i < edited.size(); ++i)
    {
        char loaded = m_text[i] == '\0' ? kShownForZero : m_text[i];
        if (edited[i] != loaded)
            return FALSE;
    }
    return TRUE;
}

// The text unchanged goes back as the bytes that were read, so that nothing the edit cannot
// hold (a zero byte) is lost. A file that cannot be written keeps the dialog open with the text.
void CEditHostsDlg::OnOK()
{
    std::vector<char> edited;
    if (!ReadEditText(&edited))
        return;
    BOOL changed = !EditShowsLoadedText(edited);
    const std::vector<char>& bytes = changed ? edited : m_text;
    RepairResult result = RepairReplaceFile(m_szPath, bytes.data(), static_cast<DWORD>(bytes.size()));
    if (!result.Done())
    {
        char reason[REASON_SIZE];
        RepairErrorText(result.error, reason, sizeof(reason));
        char message[MESSAGE_SIZE];
        FormatText(message, sizeof(message), "Can't save the hosts file %s\r\n\r\n%s", m_szPath, reason);
        MessageBox(message, "Prompt", MB_OK);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_EDIT_HOSTS_TEXT));
        return;
    }
    if (changed)
        m_text.swap(edited);
    EndDialog(IDOK);
}
