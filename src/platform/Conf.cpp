/*
 * Holds an ini-style file as an ordered list of sections, each an ordered list of lines, so that
 * loading and saving again reproduces comments and lines it does not understand. Data::Parse turns
 * the text into this model and Data::Serialize turns it back. The public CConf methods only read
 * or edit the model under m_mutex and set the modified flag; nothing reaches disk until Save.
 * Instance keeps one CConf for the whole process and rebinds it to the current workspace's
 * settings file on each call.
 */
#include "Conf.h"
#include "FileHelper.h"
#include "KvFileSystem.h"
#include "Markup.h"
#include <QFileInfo>

namespace {

// A keyed line is rebuilt from key and value when written, so its raw text is not kept; every
// other line is written back exactly from raw.
struct Line {
    QString key;   // empty for a comment or a line kept verbatim
    QString value;
    QString raw;
};

struct Section {
    QString name;
    std::vector<Line> lines;
};

// All section and key lookups go through this, so "Foo" and "foo" name the same entry.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString Escape(const QString& v)
{
    QString out;
    for (QChar c : v) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    // Quotes are needed because Parse trims values. " a" is written as "\" a\"" and reads back
    // with its leading blank. A value that itself starts with a quote is wrapped too, so Unescape
    // strips only the added pair.
    const bool quote = !v.isEmpty() && (v.front().isSpace() || v.back().isSpace() || v.front() == QLatin1Char('"'));
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

QString Unescape(const QString& text)
{
    QString v = text;
    // Only one pair of enclosing quotes is removed.
    if (v.size() >= 2 && v.front() == QLatin1Char('"') && v.back() == QLatin1Char('"'))
        v = v.mid(1, v.size() - 2);
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash before any other character, or at the very end, is kept as it is, so "a\q"
        // reads back as "a\q".
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v[i + 1];
            if (n == QLatin1Char('n')) { out += QLatin1Char('\n'); ++i; continue; }
            if (n == QLatin1Char('r')) { out += QLatin1Char('\r'); ++i; continue; }
            if (n == QLatin1Char('t')) { out += QLatin1Char('\t'); ++i; continue; }
            if (n == QLatin1Char('\\')) { out += QLatin1Char('\\'); ++i; continue; }
        }
        out += v[i];
    }
    return out;
}

bool ValidKey(const QString& key)
{
    // Parse trims keys and splits at the first "=", so a key with outer blanks or an "=" would not
    // read back as itself. A leading ";" or "#" would turn the written line into a comment, and a
    // leading "[" could make it read as a section header.
    if (key.isEmpty() || key.trimmed() != key)
        return false;
    for (QChar c : key) {
        if (c == QLatin1Char('=') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return false;
    }
    const QChar first = key.front();
    return first != QLatin1Char(';') && first != QLatin1Char('#') && first != QLatin1Char('[');
}

bool ValidSection(const QString& s)
{
    // Parse trims the name inside the brackets, so outer blanks would be lost. An empty name is
    // accepted and refers to the unnamed first section.
    return !s.contains(QLatin1Char(']')) && !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')) &&
           s.trimmed() == s;
}

} // namespace

struct CConf::Data {
    QString file;
    std::vector<Section> sections; // the first one, named "", holds lines before any header
    // Set by any edit that changes something; cleared by Load and by a successful Save.
    bool modified = false;

    // The unnamed first section always exists, so lines before any header and keys set with an
    // empty section name have a place to go.
    Data() { sections.push_back(Section{}); }

    Section* Find(const QString& name)
    {
        for (Section& s : sections) {
            if (SameName(s.name, name))
                return &s;
        }
        return nullptr;
    }
    // Reuses the non-const search so the case-insensitive matching lives in one place.
    const Section* Find(const QString& name) const { return const_cast<Data*>(this)->Find(name); }

    static Line* FindLine(Section* s, const QString& key)
    {
        if (!s)
            return nullptr;
        for (Line& l : s->lines) {
            // Comment and verbatim lines have empty keys, so they never match.
            if (!l.key.isEmpty() && SameName(l.key, key))
                return &l;
        }
        return nullptr;
    }

    void Parse(const QString& text)
    {
        // Parse replaces the whole model; calling it twice does not merge two texts.
        sections.clear();
        sections.push_back(Section{});
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const QString t = line.trimmed();
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
                const QString name = t.mid(1, t.size() - 2).trimmed();
                if (Section* s = Find(name)) {
                    // A repeated header continues the earlier section.
                    Section moved = std::move(*s);
                    // The index is taken from the pointer before erase, and the moved section goes
                    // to the end so the lines that follow are added to it. "[a] x=1 [b] [a] y=2"
                    // ends as sections "", b, a, with a holding both x and y, and is written back
                    // in that order.
                    sections.erase(sections.begin() + (s - sections.data()));
                    sections.push_back(std::move(moved));
                } else {
                    sections.push_back(Section{name, {}});
                }
                continue;
            }
            Section& cur = sections.back();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Blank lines, comments and lines without "=" are kept as raw text.
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || eq < 0) {
                cur.lines.push_back(Line{QString(), QString(), line});
                continue;
            }
            // The key is everything before the first "=", so a value may itself contain "=".
            const QString key = line.left(eq).trimmed();
            if (key.isEmpty()) {
                // A line such as "=x" has no key and is kept as it is.
                cur.lines.push_back(Line{QString(), QString(), line});
                continue;
            }
            const QString value = Unescape(line.mid(eq + 1).trimmed());
            // Only one keyed line per key survives in a section, so a duplicate is gone from the
            // file after the next save.
            if (Line* existing = FindLine(&cur, key))
                existing->value = value; // the last one wins, as a reader of the file would expect
            else
                cur.lines.push_back(Line{key, value, QString()});
        }
        // Drop the blank line a trailing newline leaves.
        Section& last = sections.back();
        // Splitting "a=1\n" yields "a=1" and "", and the final empty piece would otherwise become
        // a blank raw line. Serialize ends every line with a newline, so the text comes back
        // unchanged.
        if (!last.lines.empty() && last.lines.back().key.isEmpty() && last.lines.back().raw.isEmpty())
            last.lines.pop_back();
    }

    QString Serialize() const
    {
        QString out;
        for (const Section& s : sections) {
            // Every section gets a header except the unnamed first one.
            if (!s.name.isEmpty() || &s != &sections.front()) {
                // A blank line goes before each header unless the text already ends with one. That
                // blank line reads back as a raw line of the previous section, so later saves add
                // no more.
                if (!out.isEmpty() && !out.endsWith(QLatin1String("\n\n")))
                    out += QLatin1Char('\n');
                out += QLatin1Char('[') + s.name + QLatin1String("]\n");
            }
            for (const Line& l : s.lines)
                out += (l.key.isEmpty() ? l.raw : l.key + QLatin1Char('=') + Escape(l.value)) + QLatin1Char('\n');
        }
        return out;
    }
};

CConf::CConf()
    : d(std::make_unique<Data>())
{
}

CConf::CConf(const QString& file)
    : CConf()
{
    Load(file);
}

CConf::~CConf() = default;

bool CConf::Load(const QString& file)
{
    std::lock_guard lock(m_mutex);
    // The model is replaced before reading, so a failed read leaves empty, unmodified settings
    // that are still bound to `file`.
    d = std::make_unique<Data>();
    d->file = file;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return true;
    QString text;
    if (!FileHelper::GetFileOnly(file, text))
        return false;
    d->Parse(text);
    return true;
}

bool CConf::Save()
{
    std::lock_guard lock(m_mutex);
    // The modified flag is cleared only after the write succeeds, so a failed Save can be retried
    // with the changes still in memory.
    if (d->file.isEmpty() || !FileHelper::SetFile(d->file, d->Serialize()))
        return false;
    d->modified = false;
    return true;
}

bool CConf::SaveAs(const QString& file)
{
    {
        // The path is set under its own lock because Save takes the same non-recursive mutex. The
        // new path stays bound even if the write then fails.
        std::lock_guard lock(m_mutex);
        d->file = file;
    }
    return Save();
}

QString CConf::GetFilePath() const
{
    std::lock_guard lock(m_mutex);
    return d->file;
}

bool CConf::IsModified() const
{
    std::lock_guard lock(m_mutex);
    return d->modified;
}

QString CConf::GetValue(const QString& section, const QString& key, const QString& defaultValue) const
{
    std::lock_guard lock(m_mutex);
    const Line* l = Data::FindLine(const_cast<Section*>(d->Find(section)), key);
    return l ? l->value : defaultValue;
}

int CConf::GetIntValue(const QString& section, const QString& key, int defaultValue) const
{
    int v = defaultValue;
    // The HasValue check keeps an absent key from being parsed at all; a value for which
    // CMarkup::ParseInt returns false also gives defaultValue.
    return HasValue(section, key) && CMarkup::ParseInt(GetValue(section, key), v) ? v : defaultValue;
}

bool CConf::GetBoolValue(const QString& section, const QString& key, bool defaultValue) const
{
    bool v = defaultValue;
    // As with integers: an absent key, or a value ParseBool rejects, gives defaultValue.
    return HasValue(section, key) && CMarkup::ParseBool(GetValue(section, key), v) ? v : defaultValue;
}

bool CConf::HasValue(const QString& section, const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return Data::FindLine(const_cast<Section*>(d->Find(section)), key) != nullptr;
}

bool CConf::SetValue(const QString& section, const QString& key, const QString& value)
{
    // Names are checked before anything is touched, so a rejected call does not even add an empty
    // section.
    if (!ValidKey(key) || !ValidSection(section))
        return false;
    std::lock_guard lock(m_mutex);
    Section* s = d->Find(section);
    if (!s) {
        // A new section goes after all existing ones and is written at the end of the file.
        d->sections.push_back(Section{section, {}});
        s = &d->sections.back();
    }
    if (Line* l = Data::FindLine(s, key)) {
        // Writing the same value again leaves the modified flag alone, so Instance will not save
        // because of it.
        if (l->value != value) {
            l->value = value;
            d->modified = true;
        }
        return true;
    }
    s->lines.push_back(Line{key, value, QString()});
    d->modified = true;
    return true;
}

bool CConf::SetIntValue(const QString& section, const QString& key, int value)
{
    return SetValue(section, key, QString::number(value));
}

bool CConf::SetBoolValue(const QString& section, const QString& key, bool value)
{
    // Booleans are stored as "1" and "0".
    return SetValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CConf::RemoveValue(const QString& section, const QString& key)
{
    std::lock_guard lock(m_mutex);
    Section* s = d->Find(section);
    if (!s)
        return false;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        // Parse and SetValue keep one keyed line per key in a section, so removing the first match
        // removes the key. The section itself stays, even if it is left empty.
        if (!it->key.isEmpty() && SameName(it->key, key)) {
            s->lines.erase(it);
            d->modified = true;
            return true;
        }
    }
    return false;
}

QStringList CConf::GetSections() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const Section& s : d->sections) {
        // The unnamed first section is not listed.
        if (!s.name.isEmpty())
            out.append(s.name);
    }
    return out;
}

QStringList CConf::GetKeys(const QString& section) const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    if (const Section* s = d->Find(section)) {
        for (const Line& l : s->lines) {
            if (!l.key.isEmpty())
                out.append(l.key);
        }
    }
    return out;
}

CConf* CConf::Instance()
{
    // One object for the whole process, created on the first call; bindMutex lets only one caller
    // at a time check the path and rebind.
    static CConf conf;
    static std::mutex bindMutex;
    std::lock_guard lock(bindMutex);
    KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    const QString file = fs ? fs->GetSettingsFile() : QString();
    // With no workspace the path is empty and rebinding loads empty settings. Changes made while
    // nothing is bound are then dropped, because Save fails without a file.
    if (file != conf.GetFilePath()) {
        if (conf.IsModified())
            conf.Save(); // the previous workspace keeps what was set for it
        conf.Load(file);
    }
    return &conf;
}
