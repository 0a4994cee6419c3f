/*
 * Lists the Winsock catalogue entries from "lsp.tmp" and offers two actions. Remove Specified
 * deinstalls one layered provider, found by the id text on its line. Fix LSP first asks the user,
 * then saves the live catalogue to a text file in "backup". Only when that file has been made does
 * it call RestoreProviderCatalogue, which deinstalls each distinct non-base provider and then
 * writes the base providers' ids as the whole catalogue order. CCatalogue reads the catalogue
 * through CatalogueApi() in two calls, and each Read replaces what the previous one held. Both
 * actions stop after ReportNotRecorded reports a result, before showing their own message.
 */
#include "pages/page_lsp.h"

#include <rpc.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "base/handles.h"
#include "base/textout.h"
#include "fw/dialog.h"
#include "res/resource.h"

namespace
{
// BASE_CHAIN is the chain length of a base provider; BACKUP_TRIES limits how many backup names are
// tried.
enum
{
    LINE_SIZE = 1024,
    FIELD_COUNT = 7,
    MESSAGE_SIZE = 1024,
    VERDICT_SIZE = 160,
    TEXT_SIZE = 260,
    BASE_CHAIN = 1,
    BACKUP_TRIES = 10
};

const PageLayout kLspLayout = {IDD_PAGE_LSP, "lsp.tmp", IDC_PAGE_LIST, LINE_SIZE,
                               {{IDC_LSP_FIX, IDB_PAGE_FIX}, {IDC_LSP_REMOVE, IDB_PAGE_DELETE}}};

// The folder path is relative, so it lies in the current directory.
const char kBackupFolder[] = "backup";

// The catalogue as the system has it now, read through CatalogueApi().
class CCatalogue
{
public:
    CCatalogue() : m_count(0), m_error(0) {}

    // The first enumeration passes no buffer and only learns the length needed; the second fills
    // the buffer. m_count is reset first, so after a failed Read, Count() is 0 and the loops over
    // entries do nothing.
    BOOL Read()
    {
        CatalogueCalls& calls = CatalogueApi();
        DWORD length = 0;
        int error = 0;
        m_count = 0;
        calls.enumProtocols(NULL, NULL, &length, &error);
        // A zero length with no error code is reported as ERROR_NOT_ENOUGH_MEMORY.
        if (length == 0 || !m_buffer.Allocate(length))
        {
            m_error = static_cast<DWORD>(error ? error : ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        int count = calls.enumProtocols(NULL, m_buffer.As<WSAPROTOCOL_INFOW>(), &length, &error);
        // A catalogue with no entries also counts as a failure.
        if (count == SOCKET_ERROR || count <= 0)
        {
            m_error = static_cast<DWORD>(error);
            return FALSE;
        }
        m_count = count;
        return TRUE;
    }
    int Count() const { return m_count; }
    DWORD Error() const { return m_error; }
    // No range check is made; index must be below Count().
    const WSAPROTOCOL_INFOW& Entry(int index) const { return m_buffer.As<WSAPROTOCOL_INFOW>()[index]; }

private:
    CHeapBlock m_buffer;
    int m_count;
    DWORD m_error;
};

void ProviderIdText(const GUID& id, char* text, size_t size)
{
    // The text is zeroed first, so a failed conversion leaves it empty.
    memset(text, 0, size);
    RPC_CSTR uuid = NULL;
    // UuidToStringA takes a non-const GUID pointer, so it gets a copy.
    GUID copy = id;
    if (UuidToStringA(&copy, &uuid) != RPC_S_OK || !uuid)
        return;
    CopyText(text, size, reinterpret_cast<const char*>(uuid));
    // The string the RPC call allocated is freed after it has been copied.
    RpcStringFreeA(&uuid);
}

void ProviderDllPath(const GUID& id, char* path, size_t size)
{
    WCHAR widePath[MAX_PATH] = {0};
    // The length is given in characters, not bytes.
    int length = MAX_PATH;
    int error = 0;
    GUID copy = id;
    // A nonzero return means the call failed, and the path is then written as empty.
    if (CatalogueApi().getProviderPath(&copy, widePath, &length, &error) != 0)
        widePath[0] = 0;
    ToAnsiText(widePath, path, size);
}

void WriteCatalogueEntry(HANDLE file, const WSAPROTOCOL_INFOW& entry)
{
    char name[TEXT_SIZE];
    char id[TEXT_SIZE];
    char dllPath[TEXT_SIZE];
    ToAnsiText(entry.szProtocol, name, sizeof(name));
    ProviderIdText(entry.ProviderId, id, sizeof(id));
    ProviderDllPath(entry.ProviderId, dllPath, sizeof(dllPath));
    char line[LINE_SIZE];
    WriteLine(file, line, sizeof(line), "Catalog Entry  :%lu\r\n", static_cast<unsigned long>(entry.dwCatalogEntryId));
    WriteLine(file, line, sizeof(line), "Provider Name  :%s\r\n", name);
    WriteLine(file, line, sizeof(line), "Protocol ID    :%s\r\n", id);
    // The length, then for a chain (2 or more) the catalogue entries it runs through.
    char chain[LINE_SIZE] = {0};
    int chainLength = entry.ProtocolChain.ChainLen;
    // For ChainLen 3 with entries 1001, 1002 and 1003, this gives "3 1001 1002 1003". Lengths 0
    // and 1 give only the number. The loop stops 16 bytes before the end of the buffer, so each "
    // %lu" still fits.
    int used = FormatText(chain, sizeof(chain), "%d", chainLength);
    for (int i = 0; chainLength > 1 && i < chainLength && i < MAX_PROTOCOL_CHAIN &&
                    used < static_cast<int>(sizeof(chain)) - 16;
         ++i)
        used += FormatText(chain + used, sizeof(chain) - static_cast<size_t>(used), " %lu",
                           static_cast<unsigned long>(entry.ProtocolChain.ChainEntries[i]));
    WriteLine(file, line, sizeof(line), "Chain          :%s\r\n", chain);
    WriteLine(file, line, sizeof(line), "DLL Path       :%s\r\n\r\n", dllPath);
}

void WriteCatalogueOrder(HANDLE file, const CCatalogue& catalogue)
{
    WriteText(file, "Catalog Order  :");
    // 16 bytes hold a space, an unsigned long of up to 10 digits and the zero.
    char id[16];
    for (int i = 0; i < catalogue.Count(); ++i)
    {
        // The first id has no leading space: "Catalog Order  :1001 1002".
        FormatText(id, sizeof(id), i ? " %lu" : "%lu", static_cast<unsigned long>(catalogue.Entry(i).dwCatalogEntryId));
        WriteText(file, id);
    }
    WriteText(file, "\r\n\r\n");
}

// A new file "backup\lsp-Y-M-D-h-m-s.txt" (a number added when that name is taken).
HANDLE CreateBackupFile(char* path, size_t size)
{
    // The result is not checked; if the folder is missing and cannot be made, CreateFileA fails
    // below.
    CreateDirectoryA(kBackupFolder, NULL);
    SYSTEMTIME now;
    // The time is read once, so every attempt shares one stamp and differs only by suffix.
    GetLocalTime(&now);
    for (int attempt = 1; attempt <= BACKUP_TRIES; ++attempt)
    {
        char name[MAX_PATH];
        FormatText(name, sizeof(name), "%s\\lsp-%d-%d-%d-%d-%d-%d%s", kBackupFolder, now.wYear, now.wMonth, now.wDay,
                   now.wHour, now.wMinute, now.wSecond, attempt > 1 ? "-" : "");
        // Attempt 1 has no suffix, attempt 2 adds "-2", and so on up to "-10".
        if (attempt > 1)
            FormatText(name + strlen(name), sizeof(name) - strlen(name), "%d", attempt);
        lstrcatA(name, ".txt");
        // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, so an earlier backup is
        // never overwritten.
        HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE)
        {
            // The full path is returned so the message names the file wherever it lies; if that
            // call fails, the relative name is used.
            if (!GetFullPathNameA(name, static_cast<DWORD>(size), path, NULL))
                CopyText(path, size, name);
            return file;
        }
        // Any error other than a name collision ends the search at once.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

BOOL SameId(const GUID& a, const GUID& b)
{
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}
}

BOOL ParseLspLine(char* line, int length, LspRecord* record)
{
    // The second character must be one digit, so the chain length is 0 to 9: "02=" means verdict
    // '0' and a chain of 2.
    if (length < 3 || line[1] < '0' || line[1] > '9' || line[2] != '=')
        return FALSE;
    record->flagged = line[0] != '0';
    record->chainLength = line[1] - '0';
    // Length 0 counts as not base, as 2 and above do.
    record->notBase = record->chainLength != BASE_CHAIN;
    char* fields[FIELD_COUNT] = {NULL, NULL, NULL, NULL, NULL, NULL, NULL};
    if (!SplitResultLine(line, length, 3, fields, FIELD_COUNT, LAST_FIELD_AFTER_LAST_SEPARATOR))
        return FALSE;
    CopyText(record->name, sizeof(record->name), fields[0]);
    CopyText(record->providerId, sizeof(record->providerId), fields[1]);
    // atoi gives 0 for text that is not a number.
    record->protocol = atoi(fields[2]);
    CopyText(record->addressFamily, sizeof(record->addressFamily), fields[3]);
    CopyText(record->socketType, sizeof(record->socketType), fields[4]);
    CopyText(record->dllPath, sizeof(record->dllPath), fields[5]);
    CopyText(record->text, sizeof(record->text), fields[6]);
    return TRUE;
}

const char* LspKindText(int chainLength)
{
    if (chainLength == 1)
        return "Base LSP";
    return chainLength == 0 ? "General LSP" : "Protocol Chain";
}

void LspVerdictText(const LspRecord& record, char* text, size_t size)
{
    // Base is checked first, so a flagged base entry still reads "No".
    if (record.chainLength == BASE_CHAIN)
        CopyText(text, size, "No, This is a base LSP");
    else if (record.flagged)
        FormatText(text, size, "Yes, This LSP is from [%s]", record.text);
    else
        CopyText(text, size, "Not sure, This LSP is from other program");
}

CatalogueSave SaveProviderCatalogue(char* path, size_t size)
{
    CCatalogue catalogue;
    // The catalogue is read before the file is made, so a failed read leaves no file behind.
    if (!catalogue.Read())
        return CATALOGUE_NOT_READ;
    CHandle file(CreateBackupFile(path, size));
    if (!file.IsValid())
        return CATALOGUE_NOT_SAVED;
    char line[LINE_SIZE];
    WriteLine(file, line, sizeof(line), "Winsock provider catalogue, %d entries, before Fix LSP\r\n\r\n",
              catalogue.Count());
    WriteCatalogueOrder(file, catalogue);
    for (int i = 0; i < catalogue.Count(); ++i)
        WriteCatalogueEntry(file, catalogue.Entry(i));
    return CATALOGUE_SAVED;
}

RepairResult RestoreProviderCatalogue()
{
    // first keeps the first result that is not done; it starts as done.
    RepairResult first = {REPAIR_DONE, 0};
    CCatalogue before;
    // If this read fails, no provider is deinstalled, but the order is still rewritten from the
    // second read.
    if (before.Read())
    {
        // A layered provider has one entry per protocol, all with its id: one deinstall each.
        std::vector<GUID> tried;
        for (int i = 0; i < before.Count(); ++i)
        {
            const WSAPROTOCOL_INFOW& entry = before.Entry(i);
            if (entry.ProtocolChain.ChainLen == BASE_CHAIN)
                continue;
            // A linear search over the ids already tried, so a provider with entries for several
            // protocols is deinstalled once.
            BOOL seen = FALSE;
            for (const GUID& id : tried)
                seen = seen || SameId(id, entry.ProviderId);
            if (seen)
                continue;
            tried.push_back(entry.ProviderId);
            RepairResult result = RepairDeinstallProvider(entry.ProviderId);
            // Later failures do not replace the first one.
            if (!result.Done() && first.Done())
                first = result;
        }
    }

    // The catalogue is read again after the deinstalls, so the order holds only ids that still
    // exist.
    CCatalogue after;
    if (!after.Read())
    {
        RepairResult failed = {REPAIR_NOT_OPENED, after.Error()};
        // An earlier deinstall failure is reported in place of this read failure.
        return first.Done() ? failed : first;
    }
    std::vector<DWORD> order;
    // The base entries are kept in their current catalogue order.
    for (int i = 0; i < after.Count(); ++i)
        if (after.Entry(i).ProtocolChain.ChainLen == BASE_CHAIN)
            order.push_back(after.Entry(i).dwCatalogEntryId);
    RepairResult written = RepairWriteProviderOrder(order.data(), static_cast<DWORD>(order.size()));
    // A deinstall failure outranks the result of writing the order.
    return first.Done() ? written : first;
}

CPageLSP::CPageLSP() : CRecordPage(kLspLayout)
{
}

BOOL CPageLSP::Parse(char* line, int length, LspRecord& record)
{
    return ParseLspLine(line, length, &record);
}

void CPageLSP::ListText(const LspRecord& record, char* text, size_t size) const
{
    CopyText(text, size, record.name);
}

void CPageLSP::Show(const LspRecord& record)
{
    ShowField(IDC_LSP_NAME, record.name);
    ShowField(IDC_LSP_GUID, record.providerId);
    ShowField(IDC_LSP_TYPE, LspKindText(record.chainLength));
    ShowField(IDC_LSP_FAMILY, record.addressFamily);
    ShowField(IDC_LSP_SOCKET_TYPE, record.socketType);
    ShowField(IDC_LSP_DLL_PATH, record.dllPath);
    char verdict[VERDICT_SIZE];
    LspVerdictText(record, verdict, sizeof(verdict));
    ShowField(IDC_LSP_MALICIOUS, verdict);
}

void CPageLSP::OnAction(int buttonId)
{
    // Any button other than Fix is treated as Remove.
    if (buttonId == IDC_LSP_FIX)
        FixLsp();
    else
        RemoveSpecified();
}

// The list keeps the entries of the last run: only the next run reads the catalogue again.
void CPageLSP::FixLsp()
{
    CDialog question(IDD_FIX_LSP, this);
    // Nothing is changed unless the user answers OK.
    if (question.DoModal() != IDOK)
        return;
    char backup[MAX_PATH] = {0};
    // On NOT_READ or NOT_SAVED the catalogue is left untouched.
    switch (SaveProviderCatalogue(backup, sizeof(backup)))
    {
    case CATALOGUE_NOT_READ:
        Message("Can't read the Winsock catalogue, so nothing has been changed", "Prompt");
        return;
    case CATALOGUE_NOT_SAVED:
        Message("Can't save the current LSPs to the \"backup\" folder, so nothing has been changed", "Prompt");
        return;
    case CATALOGUE_SAVED:
        break;
    }
    // The restore runs only after the backup file has been written.
    RepairResult result = RestoreProviderCatalogue();
    if (ReportNotRecorded(result))
        return;
    char message[MESSAGE_SIZE];
    if (result.Done())
        FormatText(message, sizeof(message), "LSP has been restored\r\n\r\nThe LSPs as they were before are saved in %s",
                   backup);
    else
        FormatText(message, sizeof(message),
                   "Can't restore LSP, Error Code : %d\r\n\r\nThe LSPs as they were before are saved in %s",
                   static_cast<int>(result.error), backup);
    Message(message, result.Done() ? "Success" : "Prompt");
}

void CPageLSP::RemoveSpecified()
{
    int index = SelectedIndex();
    LspRecord* record = At(index);
    if (!record)
        return;
    // A base provider is refused before anything is changed.
    if (record->chainLength == BASE_CHAIN)
    {
        Message("This is a base LSP, Never remove it.", "Prompt");
        return;
    }
    GUID id;
    RPC_STATUS parsed = UuidFromStringA(reinterpret_cast<RPC_CSTR>(record->providerId), &id);
    // Id text that is not a UUID becomes REPAIR_REFUSED, with the RPC status as the error code.
    RepairResult result = {REPAIR_REFUSED, static_cast<DWORD>(parsed)};
    if (parsed == RPC_S_OK)
        result = RepairDeinstallProvider(id);
    if (ReportNotRecorded(result))
        return;
    if (!result.Done())
    {
        char message[MESSAGE_SIZE];
        FormatText(message, sizeof(message), "Can't remove this LSP, Error Code : %d", static_cast<int>(result.error));
        Message(message, "Prompt");
        return;
    }
    // The entry is removed only after the deinstall is done.
    RemoveEntry(index);
}
