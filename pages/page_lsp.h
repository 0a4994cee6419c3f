#pragma once
// CPageLSP: the Winsock provider catalogue as the last run recorded it ("lsp.tmp"), the
// selected entry's fields and verdict, Remove Specified LSP (one layered provider) and Fix LSP,
// which saves the catalogue to a file in the "backup" folder and then restores it to its base
// providers. "lsp.tmp" is never rewritten here; the next run reads the catalogue anew.

#include <winsock2.h>
#include <windows.h>

#include "pages/detail_page.h"
#include "repair/repair.h"

struct LspRecord
{
    int notBase;          // chain length other than 1: drawn in red, flagged or not
    int flagged;          // the line's verdict is not "0"
    char name[260];
    char providerId[52];
    int chainLength;      // the line's second character
    int protocol;
    char addressFamily[50];
    char socketType[50];
    char dllPath[260];
    char text[100];
};

// "FC=name=id=protocol=family=type=path=text\r\n" (F verdict, C chain length); FALSE for a line
// that cannot be split so.
BOOL ParseLspLine(char* line, int length, LspRecord* record);
// "Base LSP" (1), "General LSP" (0), "Protocol Chain" (any other).
const char* LspKindText(int chainLength);
// The text under "Malicious :".
void LspVerdictText(const LspRecord& record, char* text, size_t size);

// Writes every catalogue entry (catalogue id, name, provider id, chain, DLL path) and the
// catalogue order to a new text file in the "backup" folder of the current directory, made
// when missing. CATALOGUE_SAVED with the file's full path in `path`; CATALOGUE_NOT_READ when
// the catalogue cannot be read (no file is made); CATALOGUE_NOT_SAVED when the file cannot be
// made.
enum CatalogueSave
{
    CATALOGUE_SAVED,
    CATALOGUE_NOT_READ,
    CATALOGUE_NOT_SAVED
};
CatalogueSave SaveProviderCatalogue(char* path, size_t size);
// Deinstalls every layered provider and protocol chain (chain length other than 1), then makes
// the base providers, in their current order, the whole catalogue order. Goes on after a
// refusal and reports the first one.
RepairResult RestoreProviderCatalogue();

class CPageLSP : public CRecordPage<LspRecord>
{
public:
    CPageLSP();

protected:
    BOOL Parse(char* line, int length, LspRecord& record) override;
    void ListText(const LspRecord& record, char* text, size_t size) const override;
    void Show(const LspRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void FixLsp();
    void RemoveSpecified();
};
