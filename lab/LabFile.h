#pragma once
// Reads a lab file (docs/lab-file.md) into a LabSpec.
#include "LabDefinition.h"

#include <string>

namespace zclab {

class CLabFile {
public:
    // Reads `path`. False with "file:line: reason" in `error` on the first problem.
    static bool Load(const std::string& path, LabSpec& spec, std::string* error);
    // The same from text; `baseDir` anchors relative paths, `name` prefixes messages.
    static bool Parse(const std::string& text, const std::string& baseDir, const std::string& name, LabSpec& spec,
                      std::string* error);
    // The default host key file name inside the lab folder.
    static const char* DefaultHostKeyName() { return "ssh_host_ed25519_key"; }
};

} // namespace zclab
