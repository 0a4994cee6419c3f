#pragma once
// CPageFileAssociation: the file types the last run examined ("fa.tmp"), the selected type's
// open command and whether it was judged abnormal, and Fix it, which writes the default open
// command back for eight well-known types. The list and "fa.tmp" stay as the run left them.

#include "pages/detail_page.h"
#include "repair/repair.h"

struct FileAssociationRecord
{
    int abnormal;         // the line's first character is not "0"
    char typeName[100];
    char command[260];
};

// "V=type=command\r\n"; FALSE for a line that cannot be split so.
BOOL ParseFileAssociationLine(char* line, int length, FileAssociationRecord* record);

// The open command key below HKEY_CLASSES_ROOT and the default command for a type of the repair
// table (names compared without regard to case). FALSE for a type outside it.
BOOL DefaultOpenCommand(const char* typeName, char* keyPath, size_t keySize, char* command, size_t commandSize);

// Writes the table's command as the default value of the type's open command key (the key must
// exist). REPAIR_UNAVAILABLE for a type outside the table.
RepairResult RepairFileAssociation(const char* typeName);

class CPageFileAssociation : public CRecordPage<FileAssociationRecord>
{
public:
    CPageFileAssociation();

protected:
    BOOL Parse(char* line, int length, FileAssociationRecord& record) override;
    void ListText(const FileAssociationRecord& record, char* text, size_t size) const override;
    void Show(const FileAssociationRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void Fix();
};
