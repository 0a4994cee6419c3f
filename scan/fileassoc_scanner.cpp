/*
 * Walks every subkey of HKEY_CLASSES_ROOT, keeps those whose names end in "file", and reads each
 * kept class's Shell\open\command default value. The reference component, when present, judges
 * each command. Every type that has an open command goes to fa.tmp as verdict=type=command, while
 * only the ones judged malicious are logged. The log section closes with a notice when none was
 * judged malicious.
 */
#include "scan/fileassoc_scanner.h"

#include <string.h>

#include "app/globals.h"
#include "base/listed_text.h"
#include "base/handles.h"
#include "base/key_walk.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"

namespace
{
enum
{
    CLASS_NAME_SIZE = 100,
    COMMAND_KEY_SIZE = 260,
    COMMAND_LIMIT = 260,   // an open command of up to 260 bytes, whatever its type
    LINE_SIZE = 1024
};

const char kTypeSuffix[] = "file";

// Case-insensitive suffix test: "exefile" and "EXEFILE" both match, while a name shorter than four
// characters, such as "fil", fails the length check before any comparison.
bool IsFileTypeClass(const char* name)
{
    size_t length = strlen(name);
    size_t suffixLength = sizeof(kTypeSuffix) - 1;
    return length >= suffixLength && lstrcmpiA(name + length - suffixLength, kTypeSuffix) == 0;
}

int CheckAssociationVerdict(const char* typeName, const char* command)
{
    int flag = 0;
    // Without a reference component the flag stays 0, so every type is recorded as not malicious.
    if (g_pReference)
        g_pReference->CheckFileAssociation(typeName, command, &flag);
    return flag;
}

// Records one file type class; returns TRUE when its open command was judged malicious.
// A class without an open command key is not recorded.
BOOL CheckFileType(HANDLE log, HANDLE results, const CRegKey& classes, const char* typeName)
{
    char commandKey[COMMAND_KEY_SIZE];
    FormatText(commandKey, sizeof(commandKey), "%s\\Shell\\open\\command", typeName);
    CRegKey openCommand;
    if (openCommand.Open(classes, commandKey) != ERROR_SUCCESS)
        return FALSE;
    char command[COMMAND_LIMIT + 1];
    openCommand.QueryText(NULL, command, sizeof(command));
    openCommand.Close();

    int verdict = CheckAssociationVerdict(typeName, command) != 0 ? 1 : 0;
    char line[LINE_SIZE];
    if (verdict)
    {
        WriteLine(log, line, sizeof(line), "File Type   :%s\r\n", CListedText(typeName).Text());
        WriteLine(log, line, sizeof(line), "Open Method :%s\r\n", CListedText(command).Text());
        WriteLine(log, line, sizeof(line), "Malicious   :%s\r\n\r\n", "Yes");
    }
    // Both fields go in their listed forms, so text read from the registry never reaches the
    // result file raw; a clean type gives "0=<type>=<command>".
    WriteLine(results, line, sizeof(line), "%d=%s=%s\r\n", verdict, CListedText(typeName).Text(),
              CListedText(command).Text());
    return verdict;
}
}

int ScanFileAssociations(HANDLE hLog)
{
    CHandle results(CreateReadableResultFile("fa.tmp"));
    if (!results.IsValid())
    {
        SV_TRACE("fileassoc: fa.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All File Associations");
    CRegKey classes;
    LONG opened = classes.Open(HKEY_CLASSES_ROOT, NULL);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("fileassoc: HKCR not opened (error %ld)", opened);
        return 0;
    }

    BOOL anyMalicious = FALSE;
    char typeName[CLASS_NAME_SIZE];
    ForEachSubkeyName(classes, typeName, sizeof(typeName), [&](const char* name) {
        if (IsFileTypeClass(name) && CheckFileType(hLog, results, classes, name))
            anyMalicious = TRUE;
    });
    if (!anyMalicious)
    {
        char line[LINE_SIZE];
        WriteLine(hLog, line, sizeof(line), "%s\r\n", "No malicious file association found!");
    }
    // anyMalicious only chooses the closing notice; the caller gets no count.
    return 0;
}
