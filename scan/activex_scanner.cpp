#include "scan/activex_scanner.h"

#include <string.h>

#include "app/globals.h"
#include "base/listed_text.h"
#include "base/handles.h"
#include "base/lineio.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/class_server.h"

const char kInternetSettingsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kActiveXCacheValue[] = "ActiveXCache";

namespace
{
enum
{
    PATH_SIZE = 260,
    CLASS_NAME_SIZE = 100,
    INF_LINE_SIZE = 1024,
    INF_LINE_LIMIT = INF_LINE_SIZE - 1,   // room for the line feed the reader stores
    LINE_SIZE = 1024,
    POOL_STEP = 64 * 1024
};

enum ControlFileKind
{
    CONTROL_NONE,
    CONTROL_INF,
    CONTROL_DLL,   // ".dll" or ".ocx"
    CONTROL_EXE
};

// How a finding is labelled in the log and the result file.
struct FindingStyle
{
    const char* pathLine;     // "Dll Path   :%s\r\n" or "Exe Path   :%s\r\n"
    const char* typeLine;     // carries the file name
    char sourceDigit;         // '0': named in an ".inf" file, '1': found through the server
};

const FindingStyle kInfStyle = {"Dll Path   :%s\r\n", "File Type  :INF - %s\r\n", '0'};
const FindingStyle kDllStyle = {"Dll Path   :%s\r\n", "File Type  :DLL and OCX -- %s\r\n", '1'};
const FindingStyle kExeStyle = {"Exe Path   :%s\r\n", "File Type  :EXE -- %s\r\n", '1'};

// Lower case as CharLowerBuffA gives it; plain ASCII, the usual server path, without the round
// trip through the wide-character tables.
void LowerInPlace(char* text)
{
    size_t length = 0;
    BOOL ascii = TRUE;
    for (; text[length]; ++length)
    {
        if (static_cast<unsigned char>(text[length]) >= 0x80)
            ascii = FALSE;
    }
    if (!ascii)
    {
        CharLowerBuffA(text, static_cast<DWORD>(length));
        return;
    }
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
    }
}

void LowerCopy(char* target, size_t size, const char* source)
{
    CopyText(target, size, source);
    LowerInPlace(target);
}

ControlFileKind KindOfFile(const char* fileName)
{
    char lower[PATH_SIZE];
    LowerCopy(lower, sizeof(lower), fileName);
    if (strstr(lower, ".inf"))
        return CONTROL_INF;
    if (strstr(lower, ".dll") || strstr(lower, ".ocx"))
        return CONTROL_DLL;
    if (strstr(lower, ".exe"))
        return CONTROL_EXE;
    return CONTROL_NONE;
}

// Logs and records one finding; returns 1 when the reference component judged it malicious.
int ReportFinding(HANDLE log, HANDLE results, const FindingStyle& style, const char* classId,
                  const char* serverPath, const char* fileName)
{
    int flag = 0;
    char description[REF_SHORT_TEXT_SIZE];
    memset(description, 0, sizeof(description));
    if (g_pReference)
        g_pReference->CheckActiveX(classId, description, &flag);
    description[sizeof(description) - 1] = '\0';
    int verdict = flag != 0 ? 1 : 0;

    char line[LINE_SIZE];
    CListedText listedClassId(classId);
    CListedText listedServer(serverPath);
    WriteLine(log, line, sizeof(line), "CLSID      :%s\r\n", listedClassId.Text());
    WriteLine(log, line, sizeof(line), style.pathLine, serverPath[0] ? listedServer.Text() : "Doesn't exist");
    WriteLine(log, line, sizeof(line), style.typeLine, fileName);
    WriteLine(log, line, sizeof(line), "Malicious  :%s -- %s\r\n\r\n", verdict ? "Yes" : "Unknown",
              verdict ? description : "(null)");
    WriteLine(results, line, sizeof(line), "%d%c=%s=%s=%s=%s\r\n", verdict, style.sourceDigit, listedClassId.Text(),
              listedServer.Text(), fileName, description);
    return verdict;
}

// Every line with both braces names a class: the text from its first "{", cut just after its
// first "}" (which may come before the "{"; the class id then runs to the end of the line).
int ScanInfFile(HANDLE log, HANDLE results, const char* fileName)
{
    CHandle file(CreateFileA(fileName, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
    {
        SV_TRACE("activex: %s not opened (error %lu)", fileName, GetLastError());
        return 0;
    }
    int flagged = 0;
    CLineReader reader(file);
    char line[INF_LINE_SIZE];
    for (;;)
    {
        memset(line, 0, sizeof(line));
        int length = 0;
        // An empty line does not end the file: classes after it are still listed.
        if (!reader.Next(line, INF_LINE_LIMIT, &length))
            break;
        char* open = strchr(line, '{');
        char* close = strchr(line, '}');
        if (!open || !close)
            continue;
        close[1] = '\0';
        char serverPath[CLASS_SERVER_SIZE];
        ReadClassServer(open, kInprocServerKey, serverPath, sizeof(serverPath));
        flagged += ReportFinding(log, results, kInfStyle, open, serverPath, fileName);
    }
    return flagged;
}

// A heap block that grows in steps as bytes are appended.
class CGrowingBlock
{
public:
    CGrowingBlock() : m_data(NULL), m_used(0), m_capacity(0) {}
    ~CGrowingBlock()
    {
        if (m_data)
            HeapFree(GetProcessHeap(), 0, m_data);
    }
    CGrowingBlock(const CGrowingBlock&) = delete;
    CGrowingBlock& operator=(const CGrowingBlock&) = delete;

    char* Data() const { return m_data; }
    size_t Used() const { return m_used; }

    BOOL Append(const void* bytes, size_t count)
    {
        if (!Reserve(count))
            return FALSE;
        memcpy(m_data + m_used, bytes, count);
        m_used += count;
        return TRUE;
    }
    void Truncate(size_t used) { m_used = used; }

private:
    BOOL Reserve(size_t more)
    {
        if (m_used + more <= m_capacity)
            return TRUE;
        size_t capacity = m_capacity + POOL_STEP;
        while (capacity < m_used + more)
            capacity += POOL_STEP;
        void* grown = m_data ? HeapReAlloc(GetProcessHeap(), 0, m_data, capacity)
                             : HeapAlloc(GetProcessHeap(), 0, capacity);
        if (!grown)
            return FALSE;
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
        return TRUE;
    }

    char* m_data;
    size_t m_used;
    size_t m_capacity;
};

// The registered classes with their server paths (in lower case) of one kind, in the order of
// HKEY_CLASSES_ROOT "CLSID". Classes are read only as far as the lookups so far needed, and each
// at most once per scan, so a folder of many controls costs one pass over the classes, not one
// pass per control. A lookup gives the same class as a fresh pass stopped at its first match.
//
// The search text is a backslash and a file name, so it can only match right after a backslash:
// the index keeps where each backslash of a server path is, and a lookup compares the name at
// those places only.
class CClassServerIndex
{
public:
    explicit CClassServerIndex(const char* serverKey)
        : m_serverKey(serverKey), m_opened(false), m_nextIndex(0), m_done(false)
    {
    }
    CClassServerIndex(const CClassServerIndex&) = delete;
    CClassServerIndex& operator=(const CClassServerIndex&) = delete;

    // The first class whose server path contains searchText (a backslash and a name); FALSE when
    // none does.
    BOOL FindFirst(const char* searchText, const char** classId, const char** serverPath)
    {
        const char* name = searchText + 1;
        size_t nameLength = strlen(name);
        size_t next = 0;
        for (;;)
        {
            const DWORD* afterSlash = reinterpret_cast<const DWORD*>(m_slashes.Data());
            size_t count = m_slashes.Used() / sizeof(DWORD);
            const char* pool = m_pool.Data();
            for (; next < count; ++next)
            {
                size_t at = afterSlash[next];
                // Records end in a zero, which no name holds: a match never runs on into the
                // next record.
                if (at + nameLength <= m_pool.Used() && memcmp(pool + at, name, nameLength) == 0)
                {
                    RecordAt(at, classId, serverPath);
                    return TRUE;
                }
            }
            if (!ReadMore())
                return FALSE;
        }
    }

private:
    // Records are "<class id>\0<server path>\0" one after the other; at lies in a server path.
    void RecordAt(size_t at, const char** classId, const char** serverPath) const
    {
        const char* pool = m_pool.Data();
        size_t server = at;
        while (pool[server - 1] != '\0')
            --server;
        size_t id = server - 1;
        while (id > 0 && pool[id - 1] != '\0')
            --id;
        *classId = pool + id;
        *serverPath = pool + server;
    }

    // Reads classes until one with a server of this kind is added; FALSE at the end of the list.
    BOOL ReadMore()
    {
        if (m_done)
            return FALSE;
        if (!m_opened)
        {
            m_opened = true;
            LONG opened = m_classes.Open(HKEY_CLASSES_ROOT, "CLSID");
            if (opened != ERROR_SUCCESS)
            {
                SV_TRACE("activex: HKCR\\CLSID not opened (error %ld)", opened);
                m_done = true;
            }
        }
        char classId[CLASS_NAME_SIZE];
        while (!m_done)
        {
            LONG result = m_classes.EnumKey(m_nextIndex++, classId, sizeof(classId));
            if (result == ERROR_MORE_DATA)
                continue;   // a name too long for the buffer is passed over, not the end
            if (result != ERROR_SUCCESS)
            {
                m_done = true;
                break;
            }
            if (AddClass(classId))
                return TRUE;
        }
        return FALSE;
    }

    BOOL AddClass(const char* classId)
    {
        // Joined by hand: this runs once for every registered class.
        char keyPath[PATH_SIZE];
        size_t idLength = strlen(classId);
        size_t keyLength = strlen(m_serverKey);
        if (idLength + 1 + keyLength >= sizeof(keyPath))
            return FALSE;
        memcpy(keyPath, classId, idLength);
        keyPath[idLength] = '\\';
        memcpy(keyPath + idLength + 1, m_serverKey, keyLength + 1);
        CRegKey server;
        if (server.Open(m_classes, keyPath) != ERROR_SUCCESS)
            return FALSE;
        // A path longer than the buffer is not cut: a cut path could match another file's name.
        char serverPath[CLASS_SERVER_SIZE];
        server.QueryText(NULL, serverPath, sizeof(serverPath));
        if (!serverPath[0])
            return FALSE;   // an empty path contains no file name
        LowerInPlace(serverPath);
        return Append(classId, serverPath);
    }

    BOOL Append(const char* classId, const char* serverPath)
    {
        size_t record = m_pool.Used();
        size_t server = record + strlen(classId) + 1;
        size_t slashes = m_slashes.Used();
        if (!m_pool.Append(classId, server - record) || !m_pool.Append(serverPath, strlen(serverPath) + 1))
        {
            m_pool.Truncate(record);
            return FALSE;
        }
        for (const char* slash = strchr(serverPath, '\\'); slash; slash = strchr(slash + 1, '\\'))
        {
            DWORD afterSlash = static_cast<DWORD>(server + (slash - serverPath) + 1);
            if (!m_slashes.Append(&afterSlash, sizeof(afterSlash)))
            {
                m_pool.Truncate(record);
                m_slashes.Truncate(slashes);
                return FALSE;
            }
        }
        return TRUE;
    }

    const char* m_serverKey;
    CRegKey m_classes;
    bool m_opened;
    DWORD m_nextIndex;
    bool m_done;
    CGrowingBlock m_pool;
    CGrowingBlock m_slashes;   // DWORD offsets into m_pool, in pool order
};

int ScanServerFile(HANDLE log, HANDLE results, const FindingStyle& style, CClassServerIndex* index,
                   const char* fileName)
{
    char searchText[PATH_SIZE + 1];
    searchText[0] = '\\';
    LowerCopy(searchText + 1, sizeof(searchText) - 1, fileName);
    const char* classId = NULL;
    const char* serverPath = NULL;
    if (!index->FindFirst(searchText, &classId, &serverPath))
        return 0;
    return ReportFinding(log, results, style, classId, serverPath, fileName);
}

// Walks the current directory (the download folder), no recursion.
int ScanDownloadFolder(HANDLE log, HANDLE results)
{
    CClassServerIndex inprocServers(kInprocServerKey);
    CClassServerIndex localServers(kLocalServerKey);
    int flagged = 0;
    WIN32_FIND_DATAA found;
    CFindHandle find;
    for (bool more = find.First("*.*", &found); more; more = find.Next(&found))
    {
        const char* name = found.cFileName;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        switch (KindOfFile(name))
        {
        case CONTROL_INF:
            flagged += ScanInfFile(log, results, name);
            break;
        case CONTROL_DLL:
            flagged += ScanServerFile(log, results, kDllStyle, &inprocServers, name);
            break;
        case CONTROL_EXE:
            flagged += ScanServerFile(log, results, kExeStyle, &localServers, name);
            break;
        case CONTROL_NONE:
            break;
        }
    }
    return flagged;
}
}

int ScanActiveX(HANDLE hLog)
{
    CHandle results(CreateReadableResultFile("activex.tmp"));
    if (!results.IsValid())
    {
        SV_TRACE("activex: activex.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All Installed ActiveX");

    char savedDirectory[PATH_SIZE] = {0};
    DWORD savedLength = GetCurrentDirectoryA(sizeof(savedDirectory), savedDirectory);
    char folder[PATH_SIZE + 1];   // a path of up to 260 bytes
    if (!ReadRegText(HKEY_LOCAL_MACHINE, kInternetSettingsKey, kActiveXCacheValue, folder, sizeof(folder)))
    {
        SV_TRACE("activex: no %s in HKLM\\%s", kActiveXCacheValue, kInternetSettingsKey);
        return 0;
    }
    // The folder's files are opened by name, so it becomes the current directory for the walk.
    // Without a way back (a directory too long to save) or without the folder, nothing is listed:
    // a walk of the wrong folder would report another folder's files.
    if (savedLength == 0 || savedLength >= sizeof(savedDirectory))
    {
        SV_TRACE("activex: current directory not saved (length %lu)", savedLength);
        return 0;
    }
    if (!SetCurrentDirectoryA(folder))
    {
        SV_TRACE("activex: %s not made current (error %lu)", folder, GetLastError());
        return 0;
    }
    int flagged = ScanDownloadFolder(hLog, results);
    SetCurrentDirectoryA(savedDirectory);
    return flagged;
}
