/*
 * Keeps a journal of what repairs change in the registry, files, services, shares and the Winsock
 * catalogue, and reads such a journal back to undo it. All writing goes through one process-wide
 * writer. JournalBegin stages a "Change" head, and each Journal* call records the state it finds
 * before the change as one line. WriteLine puts the head, the record and a MAC seal line into a
 * single write, so the file is sealed after every write. Copies of files go to the Quarantine
 * folder, named after the journal. ReadJournal checks every line, seal and copy, and
 * UndoJournalFile then undoes the changes that stand, from newest to oldest.
 */
#include "repair/journal.h"

#include <winsock2.h>
#include <ws2spi.h>
#include <objbase.h>
#include <lmcons.h>
#include <lmshare.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/folders.h"
#include "base/handles.h"
#include "base/hosts_path.h"
#include "base/lineio.h"
#include "base/regutil.h"
#include "base/trace.h"
#include "repair/journal_seal.h"
#include "repair/places.h"
#include "repair/repair.h"

namespace
{
// A journal sealed for this installation; the older format carries no seal.
const char kFirstLine[] = "Sentrova-Journal: 2";
// The older head, which has no seal lines. ReadJournal accepts it only when the caller confirms
// it, and then only with registry records in it.
const char kUnsealedFirstLine[] = "Sentrova-Journal: 1";
const char kSealWord[] = "Seal ";
const char kQuarantineName[] = "Quarantine";
// The largest journal the readers load whole: 256 MiB.
const DWORD kJournalMaxBytes = 256 * 1024 * 1024;
// Size of the buffer each subkey name is read into in WriteTreeRecords.
const DWORD kKeyNameSize = 256;

// State of the one journal the process is writing; Writer() holds the single instance.
// CloseCurrentJournal returns it to having no file, but keeps enabled, changes and the listener.
struct CJournalWriter
{
    // A journal whose every change came to nothing is not left for the Backup Centre to list.
    ~CJournalWriter()
    {
        // Runs when the static writer is destroyed at process end. It uses the same test as
        // DiscardJournalIfEmpty: only the head was written, with no counted change and no
        // quarantine copy.
        if (!file.IsValid() || changes > 0 || copies > 0)
            return;
        file.Close();
        DeleteFileA(path.c_str());
    }

    CHandle file;
    std::string path;   // "backup\Repairs-...txt"
    std::string base;   // "Repairs-..." (quarantine copies start with it)
    // Quarantine copies made for this journal. It is also the running number in their names, so
    // any copy keeps the journal from being deleted as empty.
    int copies = 0;
    // When FALSE, WriteLine and the Journal* calls that test this flag return TRUE without writing
    // anything.
    BOOL enabled = TRUE;
    // Example: two changes written and one of them voided leave 1.
    int changes = 0;       // changes written, those voided not counted
    // Filled by JournalBegin and emptied by WriteLine or JournalVoid, so a change with no record
    // never reaches the file.
    std::string pending;   // the head of a change, written together with its first record
    std::string line;      // the line being written, kept for its room
    // The MAC of every byte written so far; not started for an unsealed journal.
    CJournalMac mac;
    // A write failed: the file no longer holds what the MAC covers, so nothing more is sealed.
    bool broken = false;
    // Called after each write that adds or voids a change, with listenerContext as its argument;
    // set by SetJournalListener.
    JournalListener listener = NULL;
    void* listenerContext = NULL;
    // The last key a value record named, quoted: repairs often go through one key's values.
    HKEY quotedRoot = NULL;
    // quotedKey is JournalQuote of the key text for quotedRoot and quotedPath. JournalRegValue
    // rebuilds it only when the root or path differ, and CloseCurrentJournal clears quotedRoot so
    // that it is rebuilt.
    std::string quotedPath;
    std::string quotedKey;
};

// A function-local static: made on first use and destroyed at process end, which runs the
// destructor's cleanup of an empty journal.
CJournalWriter& Writer()
{
    static CJournalWriter writer;
    return writer;
}

// The decimal text of value; 24 characters hold the 20 digits of the largest unsigned long long.
std::string Number(unsigned long long value)
{
    char text[24];
    snprintf(text, sizeof(text), "%llu", value);
    return text;
}

// Eight upper-case hex digits, zero-padded: 0x1A gives "0000001A". ParseDword reads this back with
// base 16 and at most 8 digits.
std::string Hex32(DWORD value)
{
    char text[12];
    snprintf(text, sizeof(text), "%08lX", static_cast<unsigned long>(value));
    return text;
}

// 16 hex digits, high half first: the exact form ParseTime requires.
std::string HexTime(const FILETIME& time)
{
    return Hex32(time.dwHighDateTime) + Hex32(time.dwLowDateTime);
}

// Two upper-case hex digits per byte: bytes 0x0A 0xFF give "0AFF". No bytes give "-", because an
// empty unquoted field would vanish in SplitFields and the record would fail its field count;
// ParseHexBytes reads "-" back as no bytes.
void AppendHexBytes(std::string* text, const BYTE* data, DWORD size)
{
    if (size == 0)
    {
        *text += '-';
        return;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    size_t at = text->size();
    // Grows the string once and fills it in place, instead of appending byte by byte.
    text->resize(at + static_cast<size_t>(size) * 2);
    for (DWORD i = 0; i < size; ++i)
    {
        (*text)[at + i * 2] = kDigits[data[i] >> 4];
        (*text)[at + i * 2 + 1] = kDigits[data[i] & 15];
    }
}

std::string HexBytes(const BYTE* data, DWORD size)
{
    std::string text;
    AppendHexBytes(&text, data, size);
    return text;
}

// The key as the journal names it: the root's name from RootKeyName, a backslash, then the path.
// ParseKeyField splits it again at the first backslash.
std::string KeyText(HKEY root, const std::string& path)
{
    return std::string(RootKeyName(root)) + "\\" + path;
}

// The backup folder followed by "\Quarantine"; NextQuarantineCopy names the copies in it.
std::string QuarantineFolder()
{
    return std::string(kBackupFolder) + "\\" + kQuarantineName;
}

// Adds the seal of everything written before, and of bytes, to bytes: the seal line that follows.
BOOL AppendSeal(CJournalMac* mac, std::string* bytes)
{
    // The MAC takes bytes first, and its current value becomes the seal. The seal line is then fed
    // in too, so the next seal covers this one; ReadJournal checks in the same order.
    std::string digits;
    if (!mac->Add(bytes->data(), bytes->size()) || !mac->Current(&digits))
        return FALSE;
    std::string seal = kSealWord + digits + "\r\n";
    if (!mac->Add(seal.data(), seal.size()))
        return FALSE;
    *bytes += seal;
    return TRUE;
}

// The head of a new journal: sealed when the installation's secret is there, else in the older
// format, which the Backup Centre undoes only in part and only after asking.
BOOL MakeJournalHead(CJournalWriter* writer, std::string* head)
{
    std::string secret;
    // Sealed only when the secret loads and the MAC starts with it. The copy of the secret is
    // wiped right after, either way.
    bool sealed = LoadJournalSecret(&secret) && writer->mac.Start(secret);
    SecureZeroMemory(&secret[0], secret.size());
    if (!sealed)
    {
        SV_TRACE("journal: no seal can be made here; writing the older, unsealed format");
        // Reset so that IsStarted is false and WriteLine adds no seals to this journal.
        writer->mac.Reset();
    }
    // In the sealed format the head line is sealed at once, so even a journal with no change ends
    // with a seal, as ReadJournal requires.
    head->assign(sealed ? kFirstLine : kUnsealedFirstLine);
    *head += "\r\n";
    return !sealed || AppendSeal(&writer->mac, head);
}

// Makes the journal file on the first change of the process.
BOOL OpenJournal()
{
    CJournalWriter& writer = Writer();
    // Once open, the same file takes every change until CloseCurrentJournal.
    if (writer.file.IsValid())
        return TRUE;
    if (!EnsureBackupFolder())
        return FALSE;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char base[96];
    // The base is "Repairs-" followed by the local time down to the second and the process id,
    // each part joined by '-'.
    snprintf(base, sizeof(base), "Repairs-%04u-%02u-%02u-%02u-%02u-%02u-%lu", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond, static_cast<unsigned long>(GetCurrentProcessId()));
    // The program and its cleaner component share the process id: each gets a journal of its own.
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        // The first attempt uses the base, and later ones add "-2" up to "-100". CREATE_NEW fails
        // on a name that exists, which moves on to the next attempt; any other error ends the
        // loop.
        std::string name = attempt == 1 ? std::string(base) : std::string(base) + "-" + Number(attempt);
        std::string path = std::string(kBackupFolder) + "\\" + name + ".txt";
        writer.file.Reset(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, NULL));
        if (writer.file.IsValid())
        {
            writer.path = path;
            writer.base = name;
            // The counters and the broken flag start fresh with each new file.
            writer.copies = 0;
            writer.changes = 0;
            writer.broken = false;
            std::string head;
            DWORD written = 0;
            // The head goes out in one write, and it counts only when the whole of it was written.
            if (MakeJournalHead(&writer, &head) &&
                WriteFile(writer.file, head.data(), static_cast<DWORD>(head.size()), &written, NULL) &&
                written == head.size())
                return TRUE;
            SV_TRACE("journal: cannot write %s (error %lu)", path.c_str(), GetLastError());
            // A file whose head failed is removed and its path cleared, so no journal without a
            // proper head is left behind.
            writer.file.Close();
            writer.mac.Reset();
            DeleteFileA(path.c_str());
            writer.path.clear();
            return FALSE;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    SV_TRACE("journal: cannot create a journal in %s (error %lu)", kBackupFolder, GetLastError());
    return FALSE;
}

// Appends one record as a line. A change head staged by JournalBegin goes before it, and a seal
// line after it when the journal is sealed. The first record of the process opens the file. Once a
// seal or write has failed, broken keeps this returning FALSE until CloseCurrentJournal.
BOOL WriteLine(const std::string& record)
{
    CJournalWriter& writer = Writer();
    if (!writer.enabled)
        return TRUE;
    if (!OpenJournal() || writer.broken)
        return FALSE;
    // One write for a change's head, its record and the seal after them: a repair is one call to
    // the system more, not three. Every write ends with a seal, so that the journal is whole and
    // sealed at every moment a change can be made.
    std::string& line = writer.line;
    // head is true when this record is the first of its change; the change is counted only once
    // that first record is written.
    bool head = !writer.pending.empty();
    line.assign(writer.pending);
    writer.pending.clear();
    line += record;
    line += "\r\n";
    // When sealing fails, nothing is written: the MAC has already taken bytes that would never
    // reach the file.
    if (writer.mac.IsStarted() && !AppendSeal(&writer.mac, &line))
    {
        writer.broken = true;
        return FALSE;
    }
    DWORD written = 0;
    if (WriteFile(writer.file, line.data(), static_cast<DWORD>(line.size()), &written, NULL) && written == line.size())
    {
        // Example: a Change head with its Value record raises changes by 1, and a later Void
        // lowers it by 1. Other records change neither the count nor call the listener.
        bool counted = head || record == "Void";
        if (head)
            ++writer.changes;
        else if (record == "Void")
            --writer.changes;
        if (counted && writer.listener)
            writer.listener(writer.listenerContext);
        return TRUE;
    }
    SV_TRACE("journal: writing to %s failed (error %lu)", writer.path.c_str(), GetLastError());
    // A partial write leaves the file and the MAC apart, so broken stops any later seal from
    // covering bytes the file does not hold.
    writer.broken = true;
    return FALSE;
}

// Seven fields: kind, the quoted original path, the quoted copy name, attributes as 8 hex digits,
// then the creation, access and write times as 16 hex digits each. ReadFileRecord requires exactly
// this count.
std::string FileRecord(const char* kind, const std::string& path, const std::string& copy,
                       const WIN32_FILE_ATTRIBUTE_DATA& info)
{
    return std::string(kind) + " " + JournalQuote(path) + " " + JournalQuote(copy) + " " +
           Hex32(info.dwFileAttributes) + " " + HexTime(info.ftCreationTime) + " " + HexTime(info.ftLastAccessTime) +
           " " + HexTime(info.ftLastWriteTime);
}

// The next free name of a quarantine copy, with the folder made when missing.
BOOL NextQuarantineCopy(std::string* name, std::string* path)
{
    // copies is raised before the name is built, so the first copy is the base plus "-1.bin" and
    // the next "-2.bin". A number is never used twice within one journal, even when its copy
    // failed.
    CJournalWriter& writer = Writer();
    if (!OpenJournal() || !EnsureFolder(QuarantineFolder().c_str()))
        return FALSE;
    *name = writer.base + "-" + Number(static_cast<unsigned long long>(++writer.copies)) + ".bin";
    *path = QuarantineFolder() + "\\" + *name;
    return TRUE;
}

// The catalogue's entries in their order, through the table the repairs use.
BOOL ReadCatalogue(std::vector<WSAPROTOCOL_INFOW>* entries)
{
    CatalogueCalls& calls = CatalogueApi();
    DWORD size = 0;
    int error = 0;
    // The first call, with no buffer, only asks for the size and is expected to fail with
    // WSAENOBUFS. Any other failure, or a missing entry point, ends here.
    if (!calls.enumProtocols || (calls.enumProtocols(NULL, NULL, &size, &error) == SOCKET_ERROR && error != WSAENOBUFS))
        return FALSE;
    // Integer division would drop a partial entry, so one whole entry more is allowed for.
    entries->resize(size / sizeof(WSAPROTOCOL_INFOW) + 1);
    size = static_cast<DWORD>(entries->size() * sizeof(WSAPROTOCOL_INFOW));
    int count = calls.enumProtocols(NULL, entries->data(), &size, &error);
    if (count == SOCKET_ERROR)
        return FALSE;
    // The returned count, not the buffer size, decides how many entries are kept.
    entries->resize(static_cast<size_t>(count));
    return TRUE;
}

// ---- Key trees -------------------------------------------------------------------------------

BOOL WriteValueRecords(HKEY key, const std::string& keyText)
{
    // The longest name and data in the key size the buffers, with 2 bytes to spare for
    // terminators.
    DWORD maxName = 0;
    DWORD maxData = 0;
    if (RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &maxName, &maxData, NULL, NULL) !=
        ERROR_SUCCESS)
        return FALSE;
    std::vector<char> name(maxName + 2);
    std::vector<BYTE> data(maxData + 2);
    // Values are read by index until ERROR_NO_MORE_ITEMS. Each becomes a Value record with a
    // decimal type and hex data, the same form JournalRegValue writes.
    for (DWORD index = 0;; ++index)
    {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG status = RegEnumValueA(key, index, name.data(), &nameSize, NULL, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            return TRUE;
        if (status != ERROR_SUCCESS)
            return FALSE;
        if (!WriteLine("Value " + JournalQuote(keyText) + " " + JournalQuote(std::string(name.data(), nameSize)) +
                       " " + Number(type) + " " + HexBytes(data.data(), dataSize)))
            return FALSE;
    }
}

// Records a key tree depth-first: the key's Key record, its values, then each readable subkey in
// the same way. Undo runs a change's records in order, so a key is made again before its values
// and subkeys are put back.
BOOL WriteTreeRecords(HKEY parent, const std::string& path, const std::string& keyText)
{
    CRegKey key;
    if (key.Open(parent, path.c_str(), KEY_READ) != ERROR_SUCCESS)
        return FALSE;
    if (!WriteLine("Key " + JournalQuote(keyText)) || !WriteValueRecords(key, keyText))
        return FALSE;
    char subkey[kKeyNameSize];
    for (DWORD index = 0;; ++index)
    {
        memset(subkey, 0, sizeof(subkey));
        LONG status = key.EnumKey(index, subkey, sizeof(subkey));
        if (status == ERROR_NO_MORE_ITEMS)
            return TRUE;
        if (status != ERROR_SUCCESS)
            return FALSE;
        // A subkey that cannot be read cannot be deleted either: the change passes over it too.
        CRegKey readable;
        if (readable.Open(key, subkey, KEY_READ) != ERROR_SUCCESS)
        {
            SV_TRACE("journal: passing over %s\\%s", keyText.c_str(), subkey);
            continue;
        }
        readable.Close();
        // The subkey is read in full the same way; the recursion goes as deep as the key tree.
        if (!WriteTreeRecords(key, subkey, keyText + "\\" + subkey))
            return FALSE;
    }
}

// ---- Reading ---------------------------------------------------------------------------------

struct CField
{
    // The text after unescaping. quoted tells whether the field was quoted, which record kinds
    // require for keys, names and paths.
    std::string text;
    bool quoted;
};

// Accepts digits in either case; anything else gives -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Splits a line into fields at blanks, skipping runs of blanks. A quoted field ends at the next
// '"' and turns each %XX into its byte, so JournalQuote's output comes back exactly: "a%22b" gives
// a"b. An unquoted field runs to the next blank and has no escapes. FALSE on a bad escape, an
// unclosed quote, or text right after a closing quote.
BOOL SplitFields(const std::string& line, std::vector<CField>* fields)
{
    size_t at = 0;
    while (at < line.size())
    {
        if (line[at] == ' ')
        {
            ++at;
            continue;
        }
        CField field;
        field.quoted = line[at] == '"';
        if (!field.quoted)
        {
            size_t end = line.find(' ', at);
            if (end == std::string::npos)
                end = line.size();
            field.text = line.substr(at, end - at);
            at = end;
        }
        else
        {
            ++at;
            bool closed = false;
            while (at < line.size())
            {
                char c = line[at++];
                if (c == '"')
                {
                    closed = true;
                    break;
                }
                if (c == '%')
                {
                    // Two hex digits must follow '%': "%4" at the end of the line, or "%G1",
                    // fails.
                    if (at + 2 > line.size() || HexDigit(line[at]) < 0 || HexDigit(line[at + 1]) < 0)
                        return FALSE;
                    c = static_cast<char>(HexDigit(line[at]) * 16 + HexDigit(line[at + 1]));
                    at += 2;
                }
                field.text += c;
            }
            // A closing quotation mark stands alone: the next field follows after a blank.
            if (!closed || (at < line.size() && line[at] != ' '))
                return FALSE;
        }
        fields->push_back(field);
    }
    return TRUE;
}

// Each character is checked as a digit of base before strtoull runs, so no blanks, signs or "0x"
// prefix get through. digits bounds the length: 8 for hex DWORDs, 10 for decimal ones, 16 for
// times.
BOOL ParseNumber(const std::string& text, int base, size_t digits, unsigned long long* value)
{
    if (text.empty() || text.size() > digits)
        return FALSE;
    for (char c : text)
    {
        int digit = HexDigit(c);
        if (digit < 0 || digit >= base)
            return FALSE;
    }
    *value = strtoull(text.c_str(), NULL, base);
    return TRUE;
}

BOOL ParseDword(const std::string& text, int base, DWORD* value)
{
    unsigned long long number = 0;
    // Ten decimal digits can still be too large for a DWORD: "4294967296" passes the length test
    // and fails the range test.
    if (!ParseNumber(text, base, base == 16 ? 8 : 10, &number) || number > 0xFFFFFFFFull)
        return FALSE;
    *value = static_cast<DWORD>(number);
    return TRUE;
}

// The inverse of AppendHexBytes: "-" means no bytes, while an odd length or a non-hex digit fails.
// Example: "0AFF" gives the bytes 0x0A and 0xFF.
BOOL ParseHexBytes(const std::string& text, std::string* bytes)
{
    bytes->clear();
    if (text == "-")
        return TRUE;
    if (text.empty() || text.size() % 2 != 0)
        return FALSE;
    bytes->reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
    {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return FALSE;
        bytes->push_back(static_cast<char>(high * 16 + low));
    }
    return TRUE;
}

BOOL ParseTime(const std::string& text, FILETIME* time)
{
    unsigned long long value = 0;
    // Exactly 16 digits; a shorter field is refused.
    if (text.size() != 16 || !ParseNumber(text, 16, 16, &value))
        return FALSE;
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
    time->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFF);
    return TRUE;
}

// A saved key ("HKLM\SOFTWARE\...") into its root and path, which must lie inside the places.
BOOL ParseKeyField(const CField& field, HKEY* root, std::string* path)
{
    size_t slash = field.text.find('\\');
    if (!field.quoted || slash == std::string::npos)
        return FALSE;
    *root = RepairRootOf(field.text.substr(0, slash).c_str());
    *path = field.text.substr(slash + 1);
    // RepairRootOf gives NULL for a root name it does not know, and IsRepairRegistryPlace bounds
    // which keys an undo may write.
    return *root != NULL && IsRepairRegistryPlace(*root, *path);
}

// One parsed journal line. Fields are reused per kind as their comments say, and order holds
// either the catalogue entry ids of an Order record or the permissions and max uses of a Share
// record.
struct CRecord
{
    std::string kind;
    HKEY root = NULL;
    std::string path;     // key path, file path, service name
    std::string name;     // value name, quarantine copy, the note's text
    std::string data;     // value bytes
    DWORD number = 0;     // value type, attributes, start type
    bool running = false;
    FILETIME times[3];    // created, accessed, written
    std::vector<DWORD> order;
    int line = 0;         // its line in the journal
};

// One change with its records in journal order. A voided change is kept but never undone.
struct CChange
{
    std::string kind;
    bool voided = false;
    std::vector<CRecord> records;
};

// Everything ReadJournal accepted from one journal.
struct CJournalText
{
    std::string base;   // the journal's name without ".txt": its quarantine copies start with it
    std::vector<CChange> changes;
};

// A name this journal's copies can have; whether the copy is there is asked once the journal has
// been read whole, of the changes that were made (a voided delete never moved its file).
BOOL IsQuarantineName(const CJournalText& journal, const std::string& name)
{
    // Example: base "Repairs-A" accepts "Repairs-A-3.bin" but not "Repairs-AB-3.bin", because the
    // dash is part of the compare; a name IsBareFileName refuses fails as well.
    return IsBareFileName(name) && name.compare(0, journal.base.size() + 1, journal.base + "-") == 0;
}

BOOL IsQuarantineCopyThere(const std::string& name)
{
    std::string path = QuarantineFolder() + "\\" + name;
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Only a file counts; a folder by that name does not.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL IsHostsFile(const std::string& path)
{
    char hosts[MAX_PATH];
    // Compared without regard to case with the path GetHostsFilePath gives; FALSE when that path
    // cannot be had.
    return GetHostsFilePath(hosts, sizeof(hosts)) && lstrcmpiA(hosts, path.c_str()) == 0;
}

// Reads the seven fields FileRecord writes. The saved path must expand through ExpandLocalPath
// into record->path, and the copy name must belong to this journal.
BOOL ReadFileRecord(const CJournalText& journal, const std::vector<CField>& fields, CRecord* record)
{
    if (fields.size() != 7 || !fields[1].quoted || !fields[2].quoted)
        return FALSE;
    record->name = fields[2].text;
    return ExpandLocalPath(fields[1].text, &record->path) && IsQuarantineName(journal, record->name) &&
           ParseDword(fields[3].text, 16, &record->number) && ParseTime(fields[4].text, &record->times[0]) &&
           ParseTime(fields[5].text, &record->times[1]) && ParseTime(fields[6].text, &record->times[2]);
}

// Checks one record line by its kind and field count and fills record. Any mismatch, or a kind not
// listed here, gives FALSE, and that fails the whole journal.
BOOL ReadRecord(const CJournalText& journal, const std::vector<CField>& fields, CRecord* record)
{
    const std::string& kind = fields[0].text;
    record->kind = kind;
    size_t count = fields.size();
    // Value: a quoted key, a quoted name, a decimal type and unquoted hex data.
    if (kind == "Value" && count == 5)
        return ParseKeyField(fields[1], &record->root, &record->path) && fields[2].quoted &&
               (record->name = fields[2].text, true) && ParseDword(fields[3].text, 10, &record->number) &&
               !fields[4].quoted && ParseHexBytes(fields[4].text, &record->data);
    // NoValue: the value did not exist before the change, so undo deletes it.
    if (kind == "NoValue" && count == 3)
        return ParseKeyField(fields[1], &record->root, &record->path) && fields[2].quoted &&
               (record->name = fields[2].text, true);
    // Key records that a key existed before the change; NoKey records one the change created.
    if ((kind == "Key" || kind == "NoKey") && count == 2)
        return ParseKeyField(fields[1], &record->root, &record->path);
    if (kind == "File")
        return ReadFileRecord(journal, fields, record);
    // The only file a repair rewrites is the hosts file: a journal puts no content elsewhere.
    if (kind == "Content")
        return ReadFileRecord(journal, fields, record) && IsHostsFile(record->path);
    if (kind == "NoContent" && count == 2)
        return fields[1].quoted && (record->path = fields[1].text, IsHostsFile(record->path));
    // Attributes: a quoted path that expands to a local one, and the attributes as hex.
    if (kind == "Attributes" && count == 3)
        return fields[1].quoted && ExpandLocalPath(fields[1].text, &record->path) &&
               ParseDword(fields[2].text, 16, &record->number);
    // Service: a quoted name, a decimal start type no higher than SERVICE_DISABLED, and the word
    // "running" or "stopped"; any other word fails.
    if (kind == "Service" && count == 4)
    {
        record->path = fields[1].text;
        record->running = fields[3].text == "running";
        return fields[1].quoted && IsServiceKeyName(record->path) && ParseDword(fields[2].text, 10, &record->number) &&
               record->number <= SERVICE_DISABLED && (record->running || fields[3].text == "stopped");
    }
    // Order: one or more catalogue entry ids in decimal, one per field.
    if (kind == "Order" && count >= 2)
    {
        for (size_t i = 1; i < count; ++i)
        {
            DWORD id = 0;
            if (!ParseDword(fields[i].text, 10, &id))
                return FALSE;
            record->order.push_back(id);
        }
        return TRUE;
    }
    // A share undo can make again: a folder's, or the IPC share; its name one word of the
    // share's own, its path a full local one.
    if (kind == "Share" && count == 7)
    {
        record->name = fields[1].text;
        record->data = fields[5].text;
        record->path = fields[6].text;
        DWORD permissions = 0;
        DWORD maxUses = 0;
        if (!fields[1].quoted || !fields[5].quoted || !fields[6].quoted || !IsServiceKeyName(record->name) ||
            !ParseDword(fields[2].text, 10, &record->number) || !ParseDword(fields[3].text, 10, &permissions) ||
            !ParseDword(fields[4].text, 10, &maxUses))
            return FALSE;
        record->order.push_back(permissions);
        record->order.push_back(maxUses);
        // The low byte is the base share type; the bits above it are flags.
        DWORD base = record->number & 0xFF;
        return (base == STYPE_DISKTREE && ExpandLocalPath(fields[6].text, &record->path)) ||
               (base == STYPE_IPC && record->path.empty());
    }
    // A provider undo installs again: its id, its library and its catalogue entries.
    if (kind == "Provider" && count == 4)
    {
        record->name = fields[1].text;
        record->path = fields[2].text;
        // The GUID text is converted to wide text and parsed; text that CLSIDFromString does not
        // take fails.
        WCHAR wideId[64] = {0};
        MultiByteToWideChar(CP_ACP, 0, record->name.c_str(), -1, wideId, 64);
        GUID id;
        // The catalogue keeps a library path with its environment strings; it must lead to a
        // local file all the same.
        std::string library;
        // The data must be whole WSAPROTOCOL_INFOW entries: its size is a nonzero multiple of the
        // struct size.
        return !fields[1].quoted && CLSIDFromString(wideId, &id) == NOERROR && fields[2].quoted &&
               ExpandLocalPath(record->path, &library) && ParseHexBytes(fields[3].text, &record->data) &&
               !record->data.empty() &&
               record->data.size() % sizeof(WSAPROTOCOL_INFOW) == 0;
    }
    // Short forms that undo can only report: an ended process, a share or provider whose details
    // could not be read, and a normal-list entry. Their other fields are joined with single blanks
    // into name. CannotUndo tells these Share and Provider records from full ones by their empty
    // order and data.
    if (kind == "Process" || kind == "Share" || kind == "Provider" || kind == "Normal")
    {
        for (size_t i = 1; i < count; ++i)
            record->name += (i > 1 ? " " : "") + fields[i].text;
        return count >= 2;
    }
    return FALSE;
}

// The records an unsealed journal may still undo: registry values and keys, inside the places.
bool IsRegistryRecord(const std::string& kind)
{
    return kind == "Value" || kind == "NoValue" || kind == "Key" || kind == "NoKey";
}

bool IsSealLine(const std::string& line)
{
    // Only the form is tested here: "Seal " followed by exactly JOURNAL_SEAL_DIGITS hex digits.
    // Whether the digits are right is for CSealCheck.
    if (line.size() != sizeof(kSealWord) - 1 + JOURNAL_SEAL_DIGITS || line.compare(0, sizeof(kSealWord) - 1, kSealWord) != 0)
        return false;
    for (size_t i = sizeof(kSealWord) - 1; i < line.size(); ++i)
        if (HexDigit(line[i]) < 0)
            return false;
    return true;
}

// Checks the seal of a sealed journal line by line: each seal line must be the MAC of every byte
// before it, and the journal must end with one.
class CSealCheck
{
public:
    // Starts a MAC from the installation secret in the same way as MakeJournalHead, and wipes the
    // copy of the secret afterwards.
    BOOL Start()
    {
        std::string secret;
        BOOL started = LoadJournalSecret(&secret) && m_mac.Start(secret);
        SecureZeroMemory(&secret[0], secret.size());
        return started;
    }
    // Whether the seal line holds the MAC of the bytes before it.
    BOOL Matches(const std::string& line) const
    {
        std::string expected;
        // SameSeal compares the expected digits with those after "Seal ".
        return m_mac.Current(&expected) && SameSeal(expected, line.substr(sizeof(kSealWord) - 1));
    }
    BOOL Add(const char* bytes, size_t size) { return m_mac.Add(bytes, size); }

private:
    CJournalMac m_mac;
};

// Reads and checks the whole journal; FALSE with *badLine on the first line that is wrong.
BOOL ReadJournal(const char* path, BOOL unsealedConfirmed, CJournalText* journal, int* badLine)
{
    *badLine = 1;
    std::string bytes;
    DWORD error = 0;
    // Opened shared, so a journal that is still being written can be read. A file that is missing
    // or empty fails with badLine 1.
    if (!ReadWholeFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE, kJournalMaxBytes, &bytes, &error) || bytes.empty())
        return FALSE;
    const char* name = strrchr(path, '\\');
    // base is the file name without its folder and without ".txt" in any case: "...\Repairs-A.TXT"
    // gives "Repairs-A".
    journal->base = name ? name + 1 : path;
    if (journal->base.size() > 4 && lstrcmpiA(journal->base.c_str() + journal->base.size() - 4, ".txt") == 0)
        journal->base.erase(journal->base.size() - 4);
    size_t start = 0;
    bool sealed = false;
    CSealCheck seal;
    int lastLine = 0;
    int lastSeal = 0;
    for (int number = 1; start < bytes.size(); ++number)
    {
        *badLine = number;
        lastLine = number;
        // Every line must end in "\r\n" and must not be empty. A last line with no line end counts
        // as a journal cut short.
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos || end == start || bytes[end - 1] != '\r')
            return FALSE;   // a line cut short, or not one of ours
        std::string line = bytes.substr(start, end - 1 - start);
        const char* raw = bytes.data() + start;
        // raw includes the line end, because the MAC took the bytes as they were written.
        size_t rawSize = end + 1 - start;
        start = end + 1;
        if (number == 1)
        {
            // The first line decides the format. The sealed head starts the check with the head's
            // own bytes; the unsealed head needs unsealedConfirmed.
            sealed = line == kFirstLine;
            if (sealed && (!seal.Start() || !seal.Add(raw, rawSize)))
                return FALSE;
            if (!sealed && (line != kUnsealedFirstLine || !unsealedConfirmed))
                return FALSE;
            continue;
        }
        if (sealed && IsSealLine(line))
        {
            // The seal is checked before its own bytes go into the MAC, in the same order as
            // AppendSeal.
            if (!seal.Matches(line))
                return FALSE;
            lastSeal = number;
        }
        if (sealed && !seal.Add(raw, rawSize))
            return FALSE;
        // A seal line carries no record.
        if (lastSeal == number)
            continue;
        std::vector<CField> fields;
        if (!SplitFields(line, &fields) || fields.empty() || fields[0].quoted)
            return FALSE;
        // A Change line starts a new change of the given kind; a record that comes before the
        // first Change fails.
        if (fields[0].text == "Change" && fields.size() == 2)
        {
            CChange change;
            change.kind = fields[1].text;
            journal->changes.push_back(change);
            continue;
        }
        if (journal->changes.empty())
            return FALSE;
        // A Void marks the newest change. Any record after it in that change fails the journal.
        if (fields[0].text == "Void" && fields.size() == 1)
        {
            journal->changes.back().voided = true;
            continue;
        }
        CRecord record;
        record.line = number;
        if (journal->changes.back().voided || !ReadRecord(*journal, fields, &record))
            return FALSE;
        // An unsealed journal may hold only Value, NoValue, Key and NoKey records.
        if (!sealed && !IsRegistryRecord(record.kind))
            return FALSE;
        journal->changes.back().records.push_back(record);
    }
    // What follows the last seal was never sealed: a journal cut short, or lines added to it.
    if (sealed && lastSeal != lastLine)
    {
        *badLine = lastSeal + 1 > lastLine ? lastLine : lastSeal + 1;
        return FALSE;
    }
    // Checked only after the whole file has been read, and only for changes that stand. badLine
    // points at the record whose copy is missing.
    for (const CChange& change : journal->changes)
    {
        for (const CRecord& record : change.records)
        {
            bool copied = record.kind == "File" || record.kind == "Content";
            if (!change.voided && copied && !IsQuarantineCopyThere(record.name))
            {
                *badLine = record.line;
                return FALSE;
            }
        }
    }
    *badLine = 0;
    return TRUE;
}

// ---- Undoing ---------------------------------------------------------------------------------

DWORD PutBackValue(const CRecord& record)
{
    CRegKey key;
    // Create, not Open, so that a key deleted since the change is made again before its value is
    // written back.
    LONG status = key.Create(record.root, record.path.c_str(), KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    const BYTE* data = reinterpret_cast<const BYTE*>(record.data.data());
    return static_cast<DWORD>(RegSetValueExA(key, record.name.c_str(), 0, record.number, data,
                                             static_cast<DWORD>(record.data.size())));
}

DWORD RemoveWrittenValue(const CRecord& record)
{
    CRegKey key;
    LONG status = key.Open(record.root, record.path.c_str(), KEY_ALL_ACCESS);
    if (status == ERROR_SUCCESS)
        status = key.DeleteValue(record.name.c_str());
    // A value that is already gone counts as undone, and so does a missing key when Open reports
    // ERROR_FILE_NOT_FOUND.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

DWORD PutBackKey(const CRecord& record)
{
    CRegKey key;
    // Creating a key that exists succeeds, so a Key record whose key is still there does nothing.
    return static_cast<DWORD>(key.Create(record.root, record.path.c_str(), KEY_ALL_ACCESS));
}

// Only a key that is empty again goes: RegDeleteKey refuses one with subkeys, and values left in
// it are somebody else's.
DWORD RemoveCreatedKey(const CRecord& record)
{
    {
        CRegKey key;
        LONG status = key.Open(record.root, record.path.c_str(), KEY_READ);
        if (status == ERROR_FILE_NOT_FOUND)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        DWORD subkeys = 0;
        DWORD values = 0;
        status = RegQueryInfoKeyA(key, NULL, NULL, NULL, &subkeys, NULL, NULL, &values, NULL, NULL, NULL, NULL);
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        if (subkeys > 0 || values > 0)
            return ERROR_DIR_NOT_EMPTY;
    }
    // The key was closed at the end of the block above, before this delete.
    return static_cast<DWORD>(RegDeleteKeyA(record.root, record.path.c_str()));
}

DWORD PutBackFile(const CRecord& record, BOOL overwrite)
{
    std::string copy = QuarantineFolder() + "\\" + record.name;
    // A Content record replaces the current hosts file. Its attributes are cleared first, so a
    // read-only file does not block the copy.
    if (overwrite)
    {
        DWORD present = GetFileAttributesA(record.path.c_str());
        if (present != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesA(record.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // A deleted file comes back only where nothing has taken its place since.
    if (!CopyFileA(copy.c_str(), record.path.c_str(), !overwrite))
        return GetLastError();
    // The copy stays in quarantine. The original times are set on the restored file, then the
    // attributes, and zero attributes are written as FILE_ATTRIBUTE_NORMAL.
    CHandle file(CreateFileA(record.path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid() || !SetFileTime(file, &record.times[0], &record.times[1], &record.times[2]))
        return GetLastError();
    file.Close();
    if (!SetFileAttributesA(record.path.c_str(), record.number ? record.number : FILE_ATTRIBUTE_NORMAL))
        return GetLastError();
    return ERROR_SUCCESS;
}

// Undoes a NoContent record by deleting the hosts file the change created; a file already missing
// counts as success.
DWORD RemoveCreatedFile(const CRecord& record)
{
    if (DeleteFileA(record.path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    return GetLastError();
}

DWORD PutBackAttributes(const CRecord& record)
{
    return SetFileAttributesA(record.path.c_str(), record.number) ? ERROR_SUCCESS : GetLastError();
}

DWORD PutBackService(const CRecord& record)
{
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    if (!manager.IsValid())
        return GetLastError();
    CServiceHandle service(OpenServiceA(manager, record.path.c_str(), SERVICE_ALL_ACCESS));
    if (!service.IsValid())
        return GetLastError();
    // Only the start type is put back; every other setting is passed as left unchanged.
    if (!ChangeServiceConfigA(service, SERVICE_NO_CHANGE, record.number, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL,
                              NULL, NULL, NULL))
        return GetLastError();
    // A service that ran while disabled (a stop after its start type changed) is started by the
    // undo of the earlier change, which puts back the start type it ran with.
    if (record.running && record.number != SERVICE_DISABLED && !StartServiceA(service, 0, NULL) &&
        GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        return GetLastError();
    return ERROR_SUCCESS;
}

DWORD PutBackOrder(const CRecord& record)
{
    CatalogueCalls& calls = CatalogueApi();
    if (!calls.writeProviderOrder)
        return ERROR_PROC_NOT_FOUND;
    // Copied because the call takes an array that is not const.
    std::vector<DWORD> order = record.order;
    int status = calls.writeProviderOrder(order.data(), static_cast<DWORD>(order.size()));
    // A nonzero status is returned as the error code.
    return status == 0 ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

std::string Describe(const CRecord& record)
{
    // The subject of a report line. A value with an empty name is shown as "(default)".
    if (record.root)
        return record.kind == "Key" || record.kind == "NoKey"
                   ? "key " + KeyText(record.root, record.path)
                   : "value " + KeyText(record.root, record.path) + "\\" +
                         (record.name.empty() ? std::string("(default)") : record.name);
    if (record.kind == "Service")
        return "service " + record.path;
    if (record.kind == "Order")
        return "the order of the Winsock provider catalogue";
    if (record.kind == "Share")
        return "share " + record.name;
    if (record.kind == "Provider")
        return "Winsock provider " + record.name;
    return "file " + record.path;
}

// Converts with the system ANSI code page. The string keeps the terminating NUL inside it, so
// &wide[0] is a terminated buffer; a failed conversion gives a single NUL.
std::wstring Wide(const std::string& text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, NULL, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    return wide;
}

std::string Narrow(const wchar_t* text)
{
    if (!text)
        return std::string();
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    std::string narrow(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], length, NULL, NULL);
    // c_str() drops the terminating NUL that length counted, so the string ends where the text
    // does.
    return narrow.c_str();
}

// Makes a share again from a full Share record at level 2. order[0] holds the permissions and
// order[1] the max uses, as ReadRecord stored them, and an IPC share gets no path.
DWORD PutBackShare(const CRecord& record)
{
    ShareCalls& calls = ShareApi();
    if (!calls.add)
        return ERROR_PROC_NOT_FOUND;
    std::wstring name = Wide(record.name);
    std::wstring remark = Wide(record.data);
    std::wstring path = Wide(record.path);
    SHARE_INFO_2 info;
    memset(&info, 0, sizeof(info));
    info.shi2_netname = &name[0];
    info.shi2_type = record.number;
    info.shi2_remark = &remark[0];
    info.shi2_permissions = record.order[0];
    info.shi2_max_uses = record.order[1];
    info.shi2_path = record.path.empty() ? NULL : &path[0];
    DWORD parameter = 0;
    // The call's status is returned as it is; UndoChange treats anything but ERROR_SUCCESS as an
    // error code.
    return calls.add(NULL, 2, reinterpret_cast<LPBYTE>(&info), &parameter);
}

// Installs a provider again under its old id and library, from the saved catalogue entries copied
// byte for byte back into WSAPROTOCOL_INFOW structures.
DWORD PutBackProvider(const CRecord& record)
{
    CatalogueCalls& calls = CatalogueApi();
    if (!calls.installProvider)
        return ERROR_PROC_NOT_FOUND;
    WCHAR wideId[64] = {0};
    MultiByteToWideChar(CP_ACP, 0, record.name.c_str(), -1, wideId, 64);
    GUID id;
    if (CLSIDFromString(wideId, &id) != NOERROR)
        return ERROR_INVALID_DATA;
    std::wstring path = Wide(record.path);
    std::vector<WSAPROTOCOL_INFOW> entries(record.data.size() / sizeof(WSAPROTOCOL_INFOW));
    memcpy(entries.data(), record.data.data(), record.data.size());
    int error = 0;
    if (calls.installProvider(&id, path.c_str(), entries.data(), static_cast<DWORD>(entries.size()), &error) != 0)
        return static_cast<DWORD>(error ? error : WSAEINVAL);
    return ERROR_SUCCESS;
}

// Each record of a change that cannot be undone says why in the report.
const char* CannotUndo(const CRecord& record)
{
    // Each message is a format with one %s, which UndoChange fills with record.name.
    if (record.kind == "Process")
        return "ended process %s: a process cannot be brought back";
    if (record.kind == "Share" && record.order.empty())
        return "deleted share %s: the system did not tell its folder and remark before it went";
    if (record.kind == "Provider" && record.data.empty())
        return "removed Winsock provider %s: the catalogue did not tell its entries before it went";
    if (record.kind == "Normal")
        return "%s added to the normal list: the reference library keeps it";
    return NULL;
}

// Dispatches by kind. The short forms never get here, because UndoChange asks CannotUndo first; a
// kind not handled gives ERROR_NOT_SUPPORTED.
DWORD UndoRecord(const CRecord& record)
{
    const std::string& kind = record.kind;
    if (kind == "Value")
        return PutBackValue(record);
    if (kind == "NoValue")
        return RemoveWrittenValue(record);
    if (kind == "Key")
        return PutBackKey(record);
    if (kind == "NoKey")
        return RemoveCreatedKey(record);
    if (kind == "File")
        return PutBackFile(record, FALSE);
    if (kind == "Content")
        return PutBackFile(record, TRUE);
    if (kind == "NoContent")
        return RemoveCreatedFile(record);
    if (kind == "Attributes")
        return PutBackAttributes(record);
    if (kind == "Service")
        return PutBackService(record);
    if (kind == "Order")
        return PutBackOrder(record);
    if (kind == "Share")
        return PutBackShare(record);
    if (kind == "Provider")
        return PutBackProvider(record);
    return ERROR_NOT_SUPPORTED;
}

// Undoes the records in journal order. A failing record is reported and the rest still run. The
// change counts as undone only when every record worked; otherwise it counts once as failed.
void UndoChange(const CChange& change, JournalUndoReport* report)
{
    bool failed = false;
    for (const CRecord& record : change.records)
    {
        const char* cannot = CannotUndo(record);
        if (cannot)
        {
            char text[1024];
            // The name is passed as an argument, not as the format, so a '%' in it prints as it
            // is.
            snprintf(text, sizeof(text), cannot, record.name.c_str());
            report->failures.push_back(text);
            failed = true;
            continue;
        }
        DWORD error = UndoRecord(record);
        if (error == ERROR_SUCCESS)
            continue;
        char reason[512];
        RepairErrorText(error, reason, sizeof(reason));
        report->failures.push_back(Describe(record) + ": " + reason);
        failed = true;
    }
    if (failed)
        ++report->failed;
    else
        ++report->undone;
}
}

// Puts text in quotation marks and writes control bytes, DEL, '"' and '%' as %XX in upper-case
// hex. Blanks stay as they are, since SplitFields reads a quoted field up to its closing quote.
// Example: a"b%c gives "a%22b%25c", and a line break can never split a record.
std::string JournalQuote(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '%')
        {
            char escaped[4];
            snprintf(escaped, sizeof(escaped), "%%%02X", byte);
            quoted += escaped;
        }
        else
            quoted += c;
    }
    return quoted + "\"";
}

// Stages the head of a new change. It reaches the file only with the change's first record, in the
// same write, and a second call before any record replaces it.
BOOL JournalBegin(const char* kind)
{
    CJournalWriter& writer = Writer();
    if (!writer.enabled)
        return TRUE;
    if (!OpenJournal())
        return FALSE;
    writer.pending.assign("Change ");
    writer.pending += kind;
    writer.pending += "\r\n";
    return TRUE;
}

void JournalVoid()
{
    // A change whose head was never written needs no void either.
    CJournalWriter& writer = Writer();
    if (!writer.pending.empty())
    {
        writer.pending.clear();
        return;
    }
    // A head already written is cancelled by a Void line, which lowers the change count. When that
    // write fails, the change stays in the journal.
    if (!WriteLine("Void"))
        SV_TRACE("journal: a failed change stays in %s", Writer().path.c_str());
}

// Records a value as it is before a change: its type and bytes in a Value record, or a NoValue
// record when it does not exist. When opened is given it is used instead of opening root\path, and
// a NULL name means the key's default value.
BOOL JournalRegValue(HKEY opened, HKEY root, const char* path, const char* name)
{
    if (!Writer().enabled)
        return TRUE;
    CJournalWriter& writer = Writer();
    if (writer.quotedRoot != root || writer.quotedPath != path)
    {
        writer.quotedKey = JournalQuote(KeyText(root, path));
        writer.quotedRoot = root;
        writer.quotedPath = path;
    }
    CRegKey ownKey;
    // A missing key gives ERROR_FILE_NOT_FOUND, so the value is recorded as absent.
    LONG status = opened ? ERROR_SUCCESS : ownKey.Open(root, path, KEY_QUERY_VALUE);
    HKEY key = opened ? opened : static_cast<HKEY>(ownKey);
    DWORD type = 0;
    // Most values fit the first buffer: one call to the registry, not two.
    BYTE small[1024];
    std::vector<BYTE> large;
    BYTE* data = small;
    DWORD size = sizeof(small);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(key, name, NULL, &type, data, &size);
    // The first call reported the size it needs; the second buffer has one byte more.
    if (status == ERROR_MORE_DATA)
    {
        large.resize(size + 1);
        data = large.data();
        status = RegQueryValueExA(key, name, NULL, &type, data, &size);
    }
    // Any other error returns FALSE without writing a record.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return FALSE;
    std::string record;
    // Room for the key, the name and the hex data, at two characters per byte.
    record.reserve(writer.quotedKey.size() + 64 + static_cast<size_t>(size) * 2);
    record += status == ERROR_SUCCESS ? "Value " : "NoValue ";
    record += writer.quotedKey;
    record += ' ';
    record += JournalQuote(name ? name : "");
    if (status == ERROR_SUCCESS)
    {
        char typeText[16];
        snprintf(typeText, sizeof(typeText), " %lu ", static_cast<unsigned long>(type));
        record += typeText;
        // Example: type 1 with the bytes 61 62 00 gives the record: Value "<key>" "Run" 1 616200.
        AppendHexBytes(&record, data, size);
    }
    return WriteLine(record);
}

// Records a key tree before it is deleted; a missing key records nothing. Other failures to open
// are left to WriteTreeRecords, which opens the key again and returns FALSE.
BOOL JournalRegTree(HKEY root, const char* path)
{
    if (!Writer().enabled)
        return TRUE;
    CRegKey key;
    LONG status = key.Open(root, path, KEY_READ);
    if (status == ERROR_FILE_NOT_FOUND)
        return TRUE;
    key.Close();
    return WriteTreeRecords(root, path, KeyText(root, path));
}

// Records, deepest first, each key of path that does not exist yet, and stops at the first one
// that does. Example: for A\B\C with only A present, it writes NoKey for A\B\C and then A\B. Undo
// runs them in that order, deleting C before B, as RegDeleteKeyA needs.
BOOL JournalMissingKeys(HKEY root, const char* path)
{
    if (!Writer().enabled)
        return TRUE;
    std::string missing = path;
    while (!missing.empty())
    {
        CRegKey key;
        if (key.Open(root, missing.c_str(), KEY_READ) == ERROR_SUCCESS)
            return TRUE;
        if (!WriteLine("NoKey " + JournalQuote(KeyText(root, missing))))
            return FALSE;
        size_t slash = missing.rfind('\\');
        missing = slash == std::string::npos ? std::string() : missing.substr(0, slash);
    }
    return TRUE;
}

// Records the file first and only then moves it into quarantine, so a moved file always has its
// journal line.
BOOL JournalMoveToQuarantine(const char* path, DWORD* error)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    std::string name;
    std::string copy;
    // A step that failed without a system error code reports ERROR_WRITE_FAULT.
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info) || !NextQuarantineCopy(&name, &copy) ||
        !WriteLine(FileRecord("File", path, name, info)))
    {
        *error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        return FALSE;
    }
    // MOVEFILE_COPY_ALLOWED lets the move cross volumes by copying and deleting.
    if (!MoveFileExA(path, copy.c_str(), MOVEFILE_COPY_ALLOWED))
    {
        *error = GetLastError();
        return FALSE;
    }
    // The copy is data now, not a program to be hidden or protected.
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    return TRUE;
}

// Saves a file before it is rewritten: a copy in quarantine and a Content record, or a NoContent
// record when the file does not exist. The copy is made before the record is written, and it is
// deleted again when the record fails.
BOOL JournalSaveContent(const char* path, DWORD* error)
{
    if (!Writer().enabled)
        return TRUE;
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info))
    {
        DWORD missing = GetLastError();
        if (missing == ERROR_FILE_NOT_FOUND && WriteLine("NoContent " + JournalQuote(path)))
            return TRUE;
        *error = missing;
        return FALSE;
    }
    std::string name;
    std::string copy;
    if (!NextQuarantineCopy(&name, &copy) || !CopyFileA(path, copy.c_str(), TRUE))
    {
        *error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        return FALSE;
    }
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!WriteLine(FileRecord("Content", path, name, info)))
    {
        *error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        DeleteFileA(copy.c_str());
        return FALSE;
    }
    return TRUE;
}

// Records the attributes as hex before a change alters them.
BOOL JournalFileAttributes(const char* path)
{
    if (!Writer().enabled)
        return TRUE;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TRUE;   // nothing to change: the change fails by itself
    return WriteLine("Attributes " + JournalQuote(path) + " " + Hex32(attributes));
}

// Records a service's start type and whether it runs. A service that cannot be opened records
// nothing and returns TRUE.
BOOL JournalService(const char* name)
{
    if (!Writer().enabled)
        return TRUE;
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    CServiceHandle service(manager.IsValid() ? OpenServiceA(manager, name, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS)
                                             : NULL);
    if (!service.IsValid())
        return TRUE;   // the change cannot open it either
    DWORD needed = 0;
    // This first call only reports the buffer size needed.
    QueryServiceConfigA(service, NULL, 0, &needed);
    std::vector<BYTE> buffer(needed + sizeof(QUERY_SERVICE_CONFIGA));
    QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    SERVICE_STATUS status;
    if (!QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed) ||
        !QueryServiceStatus(service, &status))
        return FALSE;
    // Any state other than stopped or stop pending counts as running, so undo starts the service
    // again.
    bool running = status.dwCurrentState != SERVICE_STOPPED && status.dwCurrentState != SERVICE_STOP_PENDING;
    return WriteLine("Service " + JournalQuote(name) + " " + Number(config->dwStartType) + " " +
                     (running ? "running" : "stopped"));
}

// Records the catalogue entry ids in their current order, for PutBackOrder to write back.
BOOL JournalProviderOrder()
{
    if (!Writer().enabled)
        return TRUE;
    std::vector<WSAPROTOCOL_INFOW> entries;
    if (!ReadCatalogue(&entries))
        return FALSE;
    std::string line = "Order";
    for (const WSAPROTOCOL_INFOW& entry : entries)
        line += " " + Number(entry.dwCatalogEntryId);
    return WriteLine(line);
}

// Records a share before it is deleted. When its details cannot be read, or it is neither a folder
// share on a full local path nor the IPC share, only the name is written, and undo reports it as
// not restorable.
BOOL JournalShare(const char* name)
{
    if (!Writer().enabled)
        return TRUE;
    ShareCalls& calls = ShareApi();
    std::wstring wideName = Wide(name);
    LPBYTE buffer = NULL;
    if (!calls.getInfo || calls.getInfo(NULL, &wideName[0], 2, &buffer) != 0 || !buffer)
        return WriteLine("Share " + JournalQuote(name));
    const SHARE_INFO_2* info = reinterpret_cast<const SHARE_INFO_2*>(buffer);
    std::string path = Narrow(info->shi2_path);
    DWORD base = info->shi2_type & 0xFF;
    // Only a folder's share or the IPC share is made again; a printer or device share is named.
    bool restorable = (base == STYPE_DISKTREE && IsFullLocalPath(path)) || (base == STYPE_IPC && path.empty());
    std::string record = "Share " + JournalQuote(name);
    if (restorable)
        record += " " + Number(info->shi2_type) + " " + Number(info->shi2_permissions) + " " +
                  Number(info->shi2_max_uses) + " " + JournalQuote(Narrow(info->shi2_remark)) + " " +
                  JournalQuote(path);
    // The buffer is freed only after Narrow has copied its strings.
    if (calls.freeBuffer)
        calls.freeBuffer(buffer);
    return WriteLine(record);
}

// Records a provider before it is removed: its GUID text, its library path and its raw catalogue
// entries as hex. When the catalogue or the path cannot be read, or the provider has no entries,
// only the GUID is written and undo reports it.
BOOL JournalProvider(const GUID& providerId)
{
    if (!Writer().enabled)
        return TRUE;
    WCHAR wideId[64] = {0};
    char textId[64] = {0};
    StringFromGUID2(providerId, wideId, 64);
    WideCharToMultiByte(CP_ACP, 0, wideId, -1, textId, sizeof(textId), NULL, NULL);
    std::string line = std::string("Provider ") + textId;
    CatalogueCalls& calls = CatalogueApi();
    std::vector<WSAPROTOCOL_INFOW> entries;
    if (ReadCatalogue(&entries))
    {
        std::vector<WSAPROTOCOL_INFOW> own;
        for (const WSAPROTOCOL_INFOW& entry : entries)
            if (memcmp(&entry.ProviderId, &providerId, sizeof(GUID)) == 0)
                own.push_back(entry);
        WCHAR path[MAX_PATH] = {0};
        int length = MAX_PATH;
        int error = 0;
        GUID id = providerId;
        if (!own.empty() && calls.getProviderPath && calls.getProviderPath(&id, path, &length, &error) == 0)
        {
            line += " " + JournalQuote(Narrow(path)) + " ";
            AppendHexBytes(&line, reinterpret_cast<const BYTE*>(own.data()),
                           static_cast<DWORD>(own.size() * sizeof(WSAPROTOCOL_INFOW)));
        }
    }
    return WriteLine(line);
}

// Writes the line as given. ReadJournal accepts it only in a form ReadRecord knows, such as
// "Process ..." or "Normal ...".
BOOL JournalNote(const std::string& line)
{
    return WriteLine(line);
}

void SetJournalEnabled(BOOL enabled)
{
    Writer().enabled = enabled;
}

BOOL IsJournalEnabled()
{
    return Writer().enabled;
}

// Opens the journal now, so a caller can learn before any change whether one can be made.
BOOL JournalReady()
{
    return OpenJournal();
}

// Changes written minus Voids since the current file was opened; OpenJournal resets the count.
int JournalChangeCount()
{
    return Writer().changes;
}

// The same test as the destructor, so an empty journal can be dropped while the process still
// runs.
void DiscardJournalIfEmpty()
{
    CJournalWriter& writer = Writer();
    if (!writer.file.IsValid() || writer.changes > 0 || writer.copies > 0)
        return;
    std::string path = writer.path;
    CloseCurrentJournal();
    DeleteFileA(path.c_str());
}

const char* CurrentJournalPath()
{
    // The pointer stays valid until the path changes; the text is empty when no journal is open.
    return Writer().path.c_str();
}

// Ends the current journal, and the next change opens a new file. enabled, the listener and the
// change count stay as they are.
void CloseCurrentJournal()
{
    CJournalWriter& writer = Writer();
    writer.pending.clear();
    writer.quotedRoot = NULL;
    writer.file.Close();
    writer.mac.Reset();
    writer.broken = false;
    writer.path.clear();
    writer.base.clear();
    writer.copies = 0;
}

namespace
{
// Opens a journal for reading while its run may still be writing it.
HANDLE OpenJournalToRead(const char* path)
{
    // Opened shared with writers, so a journal still being written can be read.
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

static_assert(sizeof(kFirstLine) == sizeof(kUnsealedFirstLine), "both heads are read alike");

// Whether the open file begins with a journal's first line (*unsealed: the older format's); the
// file is left just after it.
BOOL ReadJournalHead(HANDLE file, bool* unsealed = NULL)
{
    // Reads the head's characters and the byte after them, which must be '\r'. Both heads are the
    // same length, so one read checks either, and the '\n' after them stays unread.
    char head[sizeof(kFirstLine) + 1] = {0};
    DWORD read = 0;
    if (!ReadFile(file, head, sizeof(head) - 1, &read, NULL) || read != sizeof(head) - 1 ||
        head[sizeof(kFirstLine) - 1] != '\r')
        return FALSE;
    bool old = memcmp(head, kUnsealedFirstLine, sizeof(kUnsealedFirstLine) - 1) == 0;
    if (unsealed)
        *unsealed = old;
    return old || memcmp(head, kFirstLine, sizeof(kFirstLine) - 1) == 0;
}
}

BOOL IsJournalFile(const char* path)
{
    CHandle file(OpenJournalToRead(path));
    // TRUE for a sealed or an unsealed head; the rest of the file is not checked.
    return file.IsValid() && ReadJournalHead(file);
}

BOOL IsUnsealedJournal(const char* path)
{
    CHandle file(OpenJournalToRead(path));
    bool unsealed = false;
    return file.IsValid() && ReadJournalHead(file, &unsealed) && unsealed;
}

// Finds whether any line starts like a journal line, even when the head is damaged. The file is
// read whole, up to the size limit.
BOOL HasJournalLines(const char* path)
{
    std::string bytes;
    DWORD error = 0;
    if (!ReadWholeFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE, kJournalMaxBytes, &bytes, &error))
        return FALSE;
    // A journal's lines, whatever became of its first: a change head, a record, a seal.
    static const char* const kJournalWords[] = {"Change ", "Seal ", "Value ", "NoValue ", "Key ", "NoKey ", "Void\r",
                                                "Sentrova-Journal"};
    size_t start = 0;
    while (start < bytes.size())
    {
        for (const char* word : kJournalWords)
            if (bytes.compare(start, strlen(word), word) == 0)
                return TRUE;
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return FALSE;
}

// Counts "Change " lines minus "Void" lines by the first seven bytes of each line. It reads in 64
// KiB blocks, so a line may span two reads, and seals are not checked.
BOOL ReadJournalSummary(const char* path, int* changes)
{
    *changes = 0;
    CHandle file(OpenJournalToRead(path));
    if (!file.IsValid() || !ReadJournalHead(file))
        return FALSE;
    DWORD read = 0;
    // Counted from the lines alone: the list shows every journal, a damaged one too.
    char buffer[64 * 1024];
    std::string start;
    while (ReadFile(file, buffer, sizeof(buffer), &read, NULL) && read > 0)
    {
        for (DWORD i = 0; i < read; ++i)
        {
            if (buffer[i] != '\n')
            {
                if (start.size() < 7)
                    start += buffer[i];
                continue;
            }
            if (start == "Change ")
                ++*changes;
            else if (start == "Void\r")
                --*changes;
            start.clear();
        }
    }
    return TRUE;
}

BOOL UndoJournalFile(const char* path, JournalUndoReport* report, BOOL unsealedConfirmed)
{
    CJournalText journal;
    // A journal that fails to read undoes nothing, and badLine tells where it failed.
    if (!ReadJournal(path, unsealedConfirmed, &journal, &report->badLine))
        return FALSE;
    // changes counts the changes that stand; voided ones are left out.
    for (const CChange& change : journal.changes)
        report->changes += change.voided ? 0 : 1;
    // Newest first: a later change is undone before the earlier one whose result it started from,
    // so each change's saved state goes back in the right order.
    for (size_t i = journal.changes.size(); i-- > 0;)
    {
        if (!journal.changes[i].voided)
            UndoChange(journal.changes[i], report);
    }
    return TRUE;
}

void SetJournalListener(JournalListener listener, void* context)
{
    // Replaces any earlier listener and context; a NULL listener stops the calls.
    Writer().listener = listener;
    Writer().listenerContext = context;
}
