/*
 * Turns device names, commands and procedure aliases into single file names, and builds the paths
 * of retrieved data from them. SafeName does all of the encoding; the path builders only join its
 * results under a folder. A device's free commands and procedures therefore land in a subfolder
 * named after the device.
 */
#include "DataFolderLayout.h"

#include "../netdata/NetworkData.h"

#include <QCryptographicHash>
#include <QDir>
#include <cstring>

QString DataFolderLayout::SafeName(const QString& name)
{
    // Works on UTF-8 bytes, so each escape stands for one byte and non-ASCII letters pass through
    // unchanged.
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    for (int i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // A lone "." becomes "%2E", and ".." becomes "%2E%2E": its first byte is escaped as
        // leading and its last as trailing.
        const bool leading = i == 0 && (c == '.' || c == ' ');
        const bool trailing = i == utf8.size() - 1 && (c == ' ' || c == '.');
        if (c < 0x20 || c == 0x7f || leading || trailing || std::strchr("/\\%:*?\"<>|", c))
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            out += static_cast<char>(c);
    }
    if (out.isEmpty())
        out = "%00";
    constexpr int kMax = 180; // leaves room for an extension within 255 bytes
    if (out.size() > kMax) {
        const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex().left(12);
        // 167 bytes leave room for '~' and 12 hex digits, so a 200-byte result becomes at most 167
        // bytes + "~" + hash = 180 bytes.
        int cut = kMax - 13;
        // Do not cut inside a UTF-8 sequence or a %XX escape.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80)
            --cut;
        // Every literal '%' was escaped above, so a '%' here starts an escape that the cut would
        // split.
        if (cut >= 2 && out[cut - 1] == '%')
            cut -= 1;
        else if (cut >= 3 && out[cut - 2] == '%')
            cut -= 2;
        out = out.left(cut) + '~' + hash;
    }
    return QString::fromUtf8(out);
}

QString DataFolderLayout::RetrievalExtension(unsigned flag)
{
    switch (flag) {
    case RetrieveFlag::Config: return QStringLiteral("config");
    case RetrieveFlag::Route: return QStringLiteral("route");
    case RetrieveFlag::Arp: return QStringLiteral("arp");
    case RetrieveFlag::Mac: return QStringLiteral("mac");
    case RetrieveFlag::Cdp: return QStringLiteral("cdp");
    case RetrieveFlag::Stp: return QStringLiteral("stp");
    default: return {};
    }
}

QString DataFolderLayout::RetrievalFile(const QString& folder, const QString& device, unsigned flag)
{
    return QDir(folder).filePath(SafeName(device) + '.' + RetrievalExtension(flag));
}

QString DataFolderLayout::CommandFile(const QString& folder, const QString& device, const QString& command)
{
    return QDir(folder).filePath(SafeName(device) + '/' + SafeName(command) + ".txt");
}

QString DataFolderLayout::ProcedureFile(const QString& folder, const QString& device, const QString& alias)
{
    return QDir(folder).filePath(SafeName(device) + "/procedures/" + SafeName(alias) + ".txt");
}

QString DataFolderLayout::BaselineFile(const QString& configRoot, const QString& device)
{
    return QDir(configRoot).filePath(SafeName(device) + ".config");
}
