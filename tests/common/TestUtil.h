#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QByteArray>

namespace zctest {

// A scratch folder removed after the test; fails the test if it cannot be made.
class ScratchDir {
public:
    ScratchDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
private:
    QTemporaryDir m_dir;
};

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& data);

} // namespace zctest
