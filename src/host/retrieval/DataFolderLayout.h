#pragma once
// Where retrieved data goes inside a data folder (docs/datafolder-layout.md). Device names and
// commands come from outside: they are encoded so that they always stay one file name inside
// the folder.
#include <QString>

namespace DataFolderLayout {
// A file name for `name`: "/", "\", "%", ":", "*", "?", "\"", "<", ">", "|", control
// characters and a leading dot or blank become %XX; never empty, "." or ".."; long names are
// cut and given a hash so that two names never share a file.
QString SafeName(const QString& name);
// "config", "route", "arp", "mac", "cdp", "stp" (empty for other bits).
QString RetrievalExtension(unsigned flag);
// <folder>/<device>.<extension>
QString RetrievalFile(const QString& folder, const QString& device, unsigned flag);
// <folder>/<device>/<command>.txt
QString CommandFile(const QString& folder, const QString& device, const QString& command);
// <folder>/<device>/procedures/<alias>.txt
QString ProcedureFile(const QString& folder, const QString& device, const QString& alias);
// <configRoot>/<device>.config: the baseline configuration of a device.
QString BaselineFile(const QString& configRoot, const QString& device);
}
