// The reference component as the program uses it: sentrova.dll registered in the prefix,
// created through COM, judging with its built-in definitions and the local extra ones.

#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include "reference/IReference.h"
#include "refserver/definitions.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Per-user settings key the component reads: the normal module list lives in a subkey, the extra
// definitions path in a value.
const char kSettingsKey[] = "Software\\Sentrova\\Reference";
const char kNormalModulesKey[] = "Software\\Sentrova\\Reference\\NormalModules";
const char kExtraValue[] = "ExtraDefinitions";
// Fill byte of the guard area behind each out-buffer; kGuardSize bytes of it follow the caller's
// part.
const unsigned char kGuard = 0xCC;
const size_t kGuardSize = 16;

// The source file as a Windows path through Wine's drive for the Unix root.
std::string SourcePath(const char* relative)
{
    std::string path = std::string("Z:") + SENTROVA_SOURCE_DIR + "/" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string ReadFileText(const std::string& path)
{
    // Opened in binary mode so line ends come through as stored; a file that fails to open yields
    // "".
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void DeleteSettings()
{
    // The subkey goes first because RegDeleteKeyA does not remove a key that still has subkeys; no
    // step checks its result, so missing keys are fine and this runs both before and after each
    // test.
    RegDeleteKeyA(HKEY_CURRENT_USER, kNormalModulesKey);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
    {
        RegDeleteValueA(key, kExtraValue);
        RegCloseKey(key);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
    // The parent key is removed last and only goes when nothing else is left under it.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Sentrova");
}

std::string SystemFolder()
{
    char folder[MAX_PATH] = {};
    // If the call fails the buffer stays zeroed and "" is returned.
    GetSystemDirectoryA(folder, sizeof(folder));
    return folder;
}

std::string WindowsFolder()
{
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof(folder));
    return folder;
}

// Returns nullptr when creation fails, recording the failure with EXPECT; each caller asserts
// non-null and owns one reference it must Release.
IReference* CreateReference()
{
    IReference* reference = nullptr;
    HRESULT result = CoCreateInstance(CLSID_SentrovaReference, nullptr, CLSCTX_INPROC_SERVER, IID_IReference,
                                      reinterpret_cast<void**>(&reference));
    EXPECT_EQ(S_OK, result);
    return reference;
}

// A caller's out-buffer of `size` bytes, cleared as the callers clear it, with guard bytes
// behind it that must survive every call.
class CGuardedBuffer
{
public:
    // Allocates size + kGuardSize bytes all set to kGuard, then zeroes the first size bytes; a
    // size of 16 gives 32 bytes, 16 zeros then 16 guard bytes.
    explicit CGuardedBuffer(size_t size) : m_size(size), m_bytes(size + kGuardSize, static_cast<char>(kGuard))
    {
        std::memset(m_bytes.data(), 0, size);
    }
    // A zero size hands the callee a null pointer rather than a pointer to the guard bytes.
    char* Get() { return m_size ? m_bytes.data() : nullptr; }
    // strnlen stops at m_size, so a buffer filled without a terminator yields at most m_size
    // characters and never reads the guard.
    std::string Text() const { return std::string(m_bytes.data(), strnlen(m_bytes.data(), m_size)); }
    // True while every caller byte is still zero, meaning the callee wrote nothing.
    bool IsUntouched() const
    {
        for (size_t i = 0; i < m_size; ++i)
            if (m_bytes[i] != 0)
                return false;
        return true;
    }
    // False once any byte past m_size has lost kGuard, which shows a write past the buffer's end.
    bool GuardIntact() const
    {
        for (size_t i = m_size; i < m_bytes.size(); ++i)
            if (static_cast<unsigned char>(m_bytes[i]) != kGuard)
                return false;
        return true;
    }

private:
    size_t m_size;
    std::vector<char> m_bytes;
};

// One value for each IReference check that Ask can call.
enum class Call
{
    Process,
    Service,
    Port,
    PortProcess,
    Lsp,
    AutoRun,
    PageUrl,
    UrlPrefix,
    BrowserHelper,
    ActiveX,
    FileAssociation,
    Module,
    ShellServiceObject,
    SharedTask
};

struct Query
{
    Call call;
    std::string first;    // the name, path, class id or value name
    std::string second;   // command, prefix, open command, DLL path or description
    // Read only by Call::Port, together with the two flags below.
    int port;
    bool isTcp;
    bool isListening;
};

struct Verdict
{
    // Defaults each call overwrites; E_FAIL remains only if no case in Ask ran.
    HRESULT result = E_FAIL;
    int flag = 0;
    std::string text;
    bool textUntouched = true;
    bool guardIntact = true;
};

// Out-buffer size each call gets; 0 for calls that take no text, whose CGuardedBuffer then holds
// only guard bytes.
size_t TextSizeOf(Call call)
{
    switch (call)
    {
    case Call::Process:
    case Call::Service:
    case Call::BrowserHelper:
        return REF_LONG_TEXT_SIZE;
    case Call::Port:
    case Call::Lsp:
    case Call::AutoRun:
    case Call::ActiveX:
    case Call::Module:
        return REF_SHORT_TEXT_SIZE;
    default:
        return 0;
    }
}

Verdict Ask(IReference* reference, const Query& query)
{
    CGuardedBuffer text(TextSizeOf(query.call));
    Verdict verdict;
    const char* a = query.first.c_str();
    const char* b = query.second.c_str();
    int* flag = &verdict.flag;
    // The argument order differs by method, text before or after the flag, and each line follows
    // its method; Module passes 0 as its second argument and ShellServiceObject a fixed "Name"
    // first.
    switch (query.call)
    {
    case Call::Process: verdict.result = reference->CheckProcess(a, text.Get(), flag); break;
    case Call::Service: verdict.result = reference->CheckService(a, flag, text.Get()); break;
    case Call::Port:
        verdict.result = reference->CheckPort(query.port, query.isTcp, query.isListening, flag, text.Get());
        break;
    case Call::PortProcess: verdict.result = reference->CheckPortProcess(a, flag); break;
    case Call::Lsp: verdict.result = reference->CheckLSP(a, flag, text.Get()); break;
    case Call::AutoRun: verdict.result = reference->CheckAutoRun(a, b, flag, text.Get()); break;
    case Call::PageUrl: verdict.result = reference->CheckPageUrl(a, flag); break;
    case Call::UrlPrefix: verdict.result = reference->CheckUrlPrefix(a, b, flag); break;
    case Call::BrowserHelper: verdict.result = reference->CheckBrowserHelper(a, text.Get(), flag); break;
    case Call::ActiveX: verdict.result = reference->CheckActiveX(a, text.Get(), flag); break;
    case Call::FileAssociation: verdict.result = reference->CheckFileAssociation(a, b, flag); break;
    case Call::Module: verdict.result = reference->CheckModule(a, 0, text.Get(), flag); break;
    case Call::ShellServiceObject: verdict.result = reference->CheckShellServiceObject("Name", a, b, flag); break;
    case Call::SharedTask: verdict.result = reference->CheckSharedTask(a, b, flag); break;
    }
    // All three are taken from the same buffer once the call has returned.
    verdict.text = text.Text();
    verdict.textUntouched = text.IsUntouched();
    verdict.guardIntact = text.GuardIntact();
    return verdict;
}

struct VerdictCase
{
    Query query;
    int flag;
    const char* text;   // expected text; with flag 0 the buffer must stay untouched
};

Query Named(Call call, const std::string& first, const std::string& second = std::string())
{
    return Query{call, first, second, 0, false, false};
}

Query PortQuery(int port, bool isTcp, bool isListening)
{
    return Query{Call::Port, std::string(), std::string(), port, isTcp, isListening};
}

void ExpectVerdicts(IReference* reference, const std::vector<VerdictCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const VerdictCase& c = cases[i];
        Verdict verdict = Ask(reference, c.query);
        // The trace is set after Ask, so it labels only the expectations below, with the case
        // index to find a failing entry.
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.query.first << " / " << c.query.second
                                        << " / port " << c.query.port);
        EXPECT_EQ(S_OK, verdict.result);
        EXPECT_EQ(c.flag, verdict.flag);
        // c.text is a const char*, so this compares the characters with the string, not pointers.
        EXPECT_EQ(c.text, verdict.text);
        // Module calls are left out of the untouched check; any other call with flag 0 must not
        // write its buffer at all.
        if (c.flag == 0 && c.query.call != Call::Module)
        {
            EXPECT_TRUE(verdict.textUntouched);
        }
        EXPECT_TRUE(verdict.guardIntact);
    }
}

class ReferenceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test runs in a single-threaded apartment, and the settings are cleared so nothing
        // from an earlier test reaches the component created here.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        DeleteSettings();
    }
    void TearDown() override
    {
        // The written file is deleted before the setting that names it.
        if (!m_extraFile.empty())
            DeleteFileA(m_extraFile.c_str());
        DeleteSettings();
        CoUninitialize();
    }

    // Local rules through the setting the component reads when it is created.
    void UseExtraDefinitions(const std::string& text)
    {
        // Writes the text to a fixed file name in the temp folder, then stores that path as
        // REG_SZ.
        char folder[MAX_PATH] = {};
        GetTempPathA(sizeof(folder), folder);
        m_extraFile = std::string(folder) + "sentrova_reference_test.txt";
        std::ofstream file(m_extraFile.c_str(), std::ios::binary);
        file << text;
        file.close();
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        RegSetValueExA(key, kExtraValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_extraFile.c_str()),
                       static_cast<DWORD>(m_extraFile.size() + 1));
        RegCloseKey(key);
    }

    // Path of the written file, kept so TearDown can delete it; empty when a test writes none.
    std::string m_extraFile;
};

TEST_F(ReferenceTest, CreatedThroughComWithDispatchAndFreeThreadedMarshaler)
{
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(S_OK, reference->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    // Preset to 99 so a result of 0 shows the call wrote it.
    UINT typeInfoCount = 99;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&typeInfoCount));
    EXPECT_EQ(0u, typeInfoCount);
    dispatch->Release();
    IMarshal* marshal = nullptr;
    EXPECT_EQ(S_OK, reference->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    if (marshal)
        marshal->Release();
    IUnknown* unknown = nullptr;
    // The object itself must not hand out the class factory interface.
    EXPECT_EQ(E_NOINTERFACE, reference->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&unknown)));
    reference->Release();
}

TEST_F(ReferenceTest, RegisteredAsInprocServerWithBothThreadingModel)
{
    HKEY key = nullptr;
    // Reads the registered class's default value, the server path, and its ThreadingModel value.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT,
                                           "CLSID\\{B80D7484-92C7-453A-9151-827BD2D64BFF}\\InprocServer32", 0,
                                           KEY_READ, &key));
    char path[MAX_PATH] = {};
    DWORD size = sizeof(path);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size));
    char model[32] = {};
    size = sizeof(model);
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(key, "ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(model), &size));
    RegCloseKey(key);
    EXPECT_STREQ("Both", model);
    std::string fullPath(path);
    // 13 is the length of the file name suffix compared below; a longer path with ':' second holds
    // a drive letter, and the suffix is compared ignoring case.
    ASSERT_GT(fullPath.size(), 13u);
    EXPECT_EQ(':', fullPath[1]);
    EXPECT_EQ(0, lstrcmpiA(fullPath.substr(fullPath.size() - 13).c_str(), "\\sentrova.dll"));
}

TEST_F(ReferenceTest, UnregisterRemovesTheClassAndRegisterRestoresIt)
{
    // Loaded by name so the test calls the DLL's own exports; both are found before unregistering,
    // so the test never unregisters without a way to register again.
    HMODULE module = LoadLibraryA("sentrova.dll");
    ASSERT_NE(nullptr, module);
    typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
    // The FARPROC goes through a plain function pointer type before the cast to the export's
    // signature.
    RegisterFn unregisterServer =
        reinterpret_cast<RegisterFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllUnregisterServer")));
    RegisterFn registerServer =
        reinterpret_cast<RegisterFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    ASSERT_NE(nullptr, unregisterServer);
    ASSERT_NE(nullptr, registerServer);

    EXPECT_EQ(S_OK, unregisterServer());
    HKEY key = nullptr;
    // After unregistering the whole class key is gone and COM refuses creation with
    // REGDB_E_CLASSNOTREG.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{B80D7484-92C7-453A-9151-827BD2D64BFF}", 0, KEY_READ, &key));
    IReference* reference = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_SentrovaReference, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IReference, reinterpret_cast<void**>(&reference)));

    // Registration is restored here so later tests can create the object; FreeLibrary comes after
    // the last Release.
    ASSERT_EQ(S_OK, registerServer());
    reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    reference->Release();
    FreeLibrary(module);
}

TEST_F(ReferenceTest, VersionIsTheOneOfTheBuiltInDefinitions)
{
    // The built-in definitions source, parsed with its version line required, gives the version
    // GetVersion must report.
    std::string text = ReadFileText(SourcePath("refserver/definitions.txt"));
    refdefs::Definitions definitions;
    std::vector<refdefs::DefinitionError> errors;
    ASSERT_TRUE(refdefs::ParseDefinitions(text, refdefs::VersionLine::Required, definitions, errors));
    ASSERT_FALSE(definitions.version.empty());

    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    CGuardedBuffer version(REF_VERSION_SIZE);
    // CGuardedBuffer catches a version written past REF_VERSION_SIZE; a null buffer must give
    // E_POINTER.
    EXPECT_EQ(S_OK, reference->GetVersion(version.Get()));
    EXPECT_EQ(definitions.version, version.Text());
    EXPECT_TRUE(version.GuardIntact());
    EXPECT_EQ(E_POINTER, reference->GetVersion(nullptr));
    reference->Release();
}

TEST_F(ReferenceTest, BuiltInVerdicts)
{
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    const std::string system = SystemFolder();
    const std::string windows = WindowsFolder();
    const std::vector<VerdictCase> cases = {
        {Named(Call::Process, "msblast.exe"), 1, "W32.Blaster worm"},
        {Named(Call::Process, "C:\\WINDOWS\\system32\\MSBLAST.EXE"), 1, "W32.Blaster worm"},
        {Named(Call::Process, "\\??\\C:\\WINDOWS\\avserve2.exe"), 1, "W32.Sasser worm"},
        {Named(Call::Process, "C:\\WINDOWS\\system32\\wins\\dllhost.exe"), 1, "W32.Welchia (Nachi) worm"},
        {Named(Call::Process, "C:\\WINDOWS\\system32\\dllhost.exe"), 0, ""},
        {Named(Call::Process, "C:\\msblast.exe.bak"), 0, ""},
        {Named(Call::Process, "N/A (security restriction)"), 0, ""},
        {PortQuery(31337, false, false), 1, "Back Orifice trojan port"},
        {PortQuery(31337, true, true), 0, ""},
        {PortQuery(12345, true, true), 1, "NetBus trojan port"},
        {PortQuery(12345, true, false), 0, ""},
        {PortQuery(27374, true, true), 1, "SubSeven trojan port"},
        {PortQuery(2140, false, false), 1, "Deep Throat trojan port"},
        {PortQuery(80, true, true), 0, ""},
        {Named(Call::AutoRun, "windows auto update", "msblast.exe"), 1, "Starts the W32.Blaster worm"},
        {Named(Call::AutoRun, "avserve.exe", "C:\\WINDOWS\\avserve.exe"), 1, "Starts the W32.Sasser worm"},
        {Named(Call::AutoRun, "ctfmon.exe", system + "\\ctfmon.exe"), 0, ""},
        {Named(Call::PageUrl, "http://www.coolwebsearch.com/"), 1, ""},
        {Named(Call::PageUrl, "http://www.example.com/"), 0, ""},
        {Named(Call::UrlPrefix, "www", "http://"), 0, ""},
        {Named(Call::UrlPrefix, "WWW", "HTTP://"), 0, ""},
        {Named(Call::UrlPrefix, "ftp", "ftp://"), 0, ""},
        {Named(Call::UrlPrefix, "gopher", "gopher://"), 0, ""},
        {Named(Call::UrlPrefix, "home", "http://"), 0, ""},
        {Named(Call::UrlPrefix, "mosaic", "http://"), 0, ""},
        {Named(Call::UrlPrefix, "www", "http://search.example/?q="), 1, ""},
        {Named(Call::UrlPrefix, "search", "anything://"), 0, ""},
        {Named(Call::FileAssociation, "exefile", "\"%1\" %*"), 0, ""},
        {Named(Call::FileAssociation, "EXEFILE", "\"%1\" %*"), 0, ""},
        {Named(Call::FileAssociation, "exefile", "\"C:\\evil.exe\" \"%1\" %*"), 1, ""},
        {Named(Call::FileAssociation, "scrfile", "\"%1\" /S"), 0, ""},
        {Named(Call::FileAssociation, "txtfile", "%SystemRoot%\\system32\\NOTEPAD.EXE %1"), 0, ""},
        {Named(Call::FileAssociation, "txtfile", "\"" + windows + "\\system32\\notepad.exe\" \"%1\""), 0, ""},
        {Named(Call::FileAssociation, "txtfile", "C:\\evil\\notepad.exe %1"), 1, ""},
        {Named(Call::FileAssociation, "regfile", "regedit.exe \"%1\""), 0, ""},
        {Named(Call::FileAssociation, "htmlfile", "anything.exe %1"), 0, ""},
        {Named(Call::Module, system + "\\kernel32.dll"), REF_MODULE_NORMAL, ""},
        {Named(Call::Module, windows + "\\twain_32.dll"), REF_MODULE_NORMAL, ""},
        {Named(Call::Module, "C:\\Program Files\\Unknown\\hook.dll"), REF_MODULE_UNKNOWN, ""},
        {Named(Call::Module, system + "\\sub\\other.dll"), REF_MODULE_UNKNOWN, ""},
        {Named(Call::Service, "Spooler"), 0, ""},
        {Named(Call::Lsp, "MSAFD Tcpip [TCP/IP]"), 0, ""},
        {Named(Call::BrowserHelper, "{00000000-0000-0000-0000-000000000000}"), 0, ""},
    };
    ExpectVerdicts(reference, cases);

    // The component's own file is loaded into every scanned process: it is not a stranger.
    char ownPath[MAX_PATH] = {};
    // The component's DLL is already loaded by CoCreateInstance, so its handle gives the path it
    // was loaded from.
    ASSERT_NE(0u, GetModuleFileNameA(GetModuleHandleA("sentrova.dll"), ownPath, sizeof(ownPath)));
    ExpectVerdicts(reference, {{Named(Call::Module, ownPath), REF_MODULE_NORMAL, ""}});
    reference->Release();
}

// Rules read "kind | pattern | flag | text" under a format header; the text mixes valid rules with
// a line that is no rule, a port rule with an extra field that must be dropped, and rules
// overlapping built-in ones.
const char kExtraDefinitions[] =
    "; local rules of the reference tests\n"
    "[Sentrova Definitions 1]\n"
    "version=ignored here\n"
    "process | sentrovatest-evil.exe | 7 | Test threat\n"
    "process | C:\\SentrovaTest\\*.exe | 8 | Test path rule\n"
    "process | order-*.exe | 21 | First rule\n"
    "process | order-test.exe | 22 | Second rule\n"
    "process | msblast.exe | 11 | Local verdict first\n"
    "this line is not a rule and is left out\n"
    "port | tcp:5554 | 12 | Broken local rule: no such check | x\n"
    "service | SentrovaTestSvc* | 2 | Test service\n"
    "port | tcp:40001 | 3 | Test tcp port\n"
    "port | *:40002:listen | 4 | Test listening port\n"
    "portprocess | sentrovatest-owner.exe | 5 |\n"
    "lsp | Sentrova Test Provider* | 6 | Test provider\n"
    "autorun | *sentrovatest-run.exe* | 1 | Test autorun command\n"
    "autorunname | SentrovaTestValue | 9 | Test autorun name\n"
    "page | http://sentrovatest.example/* | 1 |\n"
    "prefix | sentrovatest=http:// | 1 |\n"
    "fileassoc | sentrovatestfile=\"%1\" %* | 1 |\n"
    "helper | {11111111-2222-3333-4444-55555555555?} | 1 | Test helper\n"
    "activex | {AAAAAAAA-*} | 13 | Test control\n"
    "sso | {BBBBBBBB-0000-0000-0000-000000000001} | 14 |\n"
    "sso | dll:*\\sentrovatest-sso.dll | 15 |\n"
    "sharedtask | {CCCCCCCC-0000-0000-0000-000000000001} | 16 |\n"
    "module | *\\sentrovatest\\keylog.dll | 2 | Test keyboard logger\n"
    "module | sentrovatest-odd.dll | 5 | Odd module\n"
    "module | C:\\windows\\system32\\sentrovatest-hook.dll | 2 | Logger in the system folder\n";

TEST_F(ReferenceTest, ExtraDefinitionsVerdictsAcrossEveryCheck)
{
    UseExtraDefinitions(kExtraDefinitions);
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    // order-test.exe matches both order rules and gets the first one's 21; msblast.exe gets the
    // local 11 over the built-in verdict; names without a local rule keep built-in verdicts; port
    // 5554 gives 0 as its broken rule is dropped; '?' stands for one character, so the id one
    // digit short fails; ActiveX ids match in any case and with a trailing "\r\n".
    const std::vector<VerdictCase> cases = {
        {Named(Call::Process, "SentrovaTest-Evil.exe"), 7, "Test threat"},
        {Named(Call::Process, "D:\\Other\\sentrovatest-evil.exe"), 7, "Test threat"},
        {Named(Call::Process, "C:\\SentrovaTest\\anything.exe"), 8, "Test path rule"},
        {Named(Call::Process, "C:\\Elsewhere\\anything.exe"), 0, ""},
        {Named(Call::Process, "order-test.exe"), 21, "First rule"},
        {Named(Call::Process, "msblast.exe"), 11, "Local verdict first"},
        {Named(Call::Process, "teekids.exe"), 1, "W32.Blaster worm (variant B)"},
        {Named(Call::Service, "SentrovaTestSvc1"), 2, "Test service"},
        {Named(Call::Service, "OtherSvc"), 0, ""},
        {PortQuery(40001, true, false), 3, "Test tcp port"},
        {PortQuery(40001, false, false), 0, ""},
        {PortQuery(40002, true, true), 4, "Test listening port"},
        {PortQuery(40002, true, false), 0, ""},
        {PortQuery(5554, true, false), 0, ""},
        {Named(Call::PortProcess, "C:\\Tools\\sentrovatest-owner.exe"), 5, ""},
        {Named(Call::PortProcess, "svchost.exe"), 0, ""},
        {Named(Call::Lsp, "Sentrova Test Provider [TCP/IP]"), 6, "Test provider"},
        {Named(Call::AutoRun, "Any", "\"C:\\x\\sentrovatest-run.exe\" /quiet"), 1, "Test autorun command"},
        {Named(Call::AutoRun, "sentrovatestvalue", "C:\\harmless.exe"), 9, "Test autorun name"},
        {Named(Call::AutoRun, "Other", "C:\\harmless.exe"), 0, ""},
        {Named(Call::PageUrl, "http://SentrovaTest.example/start"), 1, ""},
        {Named(Call::UrlPrefix, "sentrovatest", "http://"), 0, ""},
        {Named(Call::UrlPrefix, "sentrovatest", "http://hijack.example/"), 1, ""},
        {Named(Call::FileAssociation, "SentrovaTestFile", "%1 %*"), 0, ""},
        {Named(Call::FileAssociation, "sentrovatestfile", "hijack.exe \"%1\""), 1, ""},
        {Named(Call::BrowserHelper, "{11111111-2222-3333-4444-555555555559}"), 1, "Test helper"},
        {Named(Call::BrowserHelper, "{11111111-2222-3333-4444-55555555555}"), 0, ""},
        {Named(Call::ActiveX, "{aaaaaaaa-1234-1234-1234-123456789012}"), 13, "Test control"},
        {Named(Call::ActiveX, "{aaaaaaaa-1234-1234-1234-123456789012}\r\n"), 13, "Test control"},
        {Named(Call::ShellServiceObject, "{BBBBBBBB-0000-0000-0000-000000000001}", ""), 14, ""},
        {Named(Call::ShellServiceObject, "{BBBBBBBB-0000-0000-0000-000000000002}", "C:\\x\\SentrovaTest-SSO.dll"), 15,
         ""},
        {Named(Call::ShellServiceObject, "{BBBBBBBB-0000-0000-0000-000000000002}", "C:\\x\\other.dll"), 0, ""},
        {Named(Call::SharedTask, "{CCCCCCCC-0000-0000-0000-000000000001}", "Task"), 16, ""},
        {Named(Call::SharedTask, "{CCCCCCCC-0000-0000-0000-000000000002}", "Task"), 0, ""},
        {Named(Call::Module, "C:\\Apps\\SentrovaTest\\keylog.dll"), REF_MODULE_KEYLOGGER, "Test keyboard logger"},
        {Named(Call::Module, "C:\\Apps\\sentrovatest-odd.dll"), 5, "Odd module"},
        {Named(Call::Module, "C:\\windows\\system32\\sentrovatest-hook.dll"), REF_MODULE_KEYLOGGER,
         "Logger in the system folder"},
    };
    ExpectVerdicts(reference, cases);
    reference->Release();
}

TEST_F(ReferenceTest, ExtraDefinitionsOfAnUnknownFormatAreIgnored)
{
    // A header with format number 9 makes the whole file ignored, while built-in verdicts still
    // apply.
    UseExtraDefinitions("[Sentrova Definitions 9]\nprocess | sentrovatest-evil.exe | 7 | Test threat\n");
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    ExpectVerdicts(reference, {{Named(Call::Process, "sentrovatest-evil.exe"), 0, ""},
                               {Named(Call::Process, "msblast.exe"), 1, "W32.Blaster worm"}});
    reference->Release();
}

TEST_F(ReferenceTest, TextsAreCutToTheCallersBuffer)
{
    // 259 characters: the expectations take the long buffer to hold all of them and the short
    // buffers 99, each with its terminator, with the guard checked behind.
    const std::string longText(259, 'L');
    UseExtraDefinitions("[Sentrova Definitions 1]\n"
                        "process | sentrovatest-long.exe | 1 | " + longText + "\n"
                        "autorun | *sentrovatest-long.exe* | 1 | " + longText + "\n"
                        "port | udp:40003 | 1 | " + longText + "\n");
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    ExpectVerdicts(reference, {
        {Named(Call::Process, "sentrovatest-long.exe"), 1, longText.c_str()},
        {Named(Call::AutoRun, "Value", "sentrovatest-long.exe"), 1, std::string(99, 'L').c_str()},
        {PortQuery(40003, false, false), 1, std::string(99, 'L').c_str()},
    });
    // The text buffer of CheckProcess may be absent.
    int flag = 0;
    EXPECT_EQ(S_OK, reference->CheckProcess("sentrovatest-long.exe", nullptr, &flag));
    EXPECT_EQ(1, flag);
    reference->Release();
}

TEST_F(ReferenceTest, NullArgumentsAreRefused)
{
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    // Zeroed buffer and flag 0 are checked at the end: a refused call must write neither.
    char text[REF_LONG_TEXT_SIZE] = {};
    int flag = 0;
    EXPECT_EQ(E_POINTER, reference->CheckProcess(nullptr, text, &flag));
    EXPECT_EQ(E_POINTER, reference->CheckProcess("msblast.exe", text, nullptr));
    EXPECT_EQ(E_POINTER, reference->CheckService(nullptr, &flag, text));
    EXPECT_EQ(E_POINTER, reference->CheckPort(31337, 0, 0, nullptr, text));
    EXPECT_EQ(E_POINTER, reference->CheckPortProcess("x.exe", nullptr));
    EXPECT_EQ(E_POINTER, reference->CheckLSP(nullptr, &flag, text));
    EXPECT_EQ(E_POINTER, reference->CheckAutoRun("Name", nullptr, &flag, text));
    EXPECT_EQ(E_POINTER, reference->CheckPageUrl(nullptr, &flag));
    EXPECT_EQ(E_POINTER, reference->CheckUrlPrefix("www", nullptr, &flag));
    EXPECT_EQ(E_POINTER, reference->CheckBrowserHelper(nullptr, text, &flag));
    EXPECT_EQ(E_POINTER, reference->CheckActiveX("{x}", text, nullptr));
    EXPECT_EQ(E_POINTER, reference->CheckFileAssociation("exefile", nullptr, &flag));
    EXPECT_EQ(E_POINTER, reference->CheckModule(nullptr, 0, text, &flag));
    EXPECT_EQ(E_POINTER, reference->CheckShellServiceObject("Name", nullptr, "", &flag));
    EXPECT_EQ(E_POINTER, reference->CheckSharedTask("{x}", "Task", nullptr));
    EXPECT_EQ(E_POINTER, reference->AddNormalModule(nullptr));
    // Beyond the null case, an empty path is refused with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, reference->AddNormalModule(""));
    EXPECT_EQ(0, flag);
    EXPECT_EQ('\0', text[0]);
    reference->Release();
}

TEST_F(ReferenceTest, NormalModulesPersistAndOutrankRules)
{
    UseExtraDefinitions(kExtraDefinitions);
    const char plain[] = "C:\\SentrovaTest\\plain.dll";
    const char logger[] = "C:\\Apps\\SentrovaTest\\keylog.dll";
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    // Before any additions plain.dll matches no rule and is unknown, while keylog.dll hits the
    // local logger rule.
    ExpectVerdicts(reference, {{Named(Call::Module, plain), REF_MODULE_UNKNOWN, ""},
                               {Named(Call::Module, logger), REF_MODULE_KEYLOGGER, "Test keyboard logger"}});
    EXPECT_EQ(S_OK, reference->AddNormalModule(plain));
    EXPECT_EQ(S_OK, reference->AddNormalModule(logger));
    // Adding the same path again succeeds and is stored once, as the value count of 2 below shows.
    EXPECT_EQ(S_OK, reference->AddNormalModule(logger));
    // Listed modules become normal even when a rule flags them, and the lookup ignores case.
    ExpectVerdicts(reference, {{Named(Call::Module, plain), REF_MODULE_NORMAL, ""},
                               {Named(Call::Module, "c:\\SENTROVATEST\\PLAIN.DLL"), REF_MODULE_NORMAL, ""},
                               {Named(Call::Module, logger), REF_MODULE_NORMAL, ""}});
    reference->Release();

    HKEY key = nullptr;
    // The list is stored as one value per module, named by the path and holding the path as data.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kNormalModulesKey, 0, KEY_READ, &key));
    DWORD valueCount = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr, nullptr,
                     nullptr, nullptr);
    char stored[MAX_PATH] = {};
    DWORD size = sizeof(stored);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, plain, nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size));
    RegCloseKey(key);
    EXPECT_EQ(2u, valueCount);
    EXPECT_STREQ(plain, stored);

    // A later run: a new object reads the list again.
    reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    // A new object sees the stored list without any AddNormalModule call, while an unlisted path
    // in the same folder stays unknown.
    ExpectVerdicts(reference, {{Named(Call::Module, plain), REF_MODULE_NORMAL, ""},
                               {Named(Call::Module, logger), REF_MODULE_NORMAL, ""},
                               {Named(Call::Module, "C:\\SentrovaTest\\other.dll"), REF_MODULE_UNKNOWN, ""}});
    reference->Release();
}

// Shared by the test thread and the worker; the test reads it only after the worker thread has
// ended.
struct WorkerCall
{
    // Raw pointer from the creating thread, used by the worker without marshaling.
    IReference* direct = nullptr;
    // Filled by CoMarshalInterThreadInterfaceInStream; CoGetInterfaceAndReleaseStream releases it,
    // so it serves one unmarshal only.
    IStream* marshaled = nullptr;
    HRESULT initialized = E_FAIL;
    HRESULT unmarshaled = E_FAIL;
    bool sameObject = false;
    int directFlag = 0;
    int marshaledFlag = 0;
    char text[REF_LONG_TEXT_SIZE] = {};
};

DWORD WINAPI ScanWorker(LPVOID parameter)
{
    WorkerCall* call = static_cast<WorkerCall*>(parameter);
    // The worker joins the multithreaded apartment, unlike the test's single-threaded one, so its
    // calls cross apartments.
    call->initialized = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    call->direct->CheckProcess("msblast.exe", call->text, &call->directFlag);
    IReference* unmarshaled = nullptr;
    call->unmarshaled =
        CoGetInterfaceAndReleaseStream(call->marshaled, IID_IReference, reinterpret_cast<void**>(&unmarshaled));
    if (unmarshaled)
    {
        // The free-threaded marshaler hands out the object itself, not a proxy.
        call->sameObject = unmarshaled == call->direct;
        // Null text is passed; this port check only sets its flag.
        unmarshaled->CheckPort(31337, 0, 0, &call->marshaledFlag, nullptr);
        unmarshaled->Release();
    }
    // CoUninitialize only balances a successful CoInitializeEx.
    if (SUCCEEDED(call->initialized))
        CoUninitialize();
    return 0;
}

TEST_F(ReferenceTest, WorkerThreadCallsTheObjectTheInterfaceThreadCreated)
{
    IReference* reference = CreateReference();
    ASSERT_NE(nullptr, reference);
    WorkerCall call;
    call.direct = reference;
    // Marshaled on the creating thread before the worker starts, so the stream exists when the
    // worker unmarshals it.
    ASSERT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IReference, reference, &call.marshaled));
    HANDLE worker = CreateThread(nullptr, 0, ScanWorker, &call, 0, nullptr);
    ASSERT_NE(nullptr, worker);
    // Waits up to 30000 ms; the fields below are read only once the thread has ended.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker, 30000));
    CloseHandle(worker);
    EXPECT_EQ(S_OK, call.initialized);
    EXPECT_EQ(1, call.directFlag);
    EXPECT_STREQ("W32.Blaster worm", call.text);
    EXPECT_EQ(S_OK, call.unmarshaled);
    EXPECT_TRUE(call.sameObject);
    EXPECT_EQ(1, call.marshaledFlag);
    // Releases only the test's own reference; the worker released its unmarshaled one.
    reference->Release();
}

}  // namespace
