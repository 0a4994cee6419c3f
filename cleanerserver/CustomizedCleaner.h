#pragma once
// The customized cleaner component's object. The cleaners are files in the folder "Cleaners"
// beside the DLL (cleaner_catalogue.h); the program names its installation when it asks which
// cleaners there are, and the object keeps that installation for the runs that follow.
//
// Thread use: the object aggregates the free-threaded marshaler, so any thread may call it; the
// list and the installation it keeps are guarded by a lock. A run happens on the calling thread
// and calls the progress function there.

#include "cleaner/ICustomizedCleaner.h"
#include "comserver/ComServer.h"

#include <string>
#include <vector>

class CCustomizedCleaner : public comserver::CFreeThreadedObject<ICustomizedCleaner>
{
public:
    CCustomizedCleaner();
    ~CCustomizedCleaner() override;

    HRESULT Initialize() { return S_OK; }

    STDMETHODIMP GetCleanerCount(const char* installId, LONG* count) override;
    STDMETHODIMP GetCleanerIds(const char* installId, LONG* count, LONG* ids) override;
    STDMETHODIMP RunCleaner(LONG cleanerId, CleanerProgressFn progress) override;
    STDMETHODIMP GetCleanerName(LONG cleanerId, char* nameOut) override;

private:
    struct CListed
    {
        LONG id;
        char name[CLEANER_NAME_SIZE];
        std::string fileName;
    };

    // Reads the folder again for this installation and keeps the list; returns its length.
    LONG Refresh(const char* installId);

    CRITICAL_SECTION m_lock;
    char m_installation[CLEANER_INSTALL_ID_MAX + 1];
    std::vector<CListed> m_listed;
};
