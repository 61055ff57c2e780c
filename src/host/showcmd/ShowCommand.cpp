/*
 * Turns a CLI command whose words hold "*" or "?" into the concrete commands for one device, using
 * the interface and switch-port names that CNetworkData holds for it. HasWildcard and
 * extendWildcardShowCommand both look only at the text before the first "|". Expansion walks the
 * words, turns the first wildcard word into an anchored, case-insensitive regular expression and
 * splices each matching name into the command. The remainder after that word is expanded by a
 * recursive call, so several wildcards give every combination.
 */
#include "ShowCommand.h"

#include "netdata/NetworkData.h"

#include <QRegularExpression>
#include <set>

CShowCommandConfig* CShowCommandConfig::Instance()
{
    // Function-local static: it is built on the first call, and C++11 makes that initialisation
    // thread-safe.
    static CShowCommandConfig instance;
    return &instance;
}

namespace {

// The part of a command a wildcard may stand in: everything before the first "|" (a filter
// such as "| include Gi*" is the device's business).
int CommandPartEnd(const QString& command)
{
    const int bar = command.indexOf(QLatin1Char('|'));
    return bar < 0 ? command.size() : bar;
}

bool IsWildcardWord(const QString& word)
{
    return word.contains(QLatin1Char('*')) || word.contains(QLatin1Char('?'));
}

QStringList InterfaceNames(const CNetworkData* data, const QString& device)
{
    QStringList names;
    if (!data)
        return names;
    const TopoDevice d = data->GetDevice(device);
    if (!d.isValid())
        return names;
    std::set<QString> seen;
    auto add = [&](const QString& n) {
        // Duplicates are judged on the lower-cased name, so "Gi0/1" and "gi0/1" give one entry,
        // spelled as first seen; interfaces come before switch ports.
        if (!n.isEmpty() && seen.insert(n.toLower()).second)
            names << n;
    };
    for (const TopoInterface& i : d.getTopoInterfaces())
        add(i.name);
    for (const SwitchPort& p : d.getSwitchPorts())
        add(p.name);
    return names;
}

// "*" any run of characters (slashes too: interface names hold them), "?" one character,
// everything else literal.
QString GlobPattern(const QString& word)
{
    // Each character is escaped on its own, so only "*" and "?" act specially; the caller anchors
    // the result, so "Gi0/?" matches "Gi0/1" but not "Gi0/10".
    QString re;
    for (const QChar c : word) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    return re;
}

} // namespace

bool CShowCommandConfig::HasWildcard(const QString& command)
{
    const QString head = command.left(CommandPartEnd(command));
    for (const QString& w : head.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (IsWildcardWord(w))
            return true;
    return false;
}

bool CShowCommandConfig::extendWildcardShowCommand(const QString& command, const QString& device,
                                                    const CNetworkData* networkData, QStringList& results) const
{
    results.clear();
    const QString cmd = command.trimmed();
    if (cmd.isEmpty())
        return false;
    if (!HasWildcard(cmd)) {
        results << cmd;
        return true;
    }
    // Expand the first wildcard word, then the rest of each result the same way (several
    // wildcards give every combination).
    const int end = CommandPartEnd(cmd);
    int pos = 0;
    // stop ends at the next space or at end, so a word written right against "|" takes no part of
    // the filter.
    while (pos < end) {
        while (pos < end && cmd.at(pos) == QLatin1Char(' '))
            ++pos;
        int stop = pos;
        while (stop < end && cmd.at(stop) != QLatin1Char(' '))
            ++stop;
        const QString word = cmd.mid(pos, stop - pos);
        if (IsWildcardWord(word)) {
            const QRegularExpression re(QRegularExpression::anchoredPattern(GlobPattern(word)),
                                        QRegularExpression::CaseInsensitiveOption);
            QStringList matched;
            for (const QString& name : InterfaceNames(networkData, device))
                if (re.match(name).hasMatch())
                    matched << name;
            // When no name matches, the whole command is returned unchanged, later wildcards
            // included.
            if (matched.isEmpty()) {
                results << cmd;
                return true;
            }
            const QString before = cmd.left(pos);
            const QString after = cmd.mid(stop);
            for (const QString& m : matched) {
                QStringList more;
                const QString rest = after;
                // Only the words after this one may still hold wildcards.
                if (HasWildcard(rest)) {
                    extendWildcardShowCommand(QStringLiteral("x") + rest, device, networkData, more);
                    for (const QString& r : more)
                        results << before + m + r.mid(1);
                } else {
                    results << before + m + rest;
                }
            }
            return true;
        }
        pos = stop;
    }
    results << cmd;
    return true;
}
