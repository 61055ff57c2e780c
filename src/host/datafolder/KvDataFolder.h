#pragma once
// A data folder: a named folder of retrieved device data (docs/datafolder-layout.md). Its
// manifest, datafolder.xml inside it, records its name, catalogue type, creation time and the
// change task it belongs to, so a catalogue can be rebuilt from the folders alone.
#include <QString>
#include <QStringList>
#include <memory>
#include <set>

class KvDataFolder {
public:
    // Catalogue types.
    enum Type {
        TypeLive = 1,         // retrieved by hand from the live network
        TypeImport = 2,       // configuration files imported from disk
        TypeMapConfig = 3,    // configurations attached to a map
        TypeSchedule = 4,     // retrieved by a scheduled task
        TypeBenchmark = 7,    // a benchmark of a change task
    };
    static constexpr const char* kManifestName = "datafolder.xml";

    KvDataFolder(QString path, QString name, int type, QString taskName, qint64 createdMsUtc);

    QString GetDataFolderPath() const { return m_path; }
    QString GetName() const { return m_name; }
    int GetType() const { return m_type; }
    QString GetTaskName() const { return m_taskName; }
    qint64 GetCreateTimeMs() const { return m_created; }

    // A name for a new data folder: not empty, no path separators or control characters, not
    // "." or "..", no leading dot or blank, at most 120 characters. False with a message for
    // the user otherwise.
    static bool CheckIsValidName(const QString& name, QString& message);
    // Every catalogue type but map configurations.
    static std::set<int> GetAllTypeExcludeMapConfig();

    // Reads the manifest of the folder at `path`; null when it is not a data folder.
    static std::unique_ptr<KvDataFolder> ReadFromFolder(const QString& path);
    bool WriteManifest(QString* error = nullptr) const;

private:
    QString m_path;
    QString m_name;
    int m_type;
    QString m_taskName;
    qint64 m_created;
};
