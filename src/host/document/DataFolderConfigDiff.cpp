#include "DataFolderConfigDiff.h"

#include "retrieval/DataFolderLayout.h"
#include "netdata/NetworkData.h"

#include <QFile>
#include <dtl/dtl.hpp>

namespace {

bool ReadLines(const QString& path, std::vector<std::string>& lines, std::vector<int>& numbers)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> raw = f.readAll().split('\n');
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == raw.size() - 1 && line.isEmpty())
            break;
        if (IsVolatileConfigLine(QString::fromUtf8(line)))
            continue;
        lines.push_back(line.toStdString());
        numbers.push_back(i + 1);
    }
    return true;
}

} // namespace

bool IsVolatileConfigLine(const QString& line)
{
    return line.startsWith(QLatin1String("! Last configuration change")) ||
           line.startsWith(QLatin1String("! NVRAM config last updated")) ||
           line.startsWith(QLatin1String("! No configuration change since last restart")) ||
           line.startsWith(QLatin1String("Current configuration :")) ||
           line.startsWith(QLatin1String("ntp clock-period"));
}

std::vector<DeviceConfigDiff> DiffDataFolderConfigs(const QString& firstFolder, const QString& secondFolder,
                                                    const QStringList& devices)
{
    std::vector<DeviceConfigDiff> result;
    for (const QString& device : devices) {
        DeviceConfigDiff diff;
        diff.device = device;
        std::vector<std::string> a, b;
        std::vector<int> na, nb;
        const bool hasA = ReadLines(DataFolderLayout::RetrievalFile(firstFolder, device, RetrieveFlag::Config), a, na);
        const bool hasB = ReadLines(DataFolderLayout::RetrievalFile(secondFolder, device, RetrieveFlag::Config), b, nb);
        if (!hasA || !hasB) {
            diff.state = hasA ? DeviceConfigDiff::State::OnlyFirst
                       : hasB ? DeviceConfigDiff::State::OnlySecond
                              : DeviceConfigDiff::State::Missing;
            result.push_back(std::move(diff));
            continue;
        }
        dtl::Diff<std::string> d(a, b);
        d.compose();
        // Within a run of changed lines the removed ones come first, as in a unified diff.
        std::vector<DeviceConfigDiff::Line> removed, added;
        auto flush = [&] {
            diff.lines.insert(diff.lines.end(), removed.begin(), removed.end());
            diff.lines.insert(diff.lines.end(), added.begin(), added.end());
            removed.clear();
            added.clear();
        };
        for (const auto& [elem, info] : d.getSes().getSequence()) {
            if (info.type == dtl::SES_DELETE) {
                ++diff.removed;
                removed.push_back({'-', na[static_cast<std::size_t>(info.beforeIdx - 1)], QString::fromStdString(elem)});
            } else if (info.type == dtl::SES_ADD) {
                ++diff.added;
                added.push_back({'+', nb[static_cast<std::size_t>(info.afterIdx - 1)], QString::fromStdString(elem)});
            } else {
                flush();
            }
        }
        flush();
        diff.state = diff.lines.empty() ? DeviceConfigDiff::State::Unchanged : DeviceConfigDiff::State::Changed;
        result.push_back(std::move(diff));
    }
    return result;
}
