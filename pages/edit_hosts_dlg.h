#pragma once
// CEditHostsDlg: the hosts editor, a modal dialog that shows the whole hosts file as plain text
// in a text view of its own (pages/text_view.h) and writes it back on Save (also on Enter, which the edit leaves to the dialog). Cancel
// closes it without touching the file.
//
//     CEditHostsDlg editor(page);
//     DWORD error = 0;
//     if (!editor.Load(&error))   // an existing file that cannot be read: do not edit
//         ...tell the user...
//     else
//         editor.DoModal();
//
// A save that fails tells the user why and leaves the dialog open with the text. Saving without
// a change writes the file back byte for byte as it was loaded; a changed text keeps every byte
// the user did not change.

#include <windows.h>

#include <vector>

#include "fw/dialog.h"

class CEditHostsDlg : public CDialog
{
public:
    // Beyond any real hosts file (a block list of 200,000 names is about 6 MB).
    enum { MAX_HOSTS_FILE_SIZE = 64 * 1024 * 1024, PATH_SIZE = 260 };

    explicit CEditHostsDlg(CWnd* parent = NULL);

    // Reads the whole hosts file (opened without sharing, as the scanner opens it). A missing
    // file gives an empty text, which a save creates. FALSE when the file exists but cannot be
    // read, or is larger than MAX_HOSTS_FILE_SIZE; *error holds the reason.
    BOOL Load(DWORD* error);
    const char* Path() const { return m_szPath; }
    // The file's bytes as loaded (and, after a save, as saved).
    const std::vector<char>& Text() const { return m_text; }

protected:
    BOOL OnInitDialog() override;
    // Save.
    void OnOK() override;

private:
    char m_szPath[PATH_SIZE];
    std::vector<char> m_text;
};
