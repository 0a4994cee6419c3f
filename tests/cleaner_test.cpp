// The customized cleaner component as shipped, registered in the prefix and created through COM:
// it lists the cleaner files in the folder "Cleaners" beside CustomizedCleaner.dll, and trusts
// the makers' key only - a cleaner the tests signed is listed as altered and never runs.

#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include "cleaner/ICustomizedCleaner.h"
#include "tests/cleaner_test_util.h"
#include "tests/testutil.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

const char kInstallId[] = "{00000000-0000-0000-0000-000000000000}";

// Removes a folder with its files and sub-folders (what an interrupted run may have left).
void RemoveFolderTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            // Sub-folders are emptied by recursion before they are removed themselves.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolderTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    // Runs after every entry is gone, because only an empty folder can be removed. Failures are
    // ignored, so a folder that does not exist is no error.
    RemoveDirectoryA(folder.c_str());
}

// Collects what the component reports through KeepMessage. A global is used because the callback
// receives only the message text.
std::vector<std::string> g_messages;

int KeepMessage(const char* message)
{
    g_messages.push_back(message);
    return 0;
}

class CleanerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Apartment-threaded COM is entered before the component is created, and TearDown balances
        // it with CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CustomizedCleaner, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ICustomizedCleaner, reinterpret_cast<void**>(&m_cleaner)));
        char dllPath[MAX_PATH] = {};
        // The module handle is found because CoCreateInstance has just loaded the DLL into this
        // process, so this lookup must come after the creation.
        ASSERT_NE(0u, GetModuleFileNameA(GetModuleHandleA("CustomizedCleaner.dll"), dllPath, sizeof(dllPath)));
        std::string path(dllPath);
        m_folder = path.substr(0, path.rfind('\\')) + "\\Cleaners";
        // Anything left by an earlier run is removed, and the folder must then be absent, so every
        // test starts without a Cleaners folder.
        RemoveFolderTree(m_folder);
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_folder.c_str())) << m_folder;
    }

    void TearDown() override
    {
        RemoveFolderTree(m_folder);
        // m_cleaner stays null when creation failed in SetUp, so Release is called only on a real
        // instance.
        if (m_cleaner)
            m_cleaner->Release();
        CoUninitialize();
    }

    void MakeFolder(const std::string& path)
    {
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    }

    void PlaceFile(const char* name)
    {
        std::string path = m_folder + "\\" + name;
        // CREATE_NEW fails if the name already exists, so each test places each name once. The
        // file is left empty.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        CloseHandle(file);
    }

    LONG Count()
    {
        // Starts at -1, so a call that writes nothing is not mistaken for a count of 0.
        LONG count = -1;
        EXPECT_EQ(S_OK, m_cleaner->GetCleanerCount(kInstallId, &count));
        return count;
    }

    std::string Name(LONG id)
    {
        char name[CLEANER_NAME_SIZE + 4];
        // The four bytes past CLEANER_NAME_SIZE hold 0x5A as guard bytes and the name area is
        // zeroed. A guard byte that changes afterwards means GetCleanerName wrote beyond its
        // buffer.
        std::memset(name, 0x5A, sizeof(name));
        std::memset(name, 0, CLEANER_NAME_SIZE);
        EXPECT_EQ(S_OK, m_cleaner->GetCleanerName(id, name));
        for (size_t i = CLEANER_NAME_SIZE; i < sizeof(name); ++i)
            EXPECT_EQ(0x5A, name[i]) << "written past the name buffer";
        // strnlen stops at CLEANER_NAME_SIZE, so a name without a terminator is still read only
        // within the buffer.
        return std::string(name, strnlen(name, CLEANER_NAME_SIZE));
    }

    ICustomizedCleaner* m_cleaner = nullptr;
    std::string m_folder;
};

TEST_F(CleanerTest, NoCleanersFolderMeansNoCleaner)
{
    EXPECT_EQ(0, Count());
    LONG ids[4] = {};
    // count goes in as the array's capacity and comes back as the number of identifiers written.
    LONG count = 4;
    EXPECT_EQ(S_OK, m_cleaner->GetCleanerIds(kInstallId, &count, ids));
    EXPECT_EQ(0, count);
    char name[CLEANER_NAME_SIZE] = {};
    // With no cleaners listed, identifier 1 is refused and the buffer is left untouched.
    EXPECT_EQ(E_INVALIDARG, m_cleaner->GetCleanerName(1, name));
    EXPECT_EQ('\0', name[0]);
}

TEST_F(CleanerTest, EmptyCleanersFolderMeansNoCleaner)
{
    MakeFolder(m_folder);
    EXPECT_EQ(0, Count());
}

TEST_F(CleanerTest, ListsTheCleanerFilesPresentAndTrustsOnlyTheMakersKey)
{
    MakeFolder(m_folder);
    PlaceFile("beta.SCL");
    PlaceFile("LongCleanerNameForTest.scl");
    PlaceFile("Alpha.scl");
    PlaceFile("notes.txt");
    PlaceFile("other.sclx");
    // The extension matches regardless of case, so beta.SCL counts. notes.txt, other.sclx and the
    // folder named folder.scl are all skipped.
    MakeFolder(m_folder + "\\folder.scl");
    // Signed with the tests' key, which the shipped component does not trust.
    std::string text = cleanertest::CleanerText(7, "Test signed", {"DeleteKey \"HKCU\\Software\\SentrovaNoSuchKey\""});
    testutil::WriteFileBytes(m_folder + "\\gamma.scl", text);
    testutil::WriteFileBytes(m_folder + "\\gamma.scl.sig", cleanertest::SignatureFor(text, "gamma.scl"));

    LONG count = -1;
    EXPECT_EQ(S_OK, m_cleaner->GetCleanerCount(cleanertest::kInstallation, &count));
    // The three unsigned files plus gamma.scl give 4. gamma.scl.sig is not counted as a cleaner.
    ASSERT_EQ(4, count);
    LONG ids[5] = {-99, -99, -99, -99, -99};
    count = 5;
    EXPECT_EQ(S_OK, m_cleaner->GetCleanerIds(cleanertest::kInstallation, &count, ids));
    ASSERT_EQ(4, count);
    // The capacity is 5 but there are only 4 identifiers, so the fifth slot must keep its -99.
    EXPECT_EQ(-99, ids[4]);
    EXPECT_EQ(-1, ids[0]);
    // The list is ordered by file name without regard to case, so Alpha comes before beta. Each
    // name is a status prefix plus the base name, cut to fit CLEANER_NAME_SIZE, as "Unsigned:
    // Alph" shows.
    EXPECT_EQ("Unsigned: Alph", Name(ids[0]));
    EXPECT_EQ("Unsigned: beta", Name(ids[1]));
    EXPECT_EQ("Altered: gamma", Name(ids[2]));
    EXPECT_EQ("Unsigned: Long", Name(ids[3]));

    // A smaller array gets only as many identifiers as it holds.
    LONG two[2] = {};
    count = 2;
    EXPECT_EQ(S_OK, m_cleaner->GetCleanerIds(cleanertest::kInstallation, &count, two));
    EXPECT_EQ(2, count);
    EXPECT_EQ(ids[0], two[0]);
    EXPECT_EQ(ids[1], two[1]);

    char name[CLEANER_NAME_SIZE] = {};
    // Neither 5 nor 7 is a listed identifier. 7 is also the number passed when building gamma's
    // text, and it is refused too.
    EXPECT_EQ(E_INVALIDARG, m_cleaner->GetCleanerName(5, name));
    EXPECT_EQ(E_INVALIDARG, m_cleaner->GetCleanerName(7, name));
    EXPECT_EQ('\0', name[0]);

    g_messages.clear();
    // gamma.scl's signature was made with the tests' key, so the run returns S_FALSE and gives a
    // single message saying nothing was changed.
    EXPECT_EQ(S_FALSE, m_cleaner->RunCleaner(ids[2], KeepMessage));
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ("Cleaner \"gamma.scl\" was not run: its signature does not hold: it was changed after Sentrova's "
              "makers signed it, or they did not sign it. Nothing was changed.",
              g_messages[0]);
}

TEST_F(CleanerTest, NullPointersAreRefusedAndARunNeedsNoProgressFunction)
{
    LONG count = 1;
    LONG ids[1] = {};
    EXPECT_EQ(E_POINTER, m_cleaner->GetCleanerCount(kInstallId, nullptr));
    EXPECT_EQ(E_POINTER, m_cleaner->GetCleanerCount(nullptr, &count));
    EXPECT_EQ(E_POINTER, m_cleaner->GetCleanerIds(kInstallId, nullptr, ids));
    EXPECT_EQ(E_POINTER, m_cleaner->GetCleanerIds(nullptr, &count, ids));
    EXPECT_EQ(E_POINTER, m_cleaner->GetCleanerIds(kInstallId, &count, nullptr));
    EXPECT_EQ(E_POINTER, m_cleaner->GetCleanerName(1, nullptr));

    g_messages.clear();
    // With no Cleaners folder, identifier 1 names no cleaner, so both runs return S_FALSE. Only
    // the first run has a callback to add a message, hence exactly one message.
    EXPECT_EQ(S_FALSE, m_cleaner->RunCleaner(1, KeepMessage));
    EXPECT_EQ(S_FALSE, m_cleaner->RunCleaner(1, nullptr));
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ("This cleaner is no longer in the Cleaners folder. Press \"Load Cust Cleaner\" to see the cleaners "
              "there now.",
              g_messages[0]);
}

TEST_F(CleanerTest, RegisteredWithBothThreadingModelAndFreeThreadedMarshaler)
{
    HKEY key = nullptr;
    // The class registration under this key must declare ThreadingModel "Both".
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT,
                                           "CLSID\\{38CED73E-5D59-42FF-88D7-0292D3138A75}\\InprocServer32", 0,
                                           KEY_READ, &key));
    char model[32] = {};
    DWORD size = sizeof(model);
    // model is zero-filled and size starts at its full length, so a shorter string value ends up
    // terminated for EXPECT_STREQ.
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(key, "ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(model), &size));
    RegCloseKey(key);
    EXPECT_STREQ("Both", model);
    IMarshal* marshal = nullptr;
    // The component must also answer a query for IID_IMarshal, and the interface it returns is
    // released at once.
    EXPECT_EQ(S_OK, m_cleaner->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    if (marshal)
        marshal->Release();
}

}  // namespace
