// The repair that goes through the reference component rather than the system. Kept apart from
// pages/repair.cpp, which the customized cleaner component also compiles: the component has no
// reference component of its own.
#include "repair/repair.h"

#include "app/globals.h"
#include "reference/IReference.h"

RepairResult RepairAddNormalModule(const char* dllPath)
{
    RepairResult outcome = {REPAIR_UNAVAILABLE, 0};
    if (!g_pReference)
        return outcome;
    HRESULT result = g_pReference->AddNormalModule(dllPath);
    outcome.outcome = SUCCEEDED(result) ? REPAIR_DONE : REPAIR_REFUSED;
    outcome.error = SUCCEEDED(result) ? 0 : static_cast<DWORD>(result);
    return outcome;
}
