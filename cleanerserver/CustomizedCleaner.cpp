#include "cleanerserver/CustomizedCleaner.h"

#include <string.h>

#include "base/signature.h"
#include "cleanerserver/cleaner_catalogue.h"
#include "cleanerserver/cleaner_run.h"

namespace
{
class CLock
{
public:
    explicit CLock(CRITICAL_SECTION* section) : m_section(section) { EnterCriticalSection(m_section); }
    ~CLock() { LeaveCriticalSection(m_section); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION* m_section;
};
}

CCustomizedCleaner::CCustomizedCleaner() : comserver::CFreeThreadedObject<ICustomizedCleaner>(IID_ICustomizedCleaner)
{
    InitializeCriticalSection(&m_lock);
    memset(m_installation, 0, sizeof(m_installation));
}

CCustomizedCleaner::~CCustomizedCleaner()
{
    DeleteCriticalSection(&m_lock);
}

LONG CCustomizedCleaner::Refresh(const char* installId)
{
    // Only a well-formed identifier names an installation; anything else matches no cleaner.
    memset(m_installation, 0, sizeof(m_installation));
    if (IsGuidText(installId))
        memcpy(m_installation, installId, CLEANER_INSTALL_ID_MAX);
    m_listed.clear();
    std::string folder;
    if (!CleanersFolder(&folder))
        return 0;
    for (const CCleanerEntry& entry : ReadCleaners(folder, m_installation, TrustedSigningKeys(), TodayUtc()))
    {
        CListed listed;
        listed.id = entry.listId;
        memcpy(listed.name, entry.displayName, sizeof(listed.name));
        listed.fileName = entry.fileName;
        m_listed.push_back(listed);
    }
    return static_cast<LONG>(m_listed.size());
}

STDMETHODIMP CCustomizedCleaner::GetCleanerCount(const char* installId, LONG* count)
{
    if (!installId || !count)
        return E_POINTER;
    CLock lock(&m_lock);
    *count = Refresh(installId);
    return S_OK;
}

// The caller's count says how many identifiers its array holds; it comes back as the number
// written, which is lower when cleaners went away since the count was asked.
STDMETHODIMP CCustomizedCleaner::GetCleanerIds(const char* installId, LONG* count, LONG* ids)
{
    if (!installId || !count)
        return E_POINTER;
    if (*count > 0 && !ids)
        return E_POINTER;
    CLock lock(&m_lock);
    LONG capacity = *count > 0 ? *count : 0;
    LONG available = Refresh(installId);
    LONG written = capacity < available ? capacity : available;
    for (LONG i = 0; i < written; ++i)
        ids[i] = m_listed[static_cast<size_t>(i)].id;
    *count = written;
    return S_OK;
}

STDMETHODIMP CCustomizedCleaner::GetCleanerName(LONG cleanerId, char* nameOut)
{
    if (!nameOut)
        return E_POINTER;
    CLock lock(&m_lock);
    for (const CListed& listed : m_listed)
    {
        if (listed.id == cleanerId)
        {
            memcpy(nameOut, listed.name, CLEANER_NAME_SIZE);
            nameOut[CLEANER_NAME_SIZE - 1] = '\0';
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// The cleaner is read and checked again from its file: only what is there now, signed and made
// for the installation named when the list was asked, may run.
STDMETHODIMP CCustomizedCleaner::RunCleaner(LONG cleanerId, CleanerProgressFn progress)
{
    char installation[CLEANER_INSTALL_ID_MAX + 1];
    std::string fileName;
    {
        CLock lock(&m_lock);
        memcpy(installation, m_installation, sizeof(installation));
        for (const CListed& listed : m_listed)
        {
            if (listed.id == cleanerId)
                fileName = listed.fileName;
        }
    }
    std::string folder;
    if (!CleanersFolder(&folder))
        return E_FAIL;
    CRunCounts counts =
        RunListedCleaner(folder, cleanerId, fileName, installation, TrustedSigningKeys(), TodayUtc(), progress);
    if (!counts.ran)
        return S_FALSE;
    return counts.failed == 0 ? S_OK : S_FALSE;
}
