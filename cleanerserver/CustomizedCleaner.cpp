#include "cleanerserver/CustomizedCleaner.h"

#include <algorithm>
#include <cstring>

namespace
{

const char kPackageExtension[] = ".scl";

// Closes a FindFirstFile search.
class CScopedFind
{
public:
    explicit CScopedFind(HANDLE find) : m_find(find) {}
    ~CScopedFind()
    {
        if (m_find != INVALID_HANDLE_VALUE)
            FindClose(m_find);
    }
    CScopedFind(const CScopedFind&) = delete;
    CScopedFind& operator=(const CScopedFind&) = delete;
    HANDLE Get() const { return m_find; }

private:
    HANDLE m_find;
};

bool CleanersFolder(std::string& folder)
{
    char modulePath[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(comserver::Module(), modulePath, sizeof(modulePath));
    if (length == 0 || length >= sizeof(modulePath))
        return false;
    char* lastSlash = std::strrchr(modulePath, '\\');
    if (!lastSlash)
        return false;
    *lastSlash = '\0';
    folder = std::string(modulePath) + "\\Cleaners";
    return true;
}

// "*.scl" also finds longer extensions through their short names: keep the exact ones.
bool HasPackageExtension(const char* name)
{
    size_t length = std::strlen(name);
    size_t extensionLength = sizeof(kPackageExtension) - 1;
    return length > extensionLength && lstrcmpiA(name + length - extensionLength, kPackageExtension) == 0;
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
}

}  // namespace

std::vector<std::string> ListCleanerPackages()
{
    std::vector<std::string> packages;
    std::string folder;
    if (!CleanersFolder(folder))
        return packages;
    std::string pattern = folder + "\\*" + kPackageExtension;
    WIN32_FIND_DATAA found;
    CScopedFind find(FindFirstFileA(pattern.c_str(), &found));
    if (find.Get() == INVALID_HANDLE_VALUE)
        return packages;
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && HasPackageExtension(found.cFileName))
            packages.push_back(found.cFileName);
    } while (FindNextFileA(find.Get(), &found));
    std::sort(packages.begin(), packages.end(), LessNoCase);
    return packages;
}

CCustomizedCleaner::CCustomizedCleaner() : comserver::CFreeThreadedObject<ICustomizedCleaner>(IID_ICustomizedCleaner)
{
}

STDMETHODIMP CCustomizedCleaner::GetCleanerCount(const char* installId, LONG* count)
{
    if (!installId || !count)
        return E_POINTER;
    *count = static_cast<LONG>(ListCleanerPackages().size());
    return S_OK;
}

// The caller's count says how many identifiers its array holds; it comes back as the
// number written.
STDMETHODIMP CCustomizedCleaner::GetCleanerIds(const char* installId, LONG* count, LONG* ids)
{
    if (!installId || !count)
        return E_POINTER;
    if (*count > 0 && !ids)
        return E_POINTER;
    LONG capacity = *count > 0 ? *count : 0;
    LONG available = static_cast<LONG>(ListCleanerPackages().size());
    LONG written = std::min(capacity, available);
    for (LONG i = 0; i < written; ++i)
        ids[i] = i + 1;
    *count = written;
    return S_OK;
}

STDMETHODIMP CCustomizedCleaner::RunCleaner(LONG, CleanerProgressFn)
{
    return E_NOTIMPL;
}

STDMETHODIMP CCustomizedCleaner::GetCleanerName(LONG cleanerId, char* nameOut)
{
    if (!nameOut)
        return E_POINTER;
    std::vector<std::string> packages = ListCleanerPackages();
    if (cleanerId < 1 || static_cast<size_t>(cleanerId) > packages.size())
        return E_INVALIDARG;
    std::string name = packages[static_cast<size_t>(cleanerId) - 1];
    name.resize(name.size() - (sizeof(kPackageExtension) - 1));
    size_t length = std::min(name.size(), static_cast<size_t>(CLEANER_NAME_SIZE - 1));
    std::memcpy(nameOut, name.data(), length);
    nameOut[length] = '\0';
    return S_OK;
}
