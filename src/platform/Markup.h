#pragma once
// CMarkup: an XML document in memory with a cursor that walks it element by element.
//
// Position. The cursor has three parts:
//   parent - the element whose children are the "current level"; at the top level it is the
//            document itself (whose only element is the root);
//   main   - the current element of that level, or none ("before the first");
//   child  - the current child of main, or none.
// Operations, and where they leave the cursor:
//   ResetPos()         top level, no main, no child.
//   ResetMainPos()     same level, no main, no child (the next FindElem starts at the first).
//   ResetChildPos()    no child.
//   FindElem(name)     the next element called `name` (any name when empty) after main at the
//                      current level becomes main; child reset. Not found: false, unchanged.
//   FindChildElem(n)   the next child of main called `n` after child becomes child. With no main,
//                      main first becomes the first element of the level. False: unchanged.
//   IntoElem()         main becomes parent; child (if any) becomes main, else no main. False when
//                      there is no main.
//   OutOfElem()        parent becomes main, the old main becomes child, the grandparent becomes
//                      parent. False at the top level.
//   AddElem(n, data)   adds an element after main (at the end of the level when there is no
//                      main); it becomes main; child reset. At the top level only one root is
//                      allowed. False for a bad name.
//   AddChildElem(n, d) adds a child of main after child (at the end when there is no child); it
//                      becomes child. False without main.
//   AddAttrib(n, v)    sets an attribute of main (replacing one of that name). False without main.
//   AddChildAttrib     the same on child.
// Data is the element's own text (its text and CDATA nodes joined); child elements are not part
// of it. Readers return an empty string when there is no such element or attribute.
//
// Typed readers, the form the timeline file uses: FindData(name, value) is FindElem(name) and
// then reading main's text; FindChildData(name, value) is FindChildElem(name) and reading the
// child's text. They return false when the element is missing or its text is not of that type
// (decimal integer with optional sign and surrounding blanks; bool "1"/"0"/"true"/"false"), and
// leave `value` untouched then; the cursor moves only when the element was found.
//
// Files are UTF-8 with an XML declaration, indented by a tab per level. Save writes a temporary
// file beside the target and renames it over the target, so a failed save leaves the old file.
// No DTD is processed and no entity other than the five predefined ones is expanded.
//
//   CMarkup xml;
//   xml.AddElem("calyxora"); xml.AddAttrib("version", 500); xml.IntoElem();
//   xml.AddElem("timeline"); xml.IntoElem();
//   xml.AddElem("virtualwidth", 1200);
//   xml.Save(path);
#include <QString>
#include <memory>
#include <string>

class CMarkup {
public:
    CMarkup();
    ~CMarkup();
    CMarkup(const CMarkup&) = delete;
    CMarkup& operator=(const CMarkup&) = delete;

    // Replace the document with a file's contents / a string. False on a missing or unreadable
    // file or malformed XML; the document is then empty and GetError() says why. The cursor is
    // reset either way. An empty string gives an empty document and true.
    bool Load(const QString& path);
    bool Load(const std::string& path) { return Load(QString::fromStdString(path)); }
    bool Load(const char* path) { return Load(QString::fromUtf8(path)); }
    bool SetDoc(const QString& xml);
    // Write the document (atomically). False when the file cannot be written.
    bool Save(const QString& path) const;
    bool Save(const std::string& path) const { return Save(QString::fromStdString(path)); }
    bool Save(const char* path) const { return Save(QString::fromUtf8(path)); }
    QString GetDoc() const;
    QString GetError() const { return m_error; }

    void ResetPos();
    void ResetMainPos();
    void ResetChildPos();

    bool FindElem(const QString& name = QString());
    bool FindChildElem(const QString& name = QString());
    bool IntoElem();
    bool OutOfElem();

    QString GetTagName() const;      // of main
    QString GetChildTagName() const; // of child
    QString GetData() const;         // text of main
    QString GetChildData() const;    // text of child
    QString GetAttrib(const QString& name) const;
    QString GetChildAttrib(const QString& name) const;
    bool HasAttrib(const QString& name) const;
    // Integer attribute of main; false (value untouched) when missing or not an integer.
    bool GetAttrib(const QString& name, int& value) const;

    bool FindData(const QString& name, QString& value);
    bool FindData(const QString& name, int& value);
    bool FindData(const QString& name, bool& value);
    bool FindChildData(const QString& name, QString& value);
    bool FindChildData(const QString& name, int& value);
    bool FindChildData(const QString& name, bool& value);

    bool AddElem(const QString& name, const QString& data = QString());
    bool AddElem(const QString& name, const char* data) { return AddElem(name, QString::fromUtf8(data)); }
    bool AddElem(const QString& name, int data) { return AddElem(name, QString::number(data)); }
    bool AddChildElem(const QString& name, const QString& data = QString());
    bool AddChildElem(const QString& name, const char* data) { return AddChildElem(name, QString::fromUtf8(data)); }
    bool AddChildElem(const QString& name, int data) { return AddChildElem(name, QString::number(data)); }
    bool AddAttrib(const QString& name, const QString& value);
    bool AddAttrib(const QString& name, const char* value) { return AddAttrib(name, QString::fromUtf8(value)); }
    bool AddAttrib(const QString& name, int value) { return AddAttrib(name, QString::number(value)); }
    bool AddChildAttrib(const QString& name, const QString& value);
    bool AddChildAttrib(const QString& name, int value) { return AddChildAttrib(name, QString::number(value)); }
    // Replace main's (child's) text. False without main (child) or when it has child elements.
    bool SetData(const QString& data);
    bool SetChildData(const QString& data);
    // Removes main; the element before it (if any) becomes main. False without main.
    bool RemoveElem();

    // Text helpers shared with callers that parse the same forms.
    static bool ParseInt(const QString& text, int& value);
    static bool ParseBool(const QString& text, bool& value);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_error;
};
