#pragma once
// The command grammars of the CLI modes and the commands themselves (internal to the lab).
#include "CliSession.h"

namespace zclab {

// What follows "| " in a show command.
struct OutputFilter {
    enum class Kind { None, Include, Exclude, Begin, Section, Count };
    Kind kind = Kind::None;
    std::string pattern;
};

// A small regular expression matcher for output filters: literal characters, '.', '[...]',
// '*', '+', '?', '^', '$', '|' between alternatives, '\' escapes and '_' (a word boundary
// as the device reads it: blank, comma, brace, start or end). Runs in time linear in the
// product of pattern and text, whatever they contain.
class CLineMatcher {
public:
    // False when the pattern does not compile.
    bool Compile(const std::string& pattern);
    bool Matches(const std::string& text) const;

private:
    struct Atom {
        enum class Type { Char, Any, Class, Boundary } type = Type::Char;
        char ch = 0;
        bool negated = false;
        std::vector<std::pair<char, char>> ranges;
        char quant = 0; // 0, '*', '+', '?'
        bool Accepts(char c) const;
    };
    struct Branch {
        bool anchorStart = false;
        bool anchorEnd = false;
        std::vector<Atom> atoms;
    };
    bool MatchBranch(const Branch& b, const std::string& text) const;
    std::vector<Branch> m_branches;
};

struct CliCommands {
    static const CCmdNode& ExecTree();
    static const CCmdNode& ConfigTree();
    static const CCmdNode& InterfaceTree();
    static const CCmdNode& VlanTree();
    static const CCmdNode& LineTree();

    // Show commands (CliShow.cpp).
    static void ShowVersion(CCliSession& s, const CmdArgs& a);
    static void ShowClock(CCliSession& s, const CmdArgs& a);
    static void ShowPrivilege(CCliSession& s, const CmdArgs& a);
    static void ShowRunning(CCliSession& s, const CmdArgs& a);
    static void ShowStartup(CCliSession& s, const CmdArgs& a);
    static void ShowIpRoute(CCliSession& s, const CmdArgs& a);
    static void ShowArp(CCliSession& s, const CmdArgs& a);
    static void ShowMacTable(CCliSession& s, const CmdArgs& a);
    static void ShowCdp(CCliSession& s, const CmdArgs& a);
    static void ShowSpanningTree(CCliSession& s, const CmdArgs& a);
    static void ShowInterfaces(CCliSession& s, const CmdArgs& a);
    static void ShowIpInterfaceBrief(CCliSession& s, const CmdArgs& a);
    static void ShowVlan(CCliSession& s, const CmdArgs& a);
    static void Ping(CCliSession& s, const CmdArgs& a);

    static void ApplyFilter(std::deque<std::string>& lines, size_t start, const OutputFilter& f);

private:
    // Helpers that reach into the session's state.
    static InterfaceConfig& CurrentIf(CCliSession& s);
    static void SetMode(CCliSession& s, CCliSession::Mode m) { s.m_mode = m; }
    static CCliSession::Mode GetMode(const CCliSession& s) { return s.m_mode; }
    static void InterfaceCommand(CCliSession& s, const CmdArgs& a);
    static void InterfaceRange(CCliSession& s, const CmdArgs& a);
    static void IpAddress(CCliSession& s, const CmdArgs& a);
    static void IpRoute(CCliSession& s, const CmdArgs& a);
    static void Switchport(CCliSession& s, const CmdArgs& a);
    static void Banner(CCliSession& s, const CmdArgs& a);
    static void Username(CCliSession& s, const CmdArgs& a);
    static void Reload(CCliSession& s, const CmdArgs& a);
    static void AddModeCommands(CCmdNode& root, bool global);
    static void BuildExec(CCmdNode& root);
    static void BuildConfig(CCmdNode& root);
    static void BuildInterface(CCmdNode& root);
    static void BuildVlan(CCmdNode& root);
    static void BuildLine(CCmdNode& root);
};

} // namespace zclab
