#pragma once
// The command grammar of one CLI mode as a tree of keywords and parameters, and the parser
// that walks a typed line through it the way the device does: unique abbreviations, the
// column of the first word it does not understand, ambiguous and incomplete commands.
#include "LabUtil.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zclab {

class CCliSession;

// Words and values of a parsed line, by the key their grammar node gives them.
struct CmdArgs {
    bool negate = false;
    std::map<std::string, std::string> values; // key -> value (keyword keys hold the keyword)
    std::map<std::string, size_t> columns;     // key -> column where its word starts
    std::vector<std::string> words;            // every matched word, keywords spelled out
    size_t endColumn = 0;                      // column just past the last word

    bool Has(const std::string& key) const { return values.count(key) > 0; }
    std::string Get(const std::string& key) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    size_t Column(const std::string& key) const;
};

using CmdHandler = std::function<void(CCliSession&, const CmdArgs&)>;

class CCmdNode {
public:
    enum class Kind { Root, Keyword, Word, Line, Number, Ipv4, Interface, VlanList };

    CCmdNode() = default;
    CCmdNode(Kind kind, std::string text, std::string help);

    // Builders; each returns the new child so grammars read as chains.
    CCmdNode& Kw(const std::string& word, const std::string& help, const std::string& key = {});
    CCmdNode& Word(const std::string& key, const std::string& help);
    CCmdNode& Line(const std::string& key, const std::string& help);
    CCmdNode& Number(const std::string& key, int lo, int hi, const std::string& help);
    CCmdNode& Ipv4(const std::string& key, const std::string& help);
    CCmdNode& Interface(const std::string& key, const std::string& help);
    CCmdNode& VlanList(const std::string& key, const std::string& help);

    // The line may end here.
    CCmdNode& Run(CmdHandler h);
    // The "no" form may end here (and runs the same handler with negate set).
    CCmdNode& NoToo() { m_noOk = true; return *this; }
    CCmdNode& NoOnly() { m_noOk = true; m_execOk = false; return *this; }
    // Minimum privilege level (15: privileged commands).
    CCmdNode& Priv(int level) { m_priv = level; return *this; }
    // The keyword "no" itself: the rest of the line is parsed from the root again.
    CCmdNode& MakeNegation() { m_negation = true; return *this; }
    // Output of this command may be filtered with "| include ...".
    CCmdNode& Pipe() { m_pipe = true; return *this; }
    // A subtree shared with another node (built once, owned by the tree).
    CCmdNode& Alias(const CCmdNode& target);

    Kind GetKind() const { return m_kind; }
    const std::string& Text() const { return m_text; }
    const std::string& Help() const { return m_help; }
    const std::string& Key() const { return m_key; }
    bool CanEnd(bool negate) const { return negate ? (m_noOk && m_handler != nullptr) : (m_execOk && m_handler != nullptr); }
    const CmdHandler& Handler() const { return m_handler; }
    bool Pipeable() const { return m_pipe; }
    int Privilege() const { return m_priv; }
    bool IsNegation() const { return m_negation; }
    const std::vector<const CCmdNode*>& Children() const { return m_view; }
    // Whether a parameter node accepts the word.
    bool Accepts(const std::string& word) const;
    // Placeholder shown by help: "WORD", "A.B.C.D", "<1-4094>".
    std::string Placeholder() const;

private:
    CCmdNode& Add(std::unique_ptr<CCmdNode> n);

    Kind m_kind = Kind::Root;
    std::string m_text;
    std::string m_help;
    std::string m_key;
    int m_lo = 0, m_hi = 0;
    int m_priv = 0;
    bool m_execOk = true;
    bool m_noOk = false;
    bool m_negation = false;
    bool m_pipe = false;
    CmdHandler m_handler;
    std::vector<std::unique_ptr<CCmdNode>> m_children;
    std::vector<const CCmdNode*> m_view; // own children and aliased ones
};

struct ParseResult {
    enum class Status { Ok, Empty, Invalid, Ambiguous, Incomplete };
    Status status = Status::Empty;
    size_t errorColumn = 0;      // Invalid: where the marker points
    std::string ambiguous;       // Ambiguous: the line up to and including the word
    const CCmdNode* node = nullptr;
    CmdArgs args;
};

// Parses `line` against the grammar under `root` for a user at `privilege`.
ParseResult ParseCommand(const CCmdNode& root, const std::string& line, int privilege);

// What "?" lists at the end of `line`: pairs of (word or placeholder, help).
std::vector<std::pair<std::string, std::string>> HelpFor(const CCmdNode& root, const std::string& line,
                                                         int privilege, bool& unrecognized);
// The unique completion of the last word of `line`, or empty.
std::string CompleteWord(const CCmdNode& root, const std::string& line, int privilege);

} // namespace zclab
