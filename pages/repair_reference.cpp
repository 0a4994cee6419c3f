// The repair that goes through the reference component rather than the system. Kept apart from
// repair/repair.cpp, which the customized cleaner component also compiles: the component has no
// reference component of its own.
#include "repair/repair.h"

#include <string>

#include "app/globals.h"
#include "reference/IReference.h"
#include "repair/journal.h"

RepairResult RepairAddNormalModule(const char* dllPath)
{
    RepairResult outcome = {REPAIR_UNAVAILABLE, 0};
    if (!g_pReference)
        return outcome;
    // The reference library has no call to take a module off its normal list again: the journal
    // only says which one was added.
    if (!JournalBegin("AddNormal") || !JournalNote("Normal " + JournalQuote(dllPath)))
    {
        JournalVoid();
        outcome.outcome = REPAIR_NOT_RECORDED;
        outcome.error = REPAIR_ERROR_NOT_RECORDED;
        return outcome;
    }
    HRESULT result = g_pReference->AddNormalModule(dllPath);
    if (FAILED(result))
        JournalVoid();
    outcome.outcome = SUCCEEDED(result) ? REPAIR_DONE : REPAIR_REFUSED;
    outcome.error = SUCCEEDED(result) ? 0 : static_cast<DWORD>(result);
    return outcome;
}
