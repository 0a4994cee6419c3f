/*
 * Reads the text definitions format and finds the rule that fits a subject. ParseDefinitions
 * splits the text at LF and feeds each line to CParser. Blank lines and ';' or '#' comment lines
 * are skipped, the first remaining line is the header, and the lines after it are version= lines
 * or four-field rules of the form 'check | pattern | flag | text'. Each line that cannot be used
 * adds a DefinitionError and is left out, while good rules are appended to out in file order. The
 * Match functions walk the rules in order and return a pointer into the given vector, or null.
 */
#include "refserver/definitions.h"

#include <cstdlib>
#include <cstring>

namespace refdefs
{
namespace
{

// Compared with the lowercased start of the header, so the header's case is free.
const char kHeaderName[] = "sentrova definitions";
// An 'X' stands for one hex digit; every other character must appear as written.
const char kClassIdTemplate[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
// The largest value an int holds, so a parsed flag always fits Rule::flag.
const int kMaxFlag = 2147483647;

struct CheckName
{
    const char* name;
    RuleKind kind;
};

// Fifteen names, all lowercase, because ParseRule compares them with the lowercased field.
const CheckName kCheckNames[] = {
    {"process", RuleKind::Process},         {"portprocess", RuleKind::PortProcess},
    {"service", RuleKind::Service},         {"lsp", RuleKind::Lsp},
    {"module", RuleKind::Module},           {"autorun", RuleKind::AutoRun},
    {"autorunname", RuleKind::AutoRunName}, {"page", RuleKind::Page},
    {"port", RuleKind::Port},               {"helper", RuleKind::Helper},
    {"activex", RuleKind::ActiveX},         {"sso", RuleKind::Sso},
    {"sharedtask", RuleKind::SharedTask},   {"prefix", RuleKind::Prefix},
    {"fileassoc", RuleKind::FileAssoc},
};

// Folds ASCII letters only; bytes of 0x80 and above stay as they are.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c)
{
    // CR counts as blank, so a CRLF line loses its CR in Trim.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Trim(const std::string& text)
{
    size_t first = 0;
    size_t end = text.size();
    while (first < end && IsBlank(text[first]))
        ++first;
    while (end > first && IsBlank(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

std::string TrimSubject(const char* subject)
{
    return Trim(subject ? std::string(subject) : std::string());
}

std::string Lower(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        c = FoldCase(c);
    return lower;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

// The cast keeps bytes of 0x80 and above, which are negative as a signed char, from counting as
// control characters.
bool HasControlCharacter(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

std::string FileNamePart(const std::string& path)
{
    // Splits at backslashes only; a forward slash stays part of the file name.
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whole decimal number in [low, high]; no sign, no blanks inside.
bool ParseNumber(const std::string& text, long low, long high, long& value)
{
    // The ten-digit cap keeps strtoll inside long long. For example, "2147483648" parses but then
    // fails the range test against kMaxFlag.
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    long long number = std::strtoll(text.c_str(), nullptr, 10);
    if (number < low || number > high)
        return false;
    value = static_cast<long>(number);
    return true;
}

// Every bar splits, so "a | b |" gives "a", "b" and "". A bar inside a rule's text therefore
// changes the field count and fails the line.
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        size_t bar = line.find('|', start);
        fields.push_back(Trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos)
            return fields;
        start = bar + 1;
    }
}

class CParser
{
public:
    CParser(VersionLine versionLine, Definitions& out, std::vector<DefinitionError>& errors)
        : m_versionLine(versionLine), m_out(out), m_errors(errors)
    {
    }

    void ParseLine(int lineNumber, const std::string& rawLine);
    void Finish(int lastLine);

private:
    bool Fail(int line, const std::string& message)
    {
        DefinitionError error;
        error.line = line;
        error.message = message;
        m_errors.push_back(error);
        return false;
    }

    void ParseHeader(int line, const std::string& text);
    bool IsVersionLine(const std::string& text) const;
    void ParseVersion(int line, const std::string& text);
    bool ParseRule(int line, const std::string& text, Rule& rule);
    bool ParsePattern(int line, const std::string& pattern, Rule& rule);
    bool ParseWildcard(int line, const std::string& pattern, Rule& rule);
    bool ParsePort(int line, const std::string& pattern, Rule& rule);
    bool ParseClassId(int line, const std::string& pattern, Rule& rule);
    bool ParseExpectation(int line, const std::string& pattern, Rule& rule);
    bool ParseFlag(int line, const std::string& flagText, Rule& rule);
    bool ParseText(int line, const std::string& text, Rule& rule);

    VersionLine m_versionLine;
    Definitions& m_out;
    std::vector<DefinitionError>& m_errors;
    int m_headerLine = 0;       // 0 until the header is read
    bool m_headerBad = false;   // a wrong header: nothing after it can be read safely
    // Zero until a version line is seen; afterwards it holds that line's number for the duplicate
    // message and for Finish.
    int m_versionLineNumber = 0;
};

void CParser::ParseLine(int lineNumber, const std::string& rawLine)
{
    std::string text = Trim(rawLine);
    // Once the header is found bad, every later line is skipped, so a file in another format
    // reports only one error.
    if (text.empty() || text[0] == ';' || text[0] == '#' || m_headerBad)
        return;
    // The first meaningful line is always taken as the header, whatever it holds.
    if (m_headerLine == 0)
    {
        ParseHeader(lineNumber, text);
        return;
    }
    // A rule line always has a bar, so it is never mistaken for a version line.
    if (IsVersionLine(text))
    {
        ParseVersion(lineNumber, text);
        return;
    }
    Rule rule;
    // A failing rule is not added; its error has already been recorded.
    if (ParseRule(lineNumber, text, rule))
        m_out.rules.push_back(rule);
}

void CParser::ParseHeader(int line, const std::string& text)
{
    m_headerLine = line;
    const std::string expected = "[Sentrova Definitions 1]";
    // For example, "[ sentrova  DEFINITIONS 1 ]" passes after trimming, while "[Sentrova
    // Definitions1]" fails because no blank follows the name.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
    {
        m_headerBad = true;
        Fail(line, "the first line must be the header " + expected);
        return;
    }
    std::string inner = Trim(text.substr(1, text.size() - 2));
    size_t nameLength = std::strlen(kHeaderName);
    // The size test ensures there is a character after the name to test for a blank.
    if (inner.size() <= nameLength || Lower(inner.substr(0, nameLength)) != kHeaderName ||
        !IsBlank(inner[nameLength]))
    {
        m_headerBad = true;
        Fail(line, "the first line must be the header " + expected);
        return;
    }
    std::string versionText = Trim(inner.substr(nameLength));
    long formatVersion = 0;
    // Digits only, so "1.0" or "v1" fails here rather than at the format-version test.
    if (!ParseNumber(versionText, 1, 999999, formatVersion))
    {
        m_headerBad = true;
        Fail(line, "format version '" + versionText + "' is not a number");
        return;
    }
    if (formatVersion != kFormatVersion)
    {
        m_headerBad = true;
        Fail(line, "unknown format version " + versionText + " (this reader knows version 1)");
        return;
    }
    m_out.formatVersion = static_cast<int>(formatVersion);
}

bool CParser::IsVersionLine(const std::string& text) const
{
    size_t equals = text.find('=');
    // Demands no bar, because prefix and fileassoc rules hold NAME=EXPECTED and therefore also
    // contain '='.
    return equals != std::string::npos && text.find('|') == std::string::npos &&
           EqualsNoCase(Trim(text.substr(0, equals)), "version");
}

void CParser::ParseVersion(int line, const std::string& text)
{
    // A second version line is an error in either mode; the first one still stands.
    if (m_versionLineNumber != 0)
    {
        Fail(line, "second version line (the first is on line " + std::to_string(m_versionLineNumber) + ")");
        return;
    }
    // Recorded before the checks, so a bad first version line gets its own error instead of a
    // later "no version= line".
    m_versionLineNumber = line;
    std::string version = Trim(text.substr(text.find('=') + 1));
    if (version.empty() || version.size() > kMaxVersionLength)
    {
        Fail(line, "the version text must have 1 to 49 characters");
        return;
    }
    if (HasControlCharacter(version))
    {
        Fail(line, "the version text holds a control character");
        return;
    }
    // In Optional mode the line is checked but its text is dropped.
    if (m_versionLine == VersionLine::Required)
        m_out.version = version;
}

bool CParser::ParseRule(int line, const std::string& text, Rule& rule)
{
    std::vector<std::string> fields = SplitFields(text);
    // For example, "process | x.exe | 1" gives 3 fields and fails here.
    if (fields.size() != 4)
        return Fail(line, "expected 4 fields 'check | pattern | flag | text', found " + std::to_string(fields.size()));
    rule.line = line;
    bool knownCheck = false;
    for (const CheckName& check : kCheckNames)
    {
        // The names are distinct, so at most one of them matches.
        if (Lower(fields[0]) == check.name)
        {
            rule.kind = check.kind;
            knownCheck = true;
        }
    }
    if (!knownCheck)
        return Fail(line, "unknown check '" + fields[0] + "'");
    // These run in order and stop at the first failure, so a line reports only one error.
    return ParsePattern(line, fields[1], rule) && ParseFlag(line, fields[2], rule) &&
           ParseText(line, fields[3], rule);
}

bool CParser::ParsePattern(int line, const std::string& pattern, Rule& rule)
{
    if (pattern.empty())
        return Fail(line, "empty pattern");
    if (HasControlCharacter(pattern))
        return Fail(line, "the pattern holds a control character");
    switch (rule.kind)
    {
    case RuleKind::Port:
        return ParsePort(line, pattern, rule);
    case RuleKind::Helper:
    case RuleKind::ActiveX:
    case RuleKind::SharedTask:
        return ParseClassId(line, pattern, rule);
    case RuleKind::Sso:
        // substr tolerates patterns shorter than four characters, and the prefix may be written in
        // any case, such as "DLL:".
        if (Lower(pattern.substr(0, 4)) == "dll:")
        {
            rule.matchesDll = true;
            std::string dllPattern = Trim(pattern.substr(4));
            if (dllPattern.empty())
                return Fail(line, "empty DLL pattern after 'dll:'");
            return ParseWildcard(line, dllPattern, rule);
        }
        // An sso pattern without "dll:" is read as a class id.
        return ParseClassId(line, pattern, rule);
    case RuleKind::Prefix:
    case RuleKind::FileAssoc:
        return ParseExpectation(line, pattern, rule);
    default:
        // Process, portprocess, service, lsp, module, page, autorun and autorunname patterns are
        // plain wildcards.
        return ParseWildcard(line, pattern, rule);
    }
}

bool CParser::ParseWildcard(int, const std::string& pattern, Rule& rule)
{
    rule.pattern = Lower(pattern);
    // A pattern with a backslash, such as "*\temp\*.exe", is matched against the whole path; one
    // without, such as "svchost.exe", only against the file name.
    rule.matchesWholePath = pattern.find('\\') != std::string::npos;
    return true;
}

bool CParser::ParsePort(int line, const std::string& pattern, Rule& rule)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        size_t colon = pattern.find(':', start);
        // "TCP : 80 : Listen" gives "tcp", "80" and "listen".
        parts.push_back(Lower(Trim(pattern.substr(start, colon == std::string::npos ? std::string::npos : colon - start))));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // A bare "80" is one part and fails here.
    if (parts.size() < 2 || parts.size() > 3)
        return Fail(line, "port pattern must be tcp:N, udp:N or *:N, optionally followed by :listen");
    if (parts[0] == "tcp")
        rule.protocol = PortProtocol::Tcp;
    else if (parts[0] == "udp")
        rule.protocol = PortProtocol::Udp;
    else if (parts[0] == "*")
        rule.protocol = PortProtocol::Any;
    else
        return Fail(line, "unknown port protocol '" + parts[0] + "' (tcp, udp or *)");
    long port = 0;
    if (!ParseNumber(parts[1], 1, 65535, port))
        return Fail(line, "port number '" + parts[1] + "' is not between 1 and 65535");
    rule.port = static_cast<int>(port);
    if (parts.size() == 3)
    {
        if (parts[2] != "listen")
            return Fail(line, "unknown port condition '" + parts[2] + "' (only listen is known)");
        if (rule.protocol == PortProtocol::Udp)
            return Fail(line, "udp sockets never listen: ':listen' applies to tcp and * only");
        rule.listeningOnly = true;
    }
    return true;
}

bool CParser::ParseClassId(int line, const std::string& pattern, Rule& rule)
{
    const std::string message = "class id pattern must look like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    const size_t templateLength = std::strlen(kClassIdTemplate);
    // Without '*' the pattern must follow the template character for character; '?' may stand
    // anywhere, so "{0000000?-0000-0000-0000-000000000000}" passes.
    if (pattern.find('*') == std::string::npos)
    {
        if (pattern.size() != templateLength)
            return Fail(line, message);
        for (size_t i = 0; i < templateLength; ++i)
        {
            char c = pattern[i];
            bool fits = kClassIdTemplate[i] == 'X' ? (IsHexDigit(c) || c == '?') : (c == kClassIdTemplate[i] || c == '?');
            if (!fits)
                return Fail(line, message);
        }
    }
    else
    {
        // With '*' only the character set and the two ends are checked, since the length can vary.
        for (char c : pattern)
            if (!IsHexDigit(c) && c != '-' && c != '{' && c != '}' && c != '?' && c != '*')
                return Fail(line, message);
        if ((pattern.front() != '{' && pattern.front() != '*') || (pattern.back() != '}' && pattern.back() != '*'))
            return Fail(line, message);
    }
    rule.pattern = Lower(pattern);
    return true;
}

bool CParser::ParseExpectation(int line, const std::string& pattern, Rule& rule)
{
    // Splits at the first '=', so the expected value may itself contain '='.
    size_t equals = pattern.find('=');
    if (equals == std::string::npos)
        return Fail(line, "expected NAME=EXPECTED");
    std::string name = Trim(pattern.substr(0, equals));
    std::string expected = Trim(pattern.substr(equals + 1));
    if (name.empty())
        return Fail(line, "empty name before '='");
    if (name.find_first_of("*?") != std::string::npos)
        return Fail(line, "the name before '=' is one exact name: no wildcards");
    if (expected.empty())
        return Fail(line, "empty expected value after '='");
    rule.pattern = Lower(name);
    // The expected value keeps its case and quotes; MatchUnexpected normalizes both sides when it
    // compares.
    rule.expected = expected;
    return true;
}

bool CParser::ParseFlag(int line, const std::string& flagText, Rule& rule)
{
    long flag = 0;
    if (!ParseNumber(flagText, 0, kMaxFlag, flag))
        return Fail(line, "flag '" + flagText + "' is not a whole number from 0 to 2147483647");
    // LSP flags are limited to a single digit from 1 to 9.
    if (rule.kind == RuleKind::Lsp && (flag < 1 || flag > 9))
        return Fail(line, "lsp flags are one digit from 1 to 9");
    // 0 is accepted only for module rules, where it means normal.
    if (flag == 0 && rule.kind != RuleKind::Module)
        return Fail(line, "flag 0 flags nothing (only module rules use 0, for normal)");
    rule.flag = static_cast<int>(flag);
    return true;
}

bool CParser::ParseText(int line, const std::string& text, Rule& rule)
{
    // Empty text is accepted; the other limits are checked against kMaxTextLength and control
    // characters.
    if (text.size() > kMaxTextLength)
        return Fail(line, "text longer than 259 characters");
    if (text.find('=') != std::string::npos)
        return Fail(line, "text must not contain '=' (callers store it in '='-separated result files)");
    if (HasControlCharacter(text))
        return Fail(line, "the text holds a control character");
    rule.text = text;
    return true;
}

void CParser::Finish(int lastLine)
{
    if (m_headerLine == 0)
    {
        Fail(lastLine, "no header: the first line must be [Sentrova Definitions 1]");
        return;
    }
    if (m_headerBad)
    {
        // Clears every rule in out, including any that were already there before this parse.
        m_out.rules.clear();
        return;
    }
    if (m_versionLine == VersionLine::Required && m_versionLineNumber == 0)
        Fail(m_headerLine, "no version= line");
}

}  // namespace

// Errors are appended to those the caller already has, so success means that this call added none.
bool ParseDefinitions(const std::string& text, VersionLine versionLine, Definitions& out,
                      std::vector<DefinitionError>& errors)
{
    size_t errorsBefore = errors.size();
    CParser parser(versionLine, out, errors);
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size())
    {
        // A CR before the LF stays in the line and is removed by Trim.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        parser.ParseLine(lineNumber, text.substr(start, end - start));
        // Text that ends in LF stops here, without an extra empty line.
        start = end + 1;
    }
    parser.Finish(lineNumber > 0 ? lineNumber : 1);
    return errors.size() == errorsBefore;
}

// Backtracks to the most recent '*' only. For "a*c" against "abc": 'a' matches, the star is taken,
// 'c' fails on 'b', the match restarts after the star at 'c', and then both strings end, so the
// result is true.
bool WildcardMatch(const char* pattern, const char* text)
{
    if (!pattern || !text)
        return false;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text)
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = text;
        }
        else if (*pattern && (*pattern == '?' || FoldCase(*pattern) == FoldCase(*text)))
        {
            ++pattern;
            ++text;
        }
        else if (star)
        {
            pattern = star + 1;
            // Each retry lets the star swallow one more character of the text.
            text = ++resume;
        }
        else
        {
            return false;
        }
    }
    // Trailing stars match an empty remainder, so "*" also matches an empty subject.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

const Rule* MatchName(const std::vector<Rule>& rules, RuleKind kind, const char* subject)
{
    // A null subject becomes empty and blanks at both ends are dropped before matching.
    std::string trimmed = TrimSubject(subject);
    for (const Rule& rule : rules)
        if (rule.kind == kind && WildcardMatch(rule.pattern.c_str(), trimmed.c_str()))
            return &rule;
    return nullptr;
}

const Rule* MatchFile(const std::vector<Rule>& rules, RuleKind kind, const char* path)
{
    std::string wholePath = TrimSubject(path);
    std::string fileName = FileNamePart(wholePath);
    for (const Rule& rule : rules)
    {
        if (rule.kind != kind)
            continue;
        // The rule's matchesWholePath choice, set in ParseWildcard, decides which form of the path
        // is compared.
        const std::string& subject = rule.matchesWholePath ? wholePath : fileName;
        if (WildcardMatch(rule.pattern.c_str(), subject.c_str()))
            return &rule;
    }
    return nullptr;
}

const Rule* MatchAutoRun(const std::vector<Rule>& rules, const char* valueName, const char* command)
{
    std::string trimmedName = TrimSubject(valueName);
    std::string trimmedCommand = TrimSubject(command);
    for (const Rule& rule : rules)
    {
        if (rule.kind == RuleKind::AutoRun && WildcardMatch(rule.pattern.c_str(), trimmedCommand.c_str()))
            return &rule;
        if (rule.kind == RuleKind::AutoRunName && WildcardMatch(rule.pattern.c_str(), trimmedName.c_str()))
            return &rule;
    }
    return nullptr;
}

// Class ids are matched like names: braces are literal and case is folded.
const Rule* MatchClassId(const std::vector<Rule>& rules, RuleKind kind, const char* classId)
{
    return MatchName(rules, kind, classId);
}

const Rule* MatchShellServiceObject(const std::vector<Rule>& rules, const char* classId,
                                    const char* dllPath)
{
    std::string trimmedClassId = TrimSubject(classId);
    std::string wholePath = TrimSubject(dllPath);
    std::string fileName = FileNamePart(wholePath);
    for (const Rule& rule : rules)
    {
        if (rule.kind != RuleKind::Sso)
            continue;
        // Class-id rules compare the class id, and dll: rules compare the path or its file name.
        // An empty path is matched only by patterns made entirely of stars.
        const std::string& subject =
            !rule.matchesDll ? trimmedClassId : (rule.matchesWholePath ? wholePath : fileName);
        if (WildcardMatch(rule.pattern.c_str(), subject.c_str()))
            return &rule;
    }
    return nullptr;
}

const Rule* MatchPort(const std::vector<Rule>& rules, int port, bool isTcp, bool isListening)
{
    for (const Rule& rule : rules)
    {
        // An Any rule passes both protocol tests below, so it fits tcp and udp alike.
        if (rule.kind != RuleKind::Port || rule.port != port)
            continue;
        if (rule.protocol == PortProtocol::Tcp && !isTcp)
            continue;
        if (rule.protocol == PortProtocol::Udp && isTcp)
            continue;
        if (rule.listeningOnly && !isListening)
            continue;
        return &rule;
    }
    return nullptr;
}

// For example, "\"%SystemRoot%\\notepad.exe\"   %1" with "C:\\Windows\\" gives
// "c:\\windows\\notepad.exe %1".
std::string NormalizeCommand(const std::string& command, const std::string& windowsDir)
{
    std::string folder = windowsDir;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    static const char* const kFolderVariables[] = {"%systemroot%", "%windir%"};
    std::string expanded;
    for (size_t i = 0; i < command.size();)
    {
        bool replaced = false;
        for (const char* variable : kFolderVariables)
        {
            size_t length = std::strlen(variable);
            // Near the end of the string substr returns fewer characters, so the comparison fails
            // and the byte is copied as it is.
            if (Lower(command.substr(i, length)) == variable)
            {
                expanded += folder;
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            expanded += command[i++];
    }
    std::string normalized;
    bool pendingBlank = false;
    for (char c : expanded)
    {
        if (c == '"')
            continue;
        if (IsBlank(c))
        {
            // Leading blanks are dropped, runs of blanks become one space, and trailing blanks
            // vanish because a pending blank is written only before another character.
            pendingBlank = !normalized.empty();
            continue;
        }
        if (pendingBlank)
            normalized += ' ';
        pendingBlank = false;
        normalized += FoldCase(c);
    }
    return normalized;
}

const Rule* MatchUnexpected(const std::vector<Rule>& rules, RuleKind kind, const char* name,
                            const char* value, const std::string& windowsDir)
{
    std::string lowerName = Lower(TrimSubject(name));
    std::string actual = TrimSubject(value);
    // Prefix values are only lowercased; the folder variables are expanded for file associations
    // alone.
    std::string actualForm = kind == RuleKind::FileAssoc ? NormalizeCommand(actual, windowsDir) : Lower(actual);
    const Rule* first = nullptr;
    for (const Rule& rule : rules)
    {
        // The name is compared exactly, with no wildcards, matching ParseExpectation's rule.
        if (rule.kind != kind || rule.pattern != lowerName)
            continue;
        std::string expectedForm =
            kind == RuleKind::FileAssoc ? NormalizeCommand(rule.expected, windowsDir) : Lower(rule.expected);
        // Any rule that expects the actual value clears the name; with two rules for one file
        // type, either command passes.
        if (expectedForm == actualForm)
            return nullptr;
        if (!first)
            first = &rule;
    }
    // Null when no rule names this subject, so names the rules do not know are never flagged.
    return first;
}

}  // namespace refdefs
