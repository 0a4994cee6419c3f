#pragma once
// The customized cleaner component's object. The cleaners are packages ("*.scl" files) in
// the folder "Cleaners" beside the DLL; running them comes later.

#include "cleaner/ICustomizedCleaner.h"
#include "comserver/ComServer.h"

#include <string>
#include <vector>

class CCustomizedCleaner : public comserver::CFreeThreadedObject<ICustomizedCleaner>
{
public:
    CCustomizedCleaner();

    HRESULT Initialize() { return S_OK; }

    STDMETHODIMP GetCleanerCount(const char* installId, LONG* count) override;
    STDMETHODIMP GetCleanerIds(const char* installId, LONG* count, LONG* ids) override;
    STDMETHODIMP RunCleaner(LONG cleanerId, CleanerProgressFn progress) override;
    STDMETHODIMP GetCleanerName(LONG cleanerId, char* nameOut) override;
};

// The package file names present now (without folder), sorted without regard to case.
// A cleaner's identifier is its 1-based position in this list.
std::vector<std::string> ListCleanerPackages();
