#pragma once
// Section/key settings kept in an ini-style text file (UTF-8):
//
//   ; comment
//   [Deskline]
//   NetworkDocTemplatesDesPath=/home/me/docs
//
// Section and key names match without regard to letter case and keep their first spelling.
// Values keep every character: line breaks, tabs and backslashes are escaped (\n \r \t \\), and a
// value with blanks at either end or starting with a quote is written in double quotes.
// Comments and lines the reader does not understand are kept and written back unchanged.
//
// CConf::Instance() is the settings of the workspace that is open now (its settings file,
// KvFileSystem::GetSettingsFile()); with no workspace it is an empty, unsaved set. Changes are
// kept in memory until Save(); when another workspace is opened, pending changes of the previous
// one are saved first.
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

class CConf {
public:
    CConf();
    // Binds to `file` and reads it when it exists.
    explicit CConf(const QString& file);
    ~CConf();
    CConf(const CConf&) = delete;
    CConf& operator=(const CConf&) = delete;

    static CConf* Instance();

    // Binds to `file` and reads it; a missing file gives empty settings and true. False (and
    // empty settings, still bound) when the file exists but cannot be read.
    bool Load(const QString& file);
    // Writes everything to the bound file atomically. False without a file or on failure.
    bool Save();
    bool SaveAs(const QString& file);
    QString GetFilePath() const;
    bool IsModified() const;

    QString GetValue(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    int GetIntValue(const QString& section, const QString& key, int defaultValue = 0) const;
    bool GetBoolValue(const QString& section, const QString& key, bool defaultValue = false) const;
    bool HasValue(const QString& section, const QString& key) const;
    // False for a key that is empty, has blanks at either end, or holds "=", ";", "#", "[" or a line
    // break, and for a section name with "]" or a line break.
    bool SetValue(const QString& section, const QString& key, const QString& value);
    bool SetIntValue(const QString& section, const QString& key, int value);
    bool SetBoolValue(const QString& section, const QString& key, bool value);
    bool RemoveValue(const QString& section, const QString& key);

    QStringList GetSections() const;
    QStringList GetKeys(const QString& section) const;

private:
    struct Data;
    mutable std::mutex m_mutex;
    std::unique_ptr<Data> d;
};
