/*
 * Builds per-mode command grammars as trees and walks typed lines through them. Builder methods
 * hang keyword and parameter children off a node. Each child is owned by its parent and listed,
 * with any aliased children, in a view that every lookup reads. Choose picks the child that takes
 * the next token, preferring exact or uniquely abbreviated keywords over parameters; ParseCommand,
 * Walk, HelpFor and CompleteWord all advance through it. A negation keyword sends parsing back to
 * the root with a flag that hides the negation keyword, so the rest of the line is read as a plain
 * command.
 */
#include "CommandTree.h"
#include "InterfaceName.h"

namespace zclab {

std::string CmdArgs::Get(const std::string& key) const
{
    auto it = values.find(key);
    // A missing key yields an empty string, so callers cannot tell it from an empty value; Has
    // makes that distinction.
    return it == values.end() ? std::string() : it->second;
}

int CmdArgs::GetInt(const std::string& key, int fallback) const
{
    long long v = 0;
    // A missing key reaches ParseInt as an empty string; whenever ParseInt reports failure the
    // fallback is returned, and a parsed value is narrowed to int.
    return ParseInt(Get(key), v) ? static_cast<int>(v) : fallback;
}

size_t CmdArgs::Column(const std::string& key) const
{
    auto it = columns.find(key);
    // Returns 0 for an unknown key, the same as for a word at the start of the line.
    return it == columns.end() ? 0 : it->second;
}

CCmdNode::CCmdNode(Kind kind, std::string text, std::string help)
    : m_kind(kind), m_text(std::move(text)), m_help(std::move(help))
{
}

CCmdNode& CCmdNode::Add(std::unique_ptr<CCmdNode> n)
{
    // The level is copied when the child is added, so Priv must be set on the parent before its
    // children are built. Raising the parent later leaves existing children at the old level,
    // while calling Priv on a child raises that child alone.
    n->m_priv = m_priv; // children inherit the level of their parent unless raised
    // m_children owns the node, and the unique_ptr keeps its address stable when the vector grows,
    // which the raw pointer kept in m_view relies on.
    m_children.push_back(std::move(n));
    m_view.push_back(m_children.back().get());
    return *m_children.back();
}

CCmdNode& CCmdNode::Kw(const std::string& word, const std::string& help, const std::string& key)
{
    auto& n = Add(std::make_unique<CCmdNode>(Kind::Keyword, word, help));
    // Without an explicit key the keyword is its own key, so Get("vlan") on a matched "vlan"
    // returns "vlan".
    n.m_key = key.empty() ? word : key;
    return n;
}

CCmdNode& CCmdNode::Word(const std::string& key, const std::string& help)
{
    auto& n = Add(std::make_unique<CCmdNode>(Kind::Word, "WORD", help));
    n.m_key = key;
    return n;
}

CCmdNode& CCmdNode::Line(const std::string& key, const std::string& help)
{
    auto& n = Add(std::make_unique<CCmdNode>(Kind::Line, "LINE", help));
    n.m_key = key;
    return n;
}

CCmdNode& CCmdNode::Number(const std::string& key, int lo, int hi, const std::string& help)
{
    // Text stays empty because Placeholder builds the range text for numbers.
    auto& n = Add(std::make_unique<CCmdNode>(Kind::Number, "", help));
    n.m_key = key;
    n.m_lo = lo;
    n.m_hi = hi;
    return n;
}

CCmdNode& CCmdNode::Ipv4(const std::string& key, const std::string& help)
{
    auto& n = Add(std::make_unique<CCmdNode>(Kind::Ipv4, "A.B.C.D", help));
    n.m_key = key;
    return n;
}

CCmdNode& CCmdNode::Interface(const std::string& key, const std::string& help)
{
    auto& n = Add(std::make_unique<CCmdNode>(Kind::Interface, "INTERFACE", help));
    n.m_key = key;
    return n;
}

CCmdNode& CCmdNode::VlanList(const std::string& key, const std::string& help)
{
    // Shown as WORD in help, but Accepts still requires a valid VLAN list.
    auto& n = Add(std::make_unique<CCmdNode>(Kind::VlanList, "WORD", help));
    n.m_key = key;
    return n;
}

CCmdNode& CCmdNode::Run(CmdHandler h)
{
    // Returns this node rather than a child, so Run ends a chain at the node that may finish a
    // line.
    m_handler = std::move(h);
    return *this;
}

CCmdNode& CCmdNode::Alias(const CCmdNode& target)
{
    // Copies the target's view as it is now, so children added to the target afterwards do not
    // appear here. The target keeps ownership of the nodes and must outlive this node.
    for (const auto* c : target.Children())
        m_view.push_back(c);
    return *this;
}

bool CCmdNode::Accepts(const std::string& w) const
{
    // Keyword and root nodes fall to the default and accept nothing; keywords are matched by their
    // text in Choose instead.
    switch (m_kind) {
    case Kind::Word:
    case Kind::Line:
        return !w.empty();
    case Kind::Number:
        return ParseIntInRange(w, m_lo, m_hi).has_value();
    case Kind::Ipv4:
        return ParseIpv4(w).has_value();
    case Kind::Interface:
        return ParseInterfaceName(w).has_value();
    case Kind::VlanList:
        return ParseVlanList(w).has_value();
    default:
        return false;
    }
}

std::string CCmdNode::Placeholder() const
{
    // For lo 1 and hi 4094 this gives "<1-4094>".
    if (m_kind == Kind::Number)
        return "<" + std::to_string(m_lo) + "-" + std::to_string(m_hi) + ">";
    return m_text;
}

namespace {

// Outcome of matching at one token: the chosen node, the value to record and how many tokens it
// consumed, or a flag that the word abbreviated several keywords. A null node that is not
// ambiguous means no child took the word.
struct Step {
    const CCmdNode* node = nullptr;
    std::string value;
    size_t tokensUsed = 1;
    bool ambiguous = false;
};

// Chooses the child of `node` that takes tokens[i]; keywords win over parameters.
Step Choose(const CCmdNode& node, const CCmdNode& root, bool afterNo, const std::vector<Token>& tokens, size_t i,
            const std::string& line, int priv)
{
    Step s;
    const auto& tok = tokens[i];
    const CCmdNode* exact = nullptr;
    std::vector<const CCmdNode*> partial;
    // At the root, and right after "no", candidates come from the root, so "no" restarts the
    // grammar.
    const auto& children = (&node == &root || afterNo) ? root.Children() : node.Children();
    for (const auto* c : children) {
        if (c->Privilege() > priv || c->GetKind() != CCmdNode::Kind::Keyword)
            continue;
        // Skipping negation here stops "no no ..." from parsing.
        if (afterNo && c->IsNegation())
            continue;
        if (EqualsNoCase(tok.text, c->Text()))
            exact = c;
        else if (IsAbbreviationOf(tok.text, c->Text()))
            partial.push_back(c);
    }
    // An exact match beats partial ones: with keywords "in" and "interface", the word "in" picks
    // "in" instead of being ambiguous. The recorded value is the full keyword, so "conf" is stored
    // as "configure".
    if (exact || partial.size() == 1) {
        s.node = exact ? exact : partial.front();
        s.value = s.node->Text();
        return s;
    }
    if (partial.size() > 1) {
        s.ambiguous = true;
        return s;
    }
    // Parameters are tried only when no keyword matched, in the order they were added; the first
    // one that takes the word wins.
    for (const auto* c : children) {
        if (c->Privilege() > priv || c->GetKind() == CCmdNode::Kind::Keyword)
            continue;
        if (c->GetKind() == CCmdNode::Kind::Line) {
            s.node = c;
            // A Line takes the raw text from this word's column to the end, keeping inner spacing.
            // It trims trailing blanks and consumes every remaining token.
            std::string rest = line.substr(tok.column);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                rest.pop_back();
            s.value = rest;
            s.tokensUsed = tokens.size() - i;
            return s;
        }
        if (c->GetKind() == CCmdNode::Kind::Interface) {
            // The value is stored in the name's full form, whatever abbreviation was typed.
            if (auto n = ParseInterfaceName(tok.text)) {
                s.node = c;
                s.value = n->Full();
                return s;
            }
            // "GigabitEthernet 0/1": type and number as two words.
            if (i + 1 < tokens.size() && ParseInterfaceType(tok.text) && IsInterfaceNumber(tokens[i + 1].text)) {
                if (auto n = ParseInterfaceName(tok.text + tokens[i + 1].text)) {
                    s.node = c;
                    s.value = n->Full();
                    s.tokensUsed = 2;
                    return s;
                }
            }
            // An interface node never falls through to Accepts; if neither form parses, the next
            // parameter is tried.
            continue;
        }
        if (c->Accepts(tok.text)) {
            s.node = c;
            s.value = tok.text;
            return s;
        }
    }
    return s;
}

} // namespace

ParseResult ParseCommand(const CCmdNode& root, const std::string& line, int priv)
{
    ParseResult r;
    auto tokens = Tokenize(line);
    // A blank line keeps the default status Empty.
    if (tokens.empty())
        return r;
    const CCmdNode* node = &root;
    bool afterNo = false;
    size_t i = 0;
    while (i < tokens.size()) {
        Step s = Choose(*node, root, afterNo, tokens, i, line, priv);
        if (s.ambiguous) {
            r.status = ParseResult::Status::Ambiguous;
            // Reports the line from its first word through the ambiguous one; for "sh i" with "i"
            // ambiguous, it is "sh i".
            r.ambiguous = line.substr(tokens.front().column, tokens[i].column + tokens[i].text.size() - tokens.front().column);
            return r;
        }
        if (!s.node) {
            r.status = ParseResult::Status::Invalid;
            // The marker points at the start of the first word that no child accepted.
            r.errorColumn = tokens[i].column;
            return r;
        }
        // "no" adds no value entry, only the negate flag and a word; parsing then restarts at the
        // root with negation hidden.
        if (s.node->IsNegation()) {
            r.args.negate = true;
            afterNo = true;
            node = &root;
            r.args.words.push_back(s.value);
            r.args.endColumn = tokens[i].column + tokens[i].text.size();
            ++i;
            continue;
        }
        afterNo = false;
        const std::string& key = s.node->Key();
        // A repeated key overwrites its earlier value. For a two-word interface the column is that
        // of the type word, and endColumn runs to the end of the number word.
        r.args.values[key] = s.value;
        r.args.columns[key] = tokens[i].column;
        r.args.words.push_back(s.value);
        size_t last = i + s.tokensUsed - 1;
        r.args.endColumn = tokens[last].column + tokens[last].text.size();
        node = s.node;
        i += s.tokensUsed;
    }
    r.node = node;
    // A line that stops at the root, such as a bare "no", is incomplete.
    if (node == &root) {
        r.status = ParseResult::Status::Incomplete;
        return r;
    }
    if (node->CanEnd(r.args.negate)) {
        r.status = ParseResult::Status::Ok;
        return r;
    }
    // The line is incomplete when more words could follow, or when a plain-form node has no
    // handler. What remains has a handler but does not allow this form and has no children left,
    // such as a NoOnly node typed without "no", so the last word is marked invalid.
    if (!node->Children().empty() || (!r.args.negate && !node->Handler())) {
        r.status = ParseResult::Status::Incomplete;
        return r;
    }
    r.status = ParseResult::Status::Invalid;
    r.errorColumn = tokens.back().column;
    return r;
}

namespace {

// Walks all words but the last (or all, when `all`) and gives the node reached.
const CCmdNode* Walk(const CCmdNode& root, const std::string& line, const std::vector<Token>& tokens, size_t count,
                     int priv, bool& afterNo)
{
    const CCmdNode* node = &root;
    afterNo = false;
    size_t i = 0;
    while (i < count) {
        Step s = Choose(*node, root, afterNo, tokens, i, line, priv);
        // Fails when a word matches nothing, when it is ambiguous, or when a Line or two-word
        // interface would swallow the word being completed.
        if (!s.node || s.ambiguous || i + s.tokensUsed > count)
            return nullptr;
        if (s.node->IsNegation()) {
            afterNo = true;
            node = &root;
        } else {
            afterNo = false;
            node = s.node;
        }
        i += s.tokensUsed;
    }
    return node;
}

} // namespace

std::vector<std::pair<std::string, std::string>> HelpFor(const CCmdNode& root, const std::string& line, int priv,
                                                         bool& unrecognized)
{
    std::vector<std::pair<std::string, std::string>> out;
    unrecognized = false;
    auto tokens = Tokenize(line);
    // A trailing blank means "?" asks for the next word, so every typed word is walked. Otherwise
    // the last word is partial, and only keywords it abbreviates are listed.
    bool atNewWord = line.empty() || line.back() == ' ' || line.back() == '\t';
    size_t walkCount = atNewWord ? tokens.size() : tokens.size() - 1;
    bool afterNo = false;
    const CCmdNode* node = Walk(root, line, tokens, walkCount, priv, afterNo);
    if (!node) {
        unrecognized = true;
        return out;
    }
    const auto& children = (node == &root) ? root.Children() : node->Children();
    for (const auto* c : children) {
        if (c->Privilege() > priv || (afterNo && c->IsNegation()))
            continue;
        if (atNewWord) {
            // Parameters show their placeholder, such as "<1-4094>" or "A.B.C.D".
            out.push_back({c->GetKind() == CCmdNode::Kind::Keyword ? c->Text() : c->Placeholder(), c->Help()});
        } else if (c->GetKind() == CCmdNode::Kind::Keyword && IsAbbreviationOf(tokens.back().text, c->Text())) {
            out.push_back({c->Text(), c->Help()});
        }
    }
    // "<cr>" is offered only when the words so far already form a complete command at a non-root
    // node.
    if (atNewWord && node != &root && node->CanEnd(afterNo))
        out.push_back({"<cr>", ""});
    // An empty list counts as unrecognized, e.g. a partial word that abbreviates no keyword.
    if (out.empty())
        unrecognized = true;
    return out;
}

std::string CompleteWord(const CCmdNode& root, const std::string& line, int priv)
{
    auto tokens = Tokenize(line);
    // Only a partial last word can be completed; an empty line, or one ending in a space, yields
    // nothing.
    if (tokens.empty() || line.back() == ' ')
        return {};
    bool afterNo = false;
    const CCmdNode* node = Walk(root, line, tokens, tokens.size() - 1, priv, afterNo);
    if (!node)
        return {};
    const auto& children = (node == &root) ? root.Children() : node->Children();
    const CCmdNode* found = nullptr;
    for (const auto* c : children) {
        if (c->Privilege() > priv || c->GetKind() != CCmdNode::Kind::Keyword || (afterNo && c->IsNegation()))
            continue;
        // An exact match returns at once, and a second abbreviation match makes the word ambiguous
        // and yields nothing. With only "configure" matching, "conf" completes to "configure".
        if (EqualsNoCase(tokens.back().text, c->Text()))
            return c->Text();
        if (IsAbbreviationOf(tokens.back().text, c->Text())) {
            if (found)
                return {};
            found = c;
        }
    }
    return found ? found->Text() : std::string();
}

} // namespace zclab
