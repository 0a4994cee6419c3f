#pragma once
// Reading and copying dialog templates in memory, for property pages shown in the font of their
// property sheet. A sheet makes room for its pages by converting their dialog units with its own
// font; a page whose template names another font is then laid out larger (or smaller) than its
// room. The common controls' sheet uses the font of their "PROPSHEET" template (id 1006), which
// is what GetPropertySheetFont reads.
#include <windows.h>

#include <vector>

struct DialogFont
{
    WORD pointSize;
    WCHAR face[LF_FACESIZE];
};

// The font a template of `module` names (DIALOG or DIALOGEX with DS_SETFONT); FALSE when the
// template is missing or names none.
BOOL GetDialogTemplateFont(HINSTANCE module, LPCSTR templateName, DialogFont* font);

// The common controls' property sheet font; "MS Shell Dlg" at 8 points when it cannot be read.
DialogFont GetPropertySheetFont();

// A copy of the DIALOGEX template `templateName` of `module` that names `font` instead of its
// own, everything else unchanged. FALSE (and `copy` empty) for a template that is missing, not
// DIALOGEX, or without a font.
BOOL CopyDialogTemplateWithFont(HINSTANCE module, LPCSTR templateName, const DialogFont& font,
                                std::vector<BYTE>* copy);
