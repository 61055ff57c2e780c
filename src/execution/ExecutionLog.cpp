/*
 * Reads and writes the execution log, a text file of blocks that each open with a header line
 * holding the marker. CMappedFile maps the log read-only. NextMarkedLine and AfterLine step from
 * one line holding the marker to the next, so only those lines reach ParseHeader and its regex.
 * CollectDeviceLog gathers one device's and change's blocks into a string with LF line ends, while
 * ExportLog streams the whole file elsewhere. Both rewrite header times from UTC to local time
 * through LocalHeader, and MakeLogHeader writes the format ParseHeader reads back.
 */
#include "ExecutionLog.h"

#include "CMCommonUtil.h"
#include "ModelTypes.h"
#include "WinTypes.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <boost/regex.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace execlog {

namespace {

// Built once on first call and shared by every ParseHeader call. ParseHeader reads groups 1 and 2
// as device and change id, 3 to 8 as year, month, day, hour, minute and second, and 9 as the
// direction word.
const boost::regex& HeaderPattern()
{
    static const boost::regex re(
        R"(/#/#/#/\s(\S+)\s(\b\w+\b)\s(\d{4})-(\d{2})-(\d{2})\s(\d{2}):(\d{2}):(\d{2})\s(\b\w+))");
    return re;
}

// A read-only view of a whole file, paged in by the system as it is read.
class CMappedFile {
public:
    // On any failure the descriptor is closed and IsOpen stays false. An empty regular file opens
    // with Data() null and Size() zero, so readers must check Size before touching Data.
    explicit CMappedFile(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        struct stat st {};
        // Only regular files are mapped; a directory or device fails here.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            Close();
            return;
        }
        m_size = static_cast<std::size_t>(st.st_size);
        if (m_size > 0) {
            void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
            if (p == MAP_FAILED) {
                Close();
                return;
            }
            m_data = static_cast<const char*>(p);
            ::madvise(p, m_size, MADV_SEQUENTIAL);
        }
        m_ok = true;
    }
    ~CMappedFile() { Close(); }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    bool IsOpen() const { return m_ok; }
    const char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    // Resets the data pointer and descriptor, so the destructor's Close after a failed constructor
    // does nothing.
    void Close()
    {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), m_size);
        m_data = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

// The next line holding the marker at or after `from`: [lineBegin, lineEnd) without its "\n".
// False when there is none.
bool NextMarkedLine(const char* data, std::size_t size, std::size_t from, std::size_t& lineBegin,
                    std::size_t& lineEnd)
{
    // Also ends the walk on an empty file and once `from` has passed the last byte.
    if (from >= size)
        return false;
    const void* hit = ::memmem(data + from, size - from, kMarker.data(), kMarker.size());
    if (!hit)
        return false;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    std::size_t b = at;
    // Walks back to the start of the marker's line, but not before `from`. Example: in "ab\nx
    // /#/#/#/ y\n" from 0, the marker is at 5, b stops at 3, and the line is [3, 14).
    while (b > from && data[b - 1] != '\n')
        --b;
    // A marker in the middle of a line already passed belongs to that line.
    if (b == from && from > 0 && data[from - 1] != '\n') {
        while (b > 0 && data[b - 1] != '\n')
            --b;
    }
    const void* nl = std::memchr(data + at, '\n', size - at);
    lineBegin = b;
    // A last line without "\n" ends at the file's size.
    lineEnd = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : size;
    return true;
}

std::size_t AfterLine(const char* data, std::size_t size, std::size_t lineEnd)
{
    (void)data;
    // Steps over the "\n" at lineEnd. A line without one ends at size, so the result stays at size
    // and the walk ends.
    return lineEnd < size ? lineEnd + 1 : size;
}

// The block text without carriage returns (the log keeps the device's CR LF line ends).
void AppendWithoutCr(std::string& out, const char* b, const char* e)
{
    // Example: "a\r\nb\r\n" appends "a\nb\n".
    while (b < e) {
        const void* cr = std::memchr(b, '\r', static_cast<std::size_t>(e - b));
        const char* stop = cr ? static_cast<const char*>(cr) : e;
        out.append(b, stop);
        b = cr ? stop + 1 : e;
    }
}

std::string_view Trimmed(std::string_view line)
{
    // Only trailing CRs go; a CR inside the line stays.
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

QString MakeLogHeader(const QString& device, const QString& changeId, int direction, const SYSTEMTIME& t)
{
    // Fields are zero-padded, so month 3 is written "03". Any direction other than
    // CONFIG_TYPE_ROLLBACK is written as Configlet.
    return QString::asprintf("/#/#/#/ %s %s %.4d-%.2d-%.2d %.2d:%.2d:%.2d %s\n", device.toUtf8().constData(),
                             changeId.toUtf8().constData(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                             t.wSecond, direction == CONFIG_TYPE_ROLLBACK ? "Rollback" : "Configlet");
}

bool ParseHeader(std::string_view line, CLogHeader& out)
{
    // Most lines are device output: only lines with the marker are worth the pattern.
    if (line.size() < kMarker.size() || line.find(kMarker) == std::string_view::npos)
        return false;
    // Iterators over the string_view let the regex match the line in place.
    boost::match_results<std::string_view::const_iterator> m;
    try {
        if (!boost::regex_search(line.begin(), line.end(), m, HeaderPattern()))
            return false;
    } catch (const std::exception&) {
        return false; // a pathological line the engine gives up on is no header
    }
    // `out` is written only after a match, so a false return leaves its earlier content.
    out.device = m.str(1);
    out.changeId = m.str(2);
    out.direction = m.str(9);
    auto num = [&](int g) { return static_cast<WORD>(std::stoi(m.str(g))); };
    SYSTEMTIME t{};
    t.wYear = num(3);
    t.wMonth = num(4);
    t.wDay = num(5);
    t.wHour = num(6);
    t.wMinute = num(7);
    t.wSecond = num(8);
    out.time = t;
    // These offsets index into `line` itself, so LocalHeader must be given the same line. They
    // span from the year's first digit to just past the seconds' last digit.
    out.timeBegin = static_cast<std::size_t>(m.position(3));
    out.timeEnd = static_cast<std::size_t>(m.position(8) + m.length(8));
    return true;
}

std::string LocalHeader(std::string_view line, const CLogHeader& h)
{
    SYSTEMTIME local;
    if (!CCMCommonUtil::UTCToSystemTime(h.time, local))
        return std::string(line); // not a real time: left as written
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
    std::string out;
    out.reserve(line.size() + 4);
    // Text before and after the time is kept as is, including a trailing CR.
    out.append(line.substr(0, h.timeBegin));
    out.append(buf);
    out.append(line.substr(h.timeEnd));
    return out;
}

bool IsWithinHistory(const SYSTEMTIME& headerUtc, const SYSTEMTIME& executionEndUtc)
{
    std::int64_t diff = 0;
    if (CCMCommonUtil::CalcTimeDiff(headerUtc, executionEndUtc, diff))
        return true; // at or before the end
    if (CCMCommonUtil::IsInvalidSysTime(headerUtc) || CCMCommonUtil::IsInvalidSysTime(executionEndUtc))
        return false;
    // Later than the end: by at most one second, counted to the millisecond (whole seconds
    // would let a header 1.9 s late through).
    auto toDateTime = [](const SYSTEMTIME& t) {
        return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds), Qt::UTC);
    };
    // Example: with an end of 10:00:00.000, a header at 10:00:01.000 gives 1000 and is taken; one
    // at 10:00:01.001 gives 1001 and is not.
    return toDateTime(executionEndUtc).msecsTo(toDateTime(headerUtc)) <= 1000;
}

bool CollectDeviceLog(const QString& logPath, const QString& device, const QString& changeId,
                      const SYSTEMTIME* historyEnd, CDeviceLog& out)
{
    // Reset first, so a false return leaves an empty log with lastHeaderLine at -1.
    out = CDeviceLog();
    CMappedFile file(logPath);
    if (!file.IsOpen())
        return false;
    const char* data = file.Data();
    const std::size_t size = file.Size();
    const std::string dev = device.toStdString();
    const std::string chg = changeId.toStdString();
    // Headers of other devices and changes fail this fixed prefix; only candidates meet the pattern.
    const std::string prefix = std::string(kMarker) + " " + dev + " " + chg + " ";
    // Counts the "\n" characters already in out.text, which gives each taken header's line index.
    int lines = 0;

    std::size_t pos = 0;
    std::size_t lb = 0, le = 0;
    CLogHeader h;
    while (NextMarkedLine(data, size, pos, lb, le)) {
        const std::string_view line(data + lb, le - lb);
        const std::size_t next = AfterLine(data, size, le);
        const std::size_t marker = line.find(kMarker);
        // After the prefix test, ParseHeader and the exact device and change comparison confirm
        // that the whole line is this block's header.
        const bool taken = marker != std::string_view::npos && line.substr(marker).substr(0, prefix.size()) == prefix &&
                           ParseHeader(line, h) && h.device == dev && h.changeId == chg &&
                           (!historyEnd || IsWithinHistory(h.time, *historyEnd));
        if (!taken) {
            pos = next;
            continue;
        }
        // The block runs up to the next header line of any device (a marked line that is no
        // header is part of the block).
        std::size_t scan = next, nb = 0, ne = 0;
        std::size_t blockEnd = size;
        CLogHeader nh;
        while (NextMarkedLine(data, size, scan, nb, ne)) {
            if (ParseHeader(std::string_view(data + nb, ne - nb), nh)) {
                blockEnd = nb;
                break;
            }
            scan = AfterLine(data, size, ne);
        }
        // Example: a first block of a header and three body lines brings `lines` to 4, so the
        // second taken header gets lastHeaderLine 4.
        out.lastHeaderLine = lines;
        out.text += LocalHeader(Trimmed(line), h);
        out.text += '\n';
        ++lines;
        const std::size_t before = out.text.size();
        AppendWithoutCr(out.text, data + next, data + blockEnd);
        // A body without a final line end gets one, so the next header starts a fresh line; an
        // empty body adds nothing.
        if (out.text.size() > before && out.text.back() != '\n')
            out.text += '\n';
        lines += static_cast<int>(std::count(out.text.begin() + static_cast<std::ptrdiff_t>(before), out.text.end(), '\n'));
        ++out.blocks;
        // Resumes at the next header, which may open another block of this same device.
        pos = blockEnd;
    }
    return true;
}

bool ExportLog(const QString& logPath, const QString& target, const std::function<void(int)>& progress, QString* why)
{
    CMappedFile file(logPath);
    if (!file.IsOpen()) {
        if (why)
            *why = QString("cannot read %1").arg(logPath);
        return false;
    }
    // Binary mode copies the bytes unchanged, CRs included.
    FILE* outFile = std::fopen(QFile::encodeName(target).constData(), "wb");
    if (!outFile) {
        if (why)
            *why = QString("cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    std::vector<char> buffer(1 << 20);
    // The vector outlives the stream, because fclose runs while it is still in scope.
    std::setvbuf(outFile, buffer.data(), _IOFBF, buffer.size());

    const char* data = file.Data();
    const std::size_t size = file.Size();
    bool ok = true;
    auto write = [&](const char* p, std::size_t n) {
        // After the first failed write, later writes are skipped and `ok` stays false.
        if (ok && n && std::fwrite(p, 1, n, outFile) != n)
            ok = false;
    };
    // Progress is reported at the first line end past each 8 MiB step, so a 100 MiB log reports
    // about 8, 16 and so on percent.
    constexpr std::size_t kProgressStep = 8u << 20;
    std::size_t nextProgress = kProgressStep;
    if (progress)
        progress(0);
    std::size_t pos = 0;
    std::size_t lb = 0, le = 0;
    CLogHeader h;
    while (ok && NextMarkedLine(data, size, pos, lb, le)) {
        // The bytes between the previous marked line and this one are copied verbatim.
        write(data + pos, lb - pos);
        const std::string_view line(data + lb, le - lb);
        // A marked line that is no header is copied unchanged. A header keeps its trailing CR,
        // because the line is not trimmed.
        if (ParseHeader(line, h)) {
            const std::string local = LocalHeader(line, h);
            write(local.data(), local.size());
        } else {
            write(line.data(), line.size());
        }
        write("\n", 1);
        pos = AfterLine(data, size, le);
        if (progress && pos >= nextProgress) {
            progress(static_cast<int>(static_cast<double>(pos) * 100.0 / static_cast<double>(size)));
            nextProgress = pos + kProgressStep;
        }
    }
    // This copies what follows the last marked line. When that line ended the file without "\n",
    // pos equals size and nothing is added.
    if (pos < size) {
        write(data + pos, size - pos);
        if (data[size - 1] != '\n')
            write("\n", 1); // every line ends with a line end, the last one too
    }
    // fclose flushes the buffer, so a write failure may show up only here.
    if (std::fclose(outFile) != 0)
        ok = false;
    if (!ok && why)
        *why = QString("cannot write %1").arg(target);
    // 100 is reported only on success.
    if (ok && progress)
        progress(100);
    return ok;
}

} // namespace execlog
