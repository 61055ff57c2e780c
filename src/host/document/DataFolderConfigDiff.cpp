#include "DataFolderConfigDiff.h"

#include "netdata/NetworkData.h"
#include "retrieval/DataFolderLayout.h"

#include <QFile>
#include <dtl/dtl.hpp>
#include <string_view>
#include <unordered_map>

namespace {

// Lines a device prints differently on every read.
constexpr std::string_view kVolatilePrefixes[] = {
    "! Last configuration change", "! NVRAM config last updated", "! No configuration change since last restart",
    "Current configuration :", "ntp clock-period",
};

bool IsVolatile(std::string_view line)
{
    for (std::string_view p : kVolatilePrefixes) {
        if (line.substr(0, p.size()) == p)
            return true;
    }
    return false;
}

// One configuration file: its bytes, and per compared line its text (a view into the bytes)
// and its line number in the file.
struct ConfigFile {
    QByteArray bytes;
    std::vector<std::string_view> lines;
    std::vector<int> numbers;
};

bool Read(const QString& path, ConfigFile& file)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    file.bytes = f.readAll();
    const std::string_view all(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
    std::size_t start = 0;
    int number = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++number;
        if (!IsVolatile(line)) {
            file.lines.push_back(line);
            file.numbers.push_back(number);
        }
        start = end + 1;
    }
    return true;
}

} // namespace

bool IsVolatileConfigLine(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    return IsVolatile(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::vector<DeviceConfigDiff> DiffDataFolderConfigs(const QString& firstFolder, const QString& secondFolder,
                                                    const QStringList& devices)
{
    std::vector<DeviceConfigDiff> result;
    result.reserve(static_cast<std::size_t>(devices.size()));
    for (const QString& device : devices) {
        DeviceConfigDiff diff;
        diff.device = device;
        ConfigFile a, b;
        const bool hasA = Read(DataFolderLayout::RetrievalFile(firstFolder, device, RetrieveFlag::Config), a);
        const bool hasB = Read(DataFolderLayout::RetrievalFile(secondFolder, device, RetrieveFlag::Config), b);
        if (!hasA || !hasB) {
            diff.state = hasA ? DeviceConfigDiff::State::OnlyFirst
                       : hasB ? DeviceConfigDiff::State::OnlySecond
                              : DeviceConfigDiff::State::Missing;
            result.push_back(std::move(diff));
            continue;
        }
        if (a.lines == b.lines) {
            diff.state = DeviceConfigDiff::State::Unchanged;
            result.push_back(std::move(diff));
            continue;
        }
        // The diff runs on line numbers of a shared dictionary: comparing and copying
        // integers, not texts.
        std::unordered_map<std::string_view, int> ids;
        ids.reserve(a.lines.size() + b.lines.size());
        auto intern = [&ids](const std::vector<std::string_view>& lines) {
            std::vector<int> out;
            out.reserve(lines.size());
            for (std::string_view l : lines)
                out.push_back(ids.emplace(l, static_cast<int>(ids.size())).first->second);
            return out;
        };
        const std::vector<int> ia = intern(a.lines);
        const std::vector<int> ib = intern(b.lines);
        dtl::Diff<int> d(ia, ib);
        d.compose();
        // Within a run of changed lines the removed ones come first, as in a unified diff.
        std::vector<DeviceConfigDiff::Line> removed, added;
        auto flush = [&] {
            diff.lines.insert(diff.lines.end(), removed.begin(), removed.end());
            diff.lines.insert(diff.lines.end(), added.begin(), added.end());
            removed.clear();
            added.clear();
        };
        auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); };
        for (const auto& [elem, info] : d.getSes().getSequence()) {
            if (info.type == dtl::SES_DELETE) {
                const auto i = static_cast<std::size_t>(info.beforeIdx - 1);
                removed.push_back({'-', a.numbers[i], text(a.lines[i])});
            } else if (info.type == dtl::SES_ADD) {
                const auto i = static_cast<std::size_t>(info.afterIdx - 1);
                added.push_back({'+', b.numbers[i], text(b.lines[i])});
            } else {
                flush();
            }
        }
        flush();
        for (const auto& l : diff.lines)
            ++(l.mark == '+' ? diff.added : diff.removed);
        diff.state = diff.lines.empty() ? DeviceConfigDiff::State::Unchanged : DeviceConfigDiff::State::Changed;
        result.push_back(std::move(diff));
    }
    return result;
}
