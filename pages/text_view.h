#pragma once
// The text view of the hosts editor: a multi-line plain-text editor that keeps the file's bytes
// exactly as they were given and draws only the lines in sight, so that a block list of several
// megabytes opens at once (the system's multi-line edit lays out every line when its text is set:
// seconds for 200,000 lines).
//
// Lines end at LF; a CR before the LF belongs to the line end. Tabs stop every eight columns; a
// zero or another control byte is drawn as a blank and kept. The text is drawn in a fixed-pitch
// font, one column per byte.
//
// The window class TEXT_VIEW_CLASS is registered by RegisterTextViewClass. Besides the keyboard
// and the mouse (arrows, Home, End, Page Up, Page Down, with Shift to select and Ctrl for the
// text's ends; Delete, Backspace; Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V; Ctrl+Enter starts a new line,
// Enter is left to the dialog's default button), the window answers as an edit does:
// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH (zeros given out as blanks, what the view shows),
// EM_SETSEL, EM_GETSEL, EM_REPLACESEL, EM_SETMODIFY and EM_GETMODIFY.

#include <windows.h>
#include <stddef.h>

#include <vector>

#define TEXT_VIEW_CLASS "SentrovaTextView"

BOOL RegisterTextViewClass(HINSTANCE instance);

// The view's bytes, exactly (zeros included); NULL when the window is not a text view.
const std::vector<char>* TextViewBytes(HWND view);
// Replaces the view's bytes; the caret goes to the start, nothing selected, not modified.
// FALSE when the window is not a text view or the memory is not there.
BOOL SetTextViewBytes(HWND view, const char* bytes, size_t size);
