/*
 * Implements CMarkup over a pugixml document. Impl owns the document and three node handles,
 * parent, main and child, that form the cursor; navigation only moves these handles, and edits
 * insert or remove nodes relative to them. Load and SetDoc go through Impl::Parse, which keeps
 * only a document with exactly one root element and leaves an empty document otherwise; each load
 * then resets the cursor. Save and GetDoc go through Impl::Serialize, and Save writes via
 * QSaveFile, so the target is replaced only on commit.
 */
#include "Markup.h"
#include <QFile>
#include <QSaveFile>
#include <pugixml.hpp>

namespace {

// parse_ws_pcdata_single keeps a whitespace-only text node that is an element's sole content, so
// "<a> </a>" reads back with data " " and not an empty string.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;
// Indentation only; format_no_declaration is not set, so the output starts with an XML
// declaration.
constexpr unsigned kFormat = pugi::format_indent;

std::string Utf8(const QString& s) { return s.toStdString(); }
QString FromUtf8(const char* s) { return QString::fromUtf8(s); }

// Letters are judged by Unicode category, so a name such as "größe" passes.
bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

bool IsNameChar(QChar c)
{
    return IsNameStart(c) || c.isDigit() || c.isMark() || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// Checked before adding elements and attributes, so pugixml is given no name that could not be
// parsed back; e.g. "1st" and "a b" fail, while "ns:item-2" passes.
bool IsValidName(const QString& name)
{
    if (name.isEmpty() || !IsNameStart(name[0]))
        return false;
    for (QChar c : name) {
        if (!IsNameChar(c))
            return false;
    }
    return true;
}

// An empty name matches any element; text, comment and declaration nodes never match.
bool NameMatches(const pugi::xml_node& n, const QString& name)
{
    return n.type() == pugi::node_element && (name.isEmpty() || FromUtf8(n.name()) == name);
}

// Joins only direct text and CDATA children, so <a>x<b>y</b>z</a> gives "xz". A null node gives an
// empty string.
QString TextOf(const pugi::xml_node& n)
{
    QString text;
    if (!n)
        return text;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            text += FromUtf8(c.value());
    }
    return text;
}

bool HasElementChild(const pugi::xml_node& n)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            return true;
    }
    return false;
}

// Refuses an element with element children, so setting data cannot erase a subtree. On success
// every child node, comments included, is removed, and empty data leaves no text node at all.
bool ReplaceText(pugi::xml_node n, const QString& data)
{
    if (!n || HasElementChild(n))
        return false;
    while (pugi::xml_node c = n.first_child())
        n.remove_child(c);
    if (!data.isEmpty())
        n.append_child(pugi::node_pcdata).set_value(Utf8(data).c_str());
    return true;
}

// Next element sibling after `from` (or the first under `parent` when `from` is null).
pugi::xml_node NextElement(const pugi::xml_node& parent, const pugi::xml_node& from, const QString& name)
{
    // Starting after `from` is what lets repeated FindElem calls step through same-named siblings
    // one at a time.
    pugi::xml_node n = from ? from.next_sibling() : parent.first_child();
    for (; n; n = n.next_sibling()) {
        if (NameMatches(n, name))
            return n;
    }
    return pugi::xml_node();
}

// Reuses an attribute of the same name, so setting "id" twice leaves one attribute holding the
// later value.
bool SetAttribute(pugi::xml_node n, const QString& name, const QString& value)
{
    if (!n || !IsValidName(name))
        return false;
    const std::string key = Utf8(name);
    pugi::xml_attribute a = n.attribute(key.c_str());
    if (!a)
        a = n.append_attribute(key.c_str());
    return a.set_value(Utf8(value).c_str());
}

// Collects the serializer's output in memory so Serialize can rewrite it before it is saved or
// returned.
struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

} // namespace

// When set, child is a child of main and main is a child of parent. Load, SetDoc and ResetPos
// bring the cursor back to the top level with no main and no child.
struct CMarkup::Impl {
    pugi::xml_document doc;
    pugi::xml_node parent;
    pugi::xml_node main;
    pugi::xml_node child;

    Impl() { parent = doc; }

    // pugixml handles compare by the node they refer to, so this is true exactly when the cursor
    // is at the document level.
    bool AtTop() const { return parent == doc; }

    QByteArray Serialize() const
    {
        ByteWriter w;
        doc.save(w, "\t", kFormat, pugi::encoding_utf8);
        // A reader turns raw carriage returns into line feeds; a character reference keeps
        // them. Our own markup never contains one, so every raw CR here is data.
        w.bytes.replace("\r", "&#13;");
        return w.bytes;
    }

    bool Parse(const QByteArray& bytes, QString* error)
    {
        // Discarding the old tree also invalidates the cursor handles; Load and SetDoc therefore
        // reset the cursor after each parse.
        doc.reset();
        const pugi::xml_parse_result r =
            doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), kParseOptions, pugi::encoding_auto);
        if (!r) {
            doc.reset();
            *error = QStringLiteral("%1 at offset %2").arg(FromUtf8(r.description())).arg(r.offset);
            return false;
        }
        // Root elements are counted after parsing because pugixml accepts several top-level
        // elements. A document holding only comments counts 0 and is rejected too.
        int roots = 0;
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            roots += n.type() == pugi::node_element ? 1 : 0;
        if (roots != 1) {
            doc.reset();
            *error = QStringLiteral("more than one root element");
            return false;
        }
        return true;
    }
};

CMarkup::CMarkup()
    : d(std::make_unique<Impl>())
{
}

CMarkup::~CMarkup() = default;

bool CMarkup::Load(const QString& path)
{
    m_error.clear();
    QFile f(path);
    bool ok = false;
    if (!f.open(QIODevice::ReadOnly)) {
        d->doc.reset();
        m_error = QStringLiteral("Cannot read \"%1\": %2").arg(path, f.errorString());
    } else {
        QString why;
        ok = d->Parse(f.readAll(), &why);
        if (!ok)
            m_error = QStringLiteral("\"%1\" is not well-formed XML: %2").arg(path, why);
    }
    // Reset whether the parse worked or not, since the old handles pointed into the discarded
    // tree.
    ResetPos();
    return ok;
}

bool CMarkup::SetDoc(const QString& xml)
{
    m_error.clear();
    bool ok = true;
    // Blank or whitespace-only text gives an empty document and true; Load, by contrast, passes
    // even an empty file to the parser.
    if (xml.trimmed().isEmpty()) {
        d->doc.reset();
    } else {
        QString why;
        ok = d->Parse(xml.toUtf8(), &why);
        if (!ok)
            m_error = QStringLiteral("Not well-formed XML: %1").arg(why);
    }
    ResetPos();
    return ok;
}

bool CMarkup::Save(const QString& path) const
{
    // An empty document returns false without creating or touching the file.
    if (!d->doc.document_element())
        return false; // an empty document is no XML file
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = d->Serialize();
    // On a short write cancelWriting discards QSaveFile's temporary file, so the old target stays
    // as it was.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString CMarkup::GetDoc() const
{
    // A document with no nodes gives an empty string, not a bare declaration.
    if (!d->doc.first_child())
        return QString();
    return QString::fromUtf8(d->Serialize());
}

void CMarkup::ResetPos()
{
    d->parent = d->doc;
    d->main = pugi::xml_node();
    d->child = pugi::xml_node();
}

// Keeps parent, so the level stays the same while the next FindElem starts again from its first
// element.
void CMarkup::ResetMainPos()
{
    d->main = pugi::xml_node();
    d->child = pugi::xml_node();
}

void CMarkup::ResetChildPos() { d->child = pugi::xml_node(); }

// When nothing is found, main and child keep their values, so a failed search does not lose the
// position.
bool CMarkup::FindElem(const QString& name)
{
    pugi::xml_node n = NextElement(d->parent, d->main, name);
    if (!n)
        return false;
    d->main = n;
    d->child = pugi::xml_node();
    return true;
}

bool CMarkup::FindChildElem(const QString& name)
{
    // With no main, FindElem() with an empty name first picks the first element of the level; if
    // the child search then fails, main remains on that element.
    if (!d->main && !FindElem())
        return false;
    pugi::xml_node n = NextElement(d->main, d->child, name);
    if (!n)
        return false;
    d->child = n;
    return true;
}

// Entering an element with no current child leaves main empty, so the next FindElem starts at that
// element's first child.
bool CMarkup::IntoElem()
{
    if (!d->main)
        return false;
    d->parent = d->main;
    d->main = d->child;
    d->child = pugi::xml_node();
    return true;
}

// The element that was main inside becomes child again, so a following FindChildElem continues
// after it.
bool CMarkup::OutOfElem()
{
    if (d->AtTop())
        return false;
    d->child = d->main;
    d->main = d->parent;
    // pugixml reports the document node as the root element's parent, so leaving the root returns
    // to the top level, where AtTop is true.
    d->parent = d->parent.parent();
    return true;
}

QString CMarkup::GetTagName() const { return d->main ? FromUtf8(d->main.name()) : QString(); }
QString CMarkup::GetChildTagName() const { return d->child ? FromUtf8(d->child.name()) : QString(); }
QString CMarkup::GetData() const { return TextOf(d->main); }
QString CMarkup::GetChildData() const { return TextOf(d->child); }

QString CMarkup::GetAttrib(const QString& name) const
{
    if (!d->main)
        return QString();
    return FromUtf8(d->main.attribute(Utf8(name).c_str()).value());
}

QString CMarkup::GetChildAttrib(const QString& name) const
{
    if (!d->child)
        return QString();
    return FromUtf8(d->child.attribute(Utf8(name).c_str()).value());
}

bool CMarkup::HasAttrib(const QString& name) const
{
    return d->main && d->main.attribute(Utf8(name).c_str());
}

// A missing attribute and a non-numeric one both give false; e.g. version="500 " gives 500 because
// ParseInt trims.
bool CMarkup::GetAttrib(const QString& name, int& value) const
{
    return HasAttrib(name) && ParseInt(GetAttrib(name), value);
}

bool CMarkup::ParseInt(const QString& text, int& value)
{
    bool ok = false;
    // Base 10 only, so "0x10" and "1.5" fail; "99999999999" fails as well because toInt reports
    // the overflow.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool CMarkup::ParseBool(const QString& text, bool& value)
{
    const QString t = text.trimmed();
    // E.g. " TRUE " gives true; "yes" and "2" fail and leave value unchanged.
    if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

bool CMarkup::FindData(const QString& name, QString& value)
{
    if (!FindElem(name))
        return false;
    // The text form succeeds even for an empty element; only the typed overloads can fail after
    // the element is found.
    value = GetData();
    return true;
}

bool CMarkup::FindData(const QString& name, int& value)
{
    // The cursor has already moved onto the element when its text fails to parse.
    return FindElem(name) && ParseInt(GetData(), value);
}

bool CMarkup::FindData(const QString& name, bool& value)
{
    return FindElem(name) && ParseBool(GetData(), value);
}

bool CMarkup::FindChildData(const QString& name, QString& value)
{
    if (!FindChildElem(name))
        return false;
    value = GetChildData();
    return true;
}

bool CMarkup::FindChildData(const QString& name, int& value)
{
    return FindChildElem(name) && ParseInt(GetChildData(), value);
}

bool CMarkup::FindChildData(const QString& name, bool& value)
{
    return FindChildElem(name) && ParseBool(GetChildData(), value);
}

bool CMarkup::AddElem(const QString& name, const QString& data)
{
    if (!IsValidName(name))
        return false;
    // At the top level an element can be added only while the document has no root, which keeps
    // the single-root rule that Parse enforces.
    if (d->AtTop() && d->doc.document_element())
        return false; // one root only
    // Inserting after main, not at the end, makes a run of AddElem calls produce siblings in call
    // order, even after FindElem has left the cursor partway through a level.
    pugi::xml_node n = d->main ? d->parent.insert_child_after(pugi::node_element, d->main)
                               : d->parent.append_child(pugi::node_element);
    if (!n)
        return false;
    n.set_name(Utf8(name).c_str());
    // The new element has no children, so this cannot fail; empty data leaves it as an empty
    // element.
    ReplaceText(n, data);
    d->main = n;
    d->child = pugi::xml_node();
    return true;
}

bool CMarkup::AddChildElem(const QString& name, const QString& data)
{
    if (!d->main || !IsValidName(name))
        return false;
    // As in AddElem, inserting after child keeps successive AddChildElem calls in call order.
    pugi::xml_node n = d->child ? d->main.insert_child_after(pugi::node_element, d->child)
                                : d->main.append_child(pugi::node_element);
    if (!n)
        return false;
    n.set_name(Utf8(name).c_str());
    ReplaceText(n, data);
    d->child = n;
    return true;
}

bool CMarkup::AddAttrib(const QString& name, const QString& value) { return SetAttribute(d->main, name, value); }
bool CMarkup::AddChildAttrib(const QString& name, const QString& value) { return SetAttribute(d->child, name, value); }
bool CMarkup::SetData(const QString& data) { return ReplaceText(d->main, data); }
bool CMarkup::SetChildData(const QString& data) { return ReplaceText(d->child, data); }

bool CMarkup::RemoveElem()
{
    if (!d->main)
        return false;
    // The previous element sibling becomes main, so a loop of FindElem and RemoveElem continues
    // with the element after the removed one. Removing the first element leaves no main, and the
    // next FindElem starts from the beginning.
    pugi::xml_node previous = d->main.previous_sibling();
    while (previous && previous.type() != pugi::node_element)
        previous = previous.previous_sibling();
    d->parent.remove_child(d->main);
    d->main = previous;
    // The child handle may point into the removed subtree, hence the reset.
    d->child = pugi::xml_node();
    return true;
}
