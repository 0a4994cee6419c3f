// The real program (start-up with the COM components, the window, runs and the detail sheet),
// with what the detail sheet's tests and pictures need and the shipped program never has:
//   sheet_app.exe [/catalogue=accept|nodeinstall|noorder] [/scenes=FOLDER [/sceneset=browser|/pages=ext]]
// (no "-" anywhere after the program's path: start-up reads a dash as the maintenance option)
//   /catalogue    the repairs' Winsock catalogue calls (CatalogueApi) go to a catalogue in
//                 memory: the system's entries behind a layered test provider (two entries) and a
//                 chain over it. Wine's own WSCDeinstallProvider and WSCWriteProviderOrder only
//                 pretend. Every deinstall and order write is appended to "catalogue-calls.txt"
//                 in the current directory; "nodeinstall" and "noorder" make that call fail with
//                 WSAEACCES (10013).
//   /scenes       run the four system categories, open Details and hold each of the first five
//                 pages for its picture: write FOLDER\NAME.ready with the sheet's screen
//                 rectangle and wait until FOLDER\NAME.done exists (tools/screenshots.sh).
//   /sceneset     "browser": the five start-up and browser categories and their pages instead
//                 (tools/sheet-browser-screenshots.sh seeds what they show).
//   /pages=ext    the scenes of the extension, hosts and file pages instead: run their six
//                 categories (the keystroke prompt answered with Enter), hold each page and the
//                 hosts editor (tools/sheet-screenshots-ext.sh).
#include <winsock2.h>
#include <ws2spi.h>
#include <windows.h>
#include <commctrl.h>
#include <rpc.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "app/main_frame.h"
#include "app/sentrova_app.h"
#include "fw/winapp.h"
#include "repair/repair.h"
#include "tests/helpers/scenes.h"

namespace
{
// ---- Stand-in catalogue ----------------------------------------------------------------------

const GUID kLayeredId = {0x5e7e0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
const GUID kChainId = {0x5e7e0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
const DWORD kLayeredTcpEntry = 9001;
const DWORD kLayeredUdpEntry = 9002;
const DWORD kChainEntry = 9003;
const int kAccessRefused = 10013;   // WSAEACCES

std::vector<WSAPROTOCOL_INFOW> g_catalogue;
std::string g_mode;

void LogCall(const std::string& line)
{
    FILE* log = fopen("catalogue-calls.txt", "ab");
    if (!log)
        return;
    fprintf(log, "%s\r\n", line.c_str());
    fclose(log);
}

std::string IdText(const GUID& id)
{
    RPC_CSTR text = NULL;
    GUID copy = id;
    if (UuidToStringA(&copy, &text) != RPC_S_OK)
        return "?";
    std::string result = reinterpret_cast<const char*>(text);
    RpcStringFreeA(&text);
    return result;
}

bool IsTestProvider(const GUID& id)
{
    return memcmp(&id, &kLayeredId, sizeof(GUID)) == 0 || memcmp(&id, &kChainId, sizeof(GUID)) == 0;
}

WSAPROTOCOL_INFOW TestEntry(const WSAPROTOCOL_INFOW& base, const GUID& id, DWORD entryId, const wchar_t* name)
{
    WSAPROTOCOL_INFOW entry = base;
    entry.ProviderId = id;
    entry.dwCatalogEntryId = entryId;
    entry.ProtocolChain.ChainLen = 0;
    lstrcpynW(entry.szProtocol, name, WSAPROTOCOL_LEN + 1);
    return entry;
}

void BuildStandInCatalogue()
{
    DWORD length = 0;
    int error = 0;
    WSCEnumProtocols(NULL, NULL, &length, &error);
    std::vector<WSAPROTOCOL_INFOW> system(length / sizeof(WSAPROTOCOL_INFOW) + 1);
    length = static_cast<DWORD>(system.size() * sizeof(WSAPROTOCOL_INFOW));
    int count = WSCEnumProtocols(NULL, system.data(), &length, &error);
    if (count < 2)
        return;
    system.resize(static_cast<size_t>(count));
    WSAPROTOCOL_INFOW chain = TestEntry(system[0], kChainId, kChainEntry, L"Sentrova Test Chain [TCP/IP]");
    chain.ProtocolChain.ChainLen = 2;
    chain.ProtocolChain.ChainEntries[0] = kLayeredTcpEntry;
    chain.ProtocolChain.ChainEntries[1] = system[0].dwCatalogEntryId;
    g_catalogue.push_back(chain);
    g_catalogue.push_back(TestEntry(system[0], kLayeredId, kLayeredTcpEntry, L"Sentrova Test LSP [TCP/IP]"));
    g_catalogue.push_back(TestEntry(system[1], kLayeredId, kLayeredUdpEntry, L"Sentrova Test LSP [UDP/IP]"));
    g_catalogue.insert(g_catalogue.end(), system.begin(), system.end());
}

int WSPAPI StandInEnumProtocols(LPINT, LPWSAPROTOCOL_INFOW buffer, LPDWORD length, LPINT error)
{
    DWORD needed = static_cast<DWORD>(g_catalogue.size() * sizeof(WSAPROTOCOL_INFOW));
    if (!buffer || *length < needed)
    {
        *length = needed;
        *error = WSAENOBUFS;
        return SOCKET_ERROR;
    }
    memcpy(buffer, g_catalogue.data(), needed);
    return static_cast<int>(g_catalogue.size());
}

int WSPAPI StandInProviderPath(LPGUID id, LPWSTR path, LPINT length, LPINT error)
{
    if (!IsTestProvider(*id))
        return WSCGetProviderPath(id, path, length, error);
    lstrcpynW(path, L"%SystemRoot%\\system32\\sentrova_test_lsp.dll", *length);
    return 0;
}

int WSPAPI StandInDeinstall(LPGUID id, LPINT error)
{
    LogCall("deinstall " + IdText(*id));
    if (g_mode == "nodeinstall")
    {
        *error = kAccessRefused;
        return SOCKET_ERROR;
    }
    size_t before = g_catalogue.size();
    for (size_t i = g_catalogue.size(); i-- > 0;)
        if (memcmp(&g_catalogue[i].ProviderId, id, sizeof(GUID)) == 0)
            g_catalogue.erase(g_catalogue.begin() + static_cast<long>(i));
    if (g_catalogue.size() == before)
    {
        *error = WSAEINVAL;
        return SOCKET_ERROR;
    }
    return 0;
}

int WSPAPI StandInWriteOrder(LPDWORD ids, DWORD count)
{
    std::string line = "order";
    for (DWORD i = 0; i < count; ++i)
        line += " " + std::to_string(ids[i]);
    LogCall(line);
    if (g_mode == "noorder")
        return kAccessRefused;
    if (count != g_catalogue.size())
        return WSAEINVAL;
    std::vector<WSAPROTOCOL_INFOW> ordered;
    for (DWORD i = 0; i < count; ++i)
        for (const WSAPROTOCOL_INFOW& entry : g_catalogue)
            if (entry.dwCatalogEntryId == ids[i])
                ordered.push_back(entry);
    if (ordered.size() != count)
        return WSAEINVAL;
    g_catalogue = ordered;
    return 0;
}

void InstallStandInCatalogue(const char* mode)
{
    g_mode = mode;
    BuildStandInCatalogue();
    CatalogueCalls& calls = CatalogueApi();
    calls.enumProtocols = StandInEnumProtocols;
    calls.getProviderPath = StandInProviderPath;
    calls.deinstallProvider = StandInDeinstall;
    calls.writeProviderOrder = StandInWriteOrder;
}

// ---- Scenes ----------------------------------------------------------------------------------

const UINT WM_PLAY_SCENES = WM_APP + 1;
std::string g_sceneFolder;

using scenes::Click;
using scenes::MoveTo;
using scenes::Settle;

void HoldScene(const char* name, HWND window)
{
    scenes::HoldScene(g_sceneFolder, name, window, 100);
}

HWND FindChildOfClass(HWND parent, const char* className)
{
    return FindWindowExA(parent, NULL, className, NULL);
}

// The line of the list whose text starts with `prefix`, or the first line.
int LineStartingWith(HWND list, const char* prefix)
{
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        char text[1024] = {0};
        if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof(text)))
            continue;
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (_strnicmp(text, prefix, strlen(prefix)) == 0)
            return i;
    }
    return 0;
}

struct PageScene
{
    const char* name;
    const char* linePrefix;
    int buttonId;
};

const PageScene kPageScenes[] = {
    {"sheet-process", "C:\\SentrovaSheet\\sys_sockets", 1004},
    {"sheet-service", "", 1013},
    {"sheet-port", "", 1062},
    {"sheet-share", "IPC$", 1025},
    {"sheet-lsp", "Sentrova Test LSP", 1036},
};

// The start-up and browser pages, categories 4 to 8.
const PageScene kBrowserPageScenes[] = {
    {"sheet-autorun", "C:\\Evil\\", 1045},
    {"sheet-ierestriction", "            HomePage", 1050},
    {"sheet-iepage", "HKCU -- Start Page", 1055},
    {"sheet-urlprefix", "            www", 1066},
    {"sheet-urlsearchhook", "{5E7E", 1070},
};

struct SceneSet
{
    const PageScene* scenes;
    int count;
    int firstCategory;   // the categories ticked for the run
    int lastCategory;
};

const SceneSet kSystemScenes = {kPageScenes, static_cast<int>(sizeof(kPageScenes) / sizeof(kPageScenes[0])), 0, 3};
const SceneSet kBrowserScenes = {kBrowserPageScenes,
                                 static_cast<int>(sizeof(kBrowserPageScenes) / sizeof(kBrowserPageScenes[0])), 4, 8};
const SceneSet* g_sceneSet = &kSystemScenes;

HWND g_frame = NULL;

// ---- Scenes of the extension, hosts and file pages -----------------------------------------

const PageScene kExtPageScenes[] = {
    {"sheet-bho", "{5EE7", 1075},
    {"sheet-menu", "Research", 1080},
    {"sheet-activex", "{5EE7", 1085},
    {"sheet-hosts", "    192.168.77.5", 1089},
    {"sheet-keylogger", "C:\\SentrovaSheet", 1096},
    {"sheet-fileassoc", "exefile", 1101},
};
const int kExtCategories[] = {9, 10, 11, 12, 14, 15};
const int kHostsPageIndex = 3;
bool g_extScenes = false;

BOOL CALLBACK FindOwnWindowCaptioned(HWND window, LPARAM context)
{
    std::pair<const char*, HWND>* search = reinterpret_cast<std::pair<const char*, HWND>*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char caption[256] = {0};
    GetWindowTextA(window, caption, sizeof(caption));
    if (processId != GetCurrentProcessId() || !IsWindowVisible(window) || strcmp(caption, search->first) != 0)
        return TRUE;
    search->second = window;
    return FALSE;
}

HWND FindOwnWindow(const char* caption)
{
    std::pair<const char*, HWND> search(caption, NULL);
    EnumWindows(FindOwnWindowCaptioned, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// The keystroke prompt of the keyboard logger step, answered as the user would: with Enter.
void CALLBACK AnswerKeystrokePrompt(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND prompt = FindOwnWindow("Detect Keyboard Logger...");
    if (!prompt)
        return;
    KillTimer(NULL, timer);
    SetForegroundWindow(prompt);
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_RETURN;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

void CALLBACK HoldHostsEditor(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND editor = FindOwnWindow("Edit Hosts File");
    if (!editor)
        return;
    KillTimer(NULL, timer);
    HoldScene("sheet-hosts-editor", editor);
    PostMessageA(editor, WM_COMMAND, IDCANCEL, 0);
}

INT_PTR CALLBACK QuestionProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

HWND FindSheet()
{
    HWND sheet = NULL;
    while (!sheet)
    {
        sheet = FindWindowExA(NULL, sheet, "#32770", "Details");
        if (!sheet)
            return NULL;
        DWORD processId = 0;
        GetWindowThreadProcessId(sheet, &processId);
        if (processId != GetCurrentProcessId())
            continue;
    }
    return sheet;
}

void HoldPage(HWND sheet, int index, const PageScene& scene)
{
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    Settle(100);
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND list = FindChildOfClass(page, "ListBox");
    if (list)
    {
        int line = LineStartingWith(list, scene.linePrefix);
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    HWND button = GetDlgItem(page, scene.buttonId);
    if (button)
        MoveTo(button, 40, 8);
    HoldScene(scene.name, sheet);
    if (button)
        MoveTo(list ? list : page, 5, 5);
}

void CALLBACK PlayExtPages(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(NULL, timer);
    HWND sheet = FindSheet();
    if (!sheet)
        return;
    SetForegroundWindow(sheet);
    for (int i = 0; i < static_cast<int>(sizeof(kExtPageScenes) / sizeof(kExtPageScenes[0])); ++i)
        HoldPage(sheet, i, kExtPageScenes[i]);
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(kHostsPageIndex), 0);
    Settle(100);
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    SetTimer(NULL, 0, 300, HoldHostsEditor);
    SendMessageA(GetDlgItem(page, kExtPageScenes[kHostsPageIndex].buttonId), BM_CLICK, 0, 0);
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    PostMessageA(sheet, WM_NULL, 0, 0);
}

void CALLBACK PlayPages(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(NULL, timer);
    HWND sheet = FindSheet();
    if (!sheet)
        return;
    SetForegroundWindow(sheet);
    for (int i = 0; i < g_sceneSet->count; ++i)
        HoldPage(sheet, i, g_sceneSet->scenes[i]);
    // The question Fix LSP asks, made here without its modal loop.
    HWND question = g_sceneSet == &kSystemScenes
                        ? CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(148), sheet, QuestionProc, 0)
                        : NULL;
    if (question)
    {
        ShowWindow(question, SW_SHOW);
        HoldScene("sheet-fix-lsp", question);
        DestroyWindow(question);
    }
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    PostMessageA(sheet, WM_NULL, 0, 0);
}

// Presses Start and waits, serving the window, until the run is over and its results are shown.
void RunScan(COverallPanel& overall)
{
    Click(overall.StartButton().m_hWnd);
    DWORD start = GetTickCount();
    while (overall.m_bRunning && GetTickCount() - start < scenes::kTimeoutMs)
        Settle(20);
    Settle(200);
}

// The six extension, hosts and file categories alone, then their pages.
void PlayExtScenes(CMainFrame* frame)
{
    CNavPanel& nav = frame->NavPanel();
    COverallPanel& overall = nav.OverallPanel();
    for (int i = 0; i < 16; ++i)
    {
        bool kept = false;
        for (int category : kExtCategories)
            kept = kept || category == i;
        if (!kept)
            Click(nav.CategoryList().Item(i).m_hWnd);
    }
    SetTimer(NULL, 0, 200, AnswerKeystrokePrompt);
    RunScan(overall);
    SetTimer(NULL, 0, 300, PlayExtPages);
    Click(overall.DetailsButton().m_hWnd);
    frame->PostMessage(WM_CLOSE);
}

void PlayScenes(CMainFrame* frame)
{
    CNavPanel& nav = frame->NavPanel();
    COverallPanel& overall = nav.OverallPanel();
    g_frame = frame->m_hWnd;
    SetForegroundWindow(g_frame);
    Settle(300);
    if (g_extScenes)
    {
        PlayExtScenes(frame);
        return;
    }
    // The set's categories only: a short run with every page of the set filled.
    for (int i = 0; i < 16; ++i)
        if (i < g_sceneSet->firstCategory || i > g_sceneSet->lastCategory)
            Click(nav.CategoryList().Item(i).m_hWnd);
    RunScan(overall);
    // The stand-in catalogue's own providers, as a run on a machine that has them records them.
    if (!g_catalogue.empty())
    {
        FILE* lsp = fopen("lsp.tmp", "ab");
        if (lsp)
        {
            fputs("00=Sentrova Test LSP [TCP/IP]=5e7e0001-1111-4222-8333-444455556601=6=AF_INET=SOCK_STREAM="
                  "%SystemRoot%\\system32\\sentrova_test_lsp.dll=\r\n"
                  "12=Sentrova Test Chain [TCP/IP]=5e7e0002-1111-4222-8333-444455556602=6=AF_INET=SOCK_STREAM="
                  "%SystemRoot%\\system32\\sentrova_test_lsp.dll=Spy chain\r\n",
                  lsp);
            fclose(lsp);
        }
    }
    SetTimer(NULL, 0, 300, PlayPages);
    Click(overall.DetailsButton().m_hWnd);
    frame->PostMessage(WM_CLOSE);
}

// "/name=value" among the arguments.
const char* OptionValue(int argc, char** argv, const char* name)
{
    size_t length = strlen(name);
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '/' && strncmp(argv[i] + 1, name, length) == 0 && argv[i][length + 1] == '=')
            return argv[i] + length + 2;
    return NULL;
}

class CSheetTestApp : public CSentrovaApp
{
public:
    BOOL InitInstance() override
    {
        if (!CSentrovaApp::InitInstance())
            return FALSE;
        if (!g_sceneFolder.empty())
            PostThreadMessageA(GetCurrentThreadId(), WM_PLAY_SCENES, 0, 0);
        return TRUE;
    }

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->hwnd == NULL && msg->message == WM_PLAY_SCENES)
        {
            PlayScenes(static_cast<CMainFrame*>(m_pMainWnd));
            return TRUE;
        }
        return CSentrovaApp::PreTranslateMessage(msg);
    }
};

CSheetTestApp theApp;
}

int main(int argc, char** argv)
{
    const char* catalogue = OptionValue(argc, argv, "catalogue");
    if (catalogue)
        InstallStandInCatalogue(catalogue);
    const char* scenes = OptionValue(argc, argv, "scenes");
    if (scenes)
        g_sceneFolder = scenes;
    const char* sceneSet = OptionValue(argc, argv, "sceneset");
    if (sceneSet && strcmp(sceneSet, "browser") == 0)
        g_sceneSet = &kBrowserScenes;
    const char* pages = OptionValue(argc, argv, "pages");
    g_extScenes = pages && strcmp(pages, "ext") == 0;
    return FwWinMain(&theApp, GetModuleHandleA(NULL), SW_SHOW);
}
