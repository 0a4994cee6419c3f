#pragma once
// Reading and matching the reference definitions (format in DEFINITIONS.md).
// Portable C++ without Windows headers: the same code checks definitions.txt on the
// build machine and judges findings inside sentrova.dll.

#include <string>
#include <vector>

namespace refdefs
{

// The one format version this reader knows.
const int kFormatVersion = 1;
// Longest version text: the callers keep it in a 50-byte buffer.
const size_t kMaxVersionLength = 49;
// Longest verdict text: the largest out-buffer of the callers holds 259 characters.
const size_t kMaxTextLength = 259;

enum class RuleKind
{
    Process,
    PortProcess,
    Service,
    Lsp,
    Module,
    AutoRun,
    AutoRunName,
    Page,
    Port,
    Helper,
    ActiveX,
    Sso,
    SharedTask,
    Prefix,
    FileAssoc
};

enum class PortProtocol
{
    Tcp,
    Udp,
    Any
};

struct Rule
{
    RuleKind kind = RuleKind::Process;
    // Wildcard pattern (lower case); for prefix and fileassoc the name the rule is about.
    std::string pattern;
    // prefix and fileassoc: the value expected for that name (as written).
    std::string expected;
    // process, portprocess, module, sso by DLL: the pattern names a whole path.
    bool matchesWholePath = false;
    // sso: the pattern is about the DLL path ("dll:") instead of the class id.
    bool matchesDll = false;
    PortProtocol protocol = PortProtocol::Any;
    int port = 0;
    bool listeningOnly = false;
    int flag = 0;
    std::string text;
    int line = 0;
};

struct Definitions
{
    int formatVersion = 0;
    std::string version;
    std::vector<Rule> rules;
};

struct DefinitionError
{
    int line = 0;
    std::string message;
};

enum class VersionLine
{
    Required,   // the built-in definitions: they give the component its version
    Optional    // local extra definitions: a version line is accepted and ignored
};

// Reads a whole definitions text. Every line that cannot be used gives one error and is
// left out; the good lines still land in `out`. An unusable header makes the whole text
// unusable (no rules). Returns true when there was no error.
bool ParseDefinitions(const std::string& text, VersionLine versionLine, Definitions& out,
                      std::vector<DefinitionError>& errors);

// '*' matches any run of characters (also none), '?' exactly one; letters compare without
// regard to ASCII case.
bool WildcardMatch(const char* pattern, const char* text);

// Lookups: the first rule of the list (in order) that matches, or nullptr.
// Subjects are compared without their surrounding blanks and line ends.
const Rule* MatchName(const std::vector<Rule>& rules, RuleKind kind, const char* subject);
// process, portprocess, module: a pattern without '\' is matched against the file-name part.
const Rule* MatchFile(const std::vector<Rule>& rules, RuleKind kind, const char* path);
// autorun rules look at the command, autorunname rules at the value name, in one order.
const Rule* MatchAutoRun(const std::vector<Rule>& rules, const char* valueName, const char* command);
const Rule* MatchClassId(const std::vector<Rule>& rules, RuleKind kind, const char* classId);
const Rule* MatchShellServiceObject(const std::vector<Rule>& rules, const char* classId,
                                    const char* dllPath);
const Rule* MatchPort(const std::vector<Rule>& rules, int port, bool isTcp, bool isListening);

// prefix and fileassoc rules state what is expected. All rules about one name together form
// the accepted values; a value outside them is flagged with the first of those rules.
// `windowsDir` replaces %SystemRoot% and %windir% in expected and actual file commands.
const Rule* MatchUnexpected(const std::vector<Rule>& rules, RuleKind kind, const char* name,
                            const char* value, const std::string& windowsDir);

// The form in which two open commands are compared: variables for the Windows folder
// replaced, quotation marks removed, runs of blanks made one, trimmed, lower case.
std::string NormalizeCommand(const std::string& command, const std::string& windowsDir);

}  // namespace refdefs
