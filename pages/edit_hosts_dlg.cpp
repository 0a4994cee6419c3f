#include "pages/edit_hosts_dlg.h"

#include <string.h>

#include "base/handles.h"
#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"
#include "pages/text_view.h"
#include "scan/hosts_scanner.h"

namespace
{
enum { READ_CHUNK = 1024 * 1024, MESSAGE_SIZE = 1024, REASON_SIZE = 512 };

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
    RegisterTextViewClass(GetModuleHandleA(NULL));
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
    HWND view = ::GetDlgItem(m_hWnd, IDC_EDIT_HOSTS_TEXT);
    // A view that could not take the whole file must not offer to save its part over the whole.
    if (!SetTextViewBytes(view, m_text.data(), m_text.size()))
    {
        MessageBox("The hosts file is too large to be edited here", "Prompt", MB_OK);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    ::SetFocus(view);
    return FALSE;
}

// The view keeps every byte it was given that the user did not change (zero bytes and bare line
// feeds included), so an unchanged text goes back exactly as it was read. A file that cannot be
// written keeps the dialog open with the text.
void CEditHostsDlg::OnOK()
{
    const std::vector<char>* bytes = TextViewBytes(::GetDlgItem(m_hWnd, IDC_EDIT_HOSTS_TEXT));
    if (!bytes)
        return;
    RepairResult result = RepairReplaceFile(m_szPath, bytes->data(), static_cast<DWORD>(bytes->size()));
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
    if (*bytes != m_text)
        m_text = *bytes;
    EndDialog(IDOK);
}
