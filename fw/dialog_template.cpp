/*
 * Reads dialog templates from resources to find the font block that follows the header, the menu,
 * class and title fields, and builds copies with another font. FindFontBlock walks the template
 * with bounds-checked helpers that return offset 0 on overrun; a 0 passes through every later
 * step, so a truncated template simply fails. GetDialogTemplateFont reads the point size and face
 * from that block, GetPropertySheetFont applies it to the common controls' sheet template with a
 * fallback, and CopyDialogTemplateWithFont splices a new size and face into an extended template,
 * keeping every other byte.
 */
#include "fw/dialog_template.h"

#include <string.h>
#include <wchar.h>

namespace {

// An extended template begins with the word 1 followed by this signature.
const WORD kExtendedSignature = 0xFFFF;
const size_t kExtendedHeaderSize = 26;   // version, signature, help id, ex style, style, items, x, y, cx, cy
const size_t kPlainHeaderSize = 18;      // style, ex style, items, x, y, cx, cy
const UINT kPropertySheetTemplate = 1006;

struct TemplateBytes {
    const BYTE* data;
    size_t size;
};

// Where a template's font block lies.
struct FontBlock {
    bool extended;
    size_t start;       // the point size
    size_t face;        // the face name
    size_t end;         // after the face name's terminating zero
};

BOOL LoadTemplate(HINSTANCE module, LPCSTR name, TemplateBytes* bytes)
{
    HRSRC resource = ::FindResourceA(module, name, MAKEINTRESOURCEA(5));   // RT_DIALOG
    HGLOBAL loaded = resource != NULL ? ::LoadResource(module, resource) : NULL;
    bytes->data = loaded != NULL ? static_cast<const BYTE*>(::LockResource(loaded)) : NULL;
    // A resource found but not loaded or locked leaves data null, and the load fails.
    bytes->size = resource != NULL ? ::SizeofResource(module, resource) : 0;
    return bytes->data != NULL && bytes->size > 0;
}

WORD WordAt(const TemplateBytes& bytes, size_t offset)
{
    WORD value = 0;
    // Copied byte-wise because template offsets need not be aligned for a direct WORD read.
    memcpy(&value, bytes.data + offset, sizeof(value));
    return value;
}

// After a zero-terminated UTF-16 string at offset; 0 when it runs past the end.
size_t SkipString(const TemplateBytes& bytes, size_t offset)
{
    // Each character needs two bytes left; a lone last byte ends the scan as overrun.
    while (offset + 2 <= bytes.size) {
        WORD c = WordAt(bytes, offset);
        offset += 2;
        if (c == 0)
            return offset;
    }
    return 0;
}

// After a name-or-ordinal field (menu, class): 0x0000 none, 0xFFFF and an ordinal, or a string.
size_t SkipNameOrOrdinal(const TemplateBytes& bytes, size_t offset)
{
    // An incoming 0 is an earlier step's failure and is passed on.
    if (offset == 0 || offset + 2 > bytes.size)
        return 0;
    WORD first = WordAt(bytes, offset);
    if (first == 0)
        return offset + 2;
    if (first == 0xFFFF)
        return offset + 4 <= bytes.size ? offset + 4 : 0;
    return SkipString(bytes, offset);
}

BOOL FindFontBlock(const TemplateBytes& bytes, FontBlock* block)
{
    if (bytes.size < kExtendedHeaderSize)
        return FALSE;
    block->extended = WordAt(bytes, 0) == 1 && WordAt(bytes, 2) == kExtendedSignature;
    DWORD style = 0;
    // The style is at 12 in an extended header (version 2, signature 2, help id 4, ex style 4) and
    // at 0 in a plain one.
    memcpy(&style, bytes.data + (block->extended ? 12 : 0), sizeof(style));
    if ((style & DS_SETFONT) == 0)
        return FALSE;
    size_t offset = block->extended ? kExtendedHeaderSize : kPlainHeaderSize;
    offset = SkipNameOrOrdinal(bytes, offset);   // menu
    offset = SkipNameOrOrdinal(bytes, offset);   // class
    offset = offset != 0 ? SkipString(bytes, offset) : 0;   // title
    if (offset == 0)
        return FALSE;
    block->start = offset;
    // An extended block holds point size, weight, italic and charset (6 bytes) before the face; a
    // plain block only the 2-byte point size.
    block->face = offset + (block->extended ? 6 : 2);   // point size (and weight, italic, charset)
    // The face offset is checked against the size before scanning, so a block cut off after the
    // title fails.
    block->end = block->face <= bytes.size ? SkipString(bytes, block->face) : 0;
    return block->end != 0;
}

size_t AlignToDword(size_t offset)
{
    // Rounds up to a multiple of four: 37 becomes 40, 40 stays 40.
    return (offset + 3) & ~static_cast<size_t>(3);
}

void Append(std::vector<BYTE>* out, const void* data, size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

BOOL GetDialogTemplateFont(HINSTANCE module, LPCSTR templateName, DialogFont* font)
{
    TemplateBytes bytes;
    FontBlock block;
    if (!LoadTemplate(module, templateName, &bytes) || !FindFontBlock(bytes, &block))
        return FALSE;
    font->pointSize = WordAt(bytes, block.start);
    // "Tahoma" is 14 bytes plus 2 for the zero, so length is 7.
    size_t length = (block.end - block.face) / 2;   // with the zero
    // A face longer than the array, terminator included, is refused rather than cut.
    if (length > LF_FACESIZE)
        return FALSE;
    memcpy(font->face, bytes.data + block.face, length * 2);
    return TRUE;
}

DialogFont GetPropertySheetFont()
{
    DialogFont font = { 8, L"MS Shell Dlg" };
    // Finds the common controls only if already loaded; it does not load them.
    HMODULE commonControls = ::GetModuleHandleA("comctl32.dll");
    DialogFont sheetFont;
    if (commonControls != NULL &&
        GetDialogTemplateFont(commonControls, MAKEINTRESOURCEA(kPropertySheetTemplate), &sheetFont))
        font = sheetFont;
    return font;
}

BOOL CopyDialogTemplateWithFont(HINSTANCE module, LPCSTR templateName, const DialogFont& font,
                                std::vector<BYTE>* copy)
{
    copy->clear();
    TemplateBytes bytes;
    FontBlock block;
    // Plain templates are refused because the copy keeps the extended weight, italic and charset
    // bytes.
    if (!LoadTemplate(module, templateName, &bytes) || !FindFontBlock(bytes, &block) || !block.extended)
        return FALSE;
    // The dialog items start at the next DWORD boundary after the face; a template ending sooner
    // leaves no item bytes.
    size_t items = AlignToDword(block.end);
    if (items > bytes.size)
        items = bytes.size;

    Append(copy, bytes.data, block.start);
    Append(copy, &font.pointSize, sizeof(font.pointSize));
    // Skips the old 2-byte point size and copies the 4 bytes of weight, italic and charset
    // unchanged.
    Append(copy, bytes.data + block.start + 2, block.face - block.start - 2);   // weight, italic, charset
    // At most LF_FACESIZE - 1 characters, so the added zero fits and an unterminated face is cut.
    size_t faceLength = wcsnlen(font.face, LF_FACESIZE - 1);
    Append(copy, font.face, faceLength * sizeof(WCHAR));
    const WCHAR zero = 0;
    Append(copy, &zero, sizeof(zero));
    // Zero padding keeps the copied items on a DWORD boundary, as in the source template.
    copy->resize(AlignToDword(copy->size()), 0);
    Append(copy, bytes.data + items, bytes.size - items);
    return TRUE;
}
