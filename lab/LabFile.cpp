/*
 * Reads a lab file into a LabSpec. Load reads the file and takes its folder as the base for
 * relative paths, and Parse hands the text to CParser, whose Run walks the lines once. Top-level
 * keywords first close the open block. Lines inside an open credentials, device or defaults block
 * go to CredentialsLine or DeviceLine, and a "config" line switches to copying raw lines until
 * "end". A closed device block becomes one DeviceSpec per expanded name, and any error stops the
 * run with a message carrying the file name and line.
 */
#include "LabFile.h"
#include "InterfaceName.h"
#include "LabUtil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zclab {

namespace fs = std::filesystem;

namespace {

// A path named in a lab file: relative, and inside the lab folder.
bool ResolveInside(const std::string& baseDir, const std::string& rel, std::string& out)
{
    // The check is lexical: absolute paths and any ".." component are refused. So "keys/a.pub"
    // resolves to baseDir/keys/a.pub, while "../a.pub" fails.
    fs::path p(rel);
    if (rel.empty() || p.is_absolute())
        return false;
    for (const auto& part : p)
        if (part == "..")
            return false;
    out = (fs::path(baseDir) / p).lexically_normal().string();
    return true;
}

bool ReadFile(const std::string& path, std::string& out)
{
    // Binary mode keeps the bytes as stored; callers deal with line endings.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

class CParser {
public:
    CParser(const std::string& baseDir, const std::string& name, LabSpec& spec)
        : m_baseDir(baseDir), m_name(name), m_spec(spec)
    {
    }

    bool Run(const std::string& text, std::string* error)
    {
        // The spec is reset first, so leftovers from an earlier use of the same LabSpec never mix
        // into this lab. On failure it keeps whatever was parsed up to the error.
        m_spec = LabSpec{};
        m_spec.baseDir = m_baseDir;
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++m_lineNo;
            // A trailing CR is removed so files with CR LF line ends read the same.
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            // Configuration lines are kept untrimmed and unfiltered, so indentation and lines
            // starting with '#' reach the device as typed. Only a line that trims to "end" closes
            // the block.
            if (m_inConfig) {
                if (Trim(raw) == "end") {
                    m_inConfig = false;
                    continue;
                }
                m_device.config.push_back(raw);
                continue;
            }
            std::string line = Trim(raw);
            if (line.empty() || line[0] == '#')
                continue;
            if (!Line(line))
                return Fail(error);
        }
        if (m_inConfig) {
            m_error = "a \"config\" block is not closed by \"end\"";
            return Fail(error);
        }
        // The last block has no following keyword to close it, so it is flushed here before the
        // final checks. Then the lab must have a device, and when no host-key line named a key
        // file and a folder is known, the default key file in that folder is used.
        if (!CloseBlock())
            return Fail(error);
        if (m_spec.devices.empty()) {
            // Line number 0 makes Fail leave the line out, since this error concerns the whole
            // file.
            m_lineNo = 0;
            m_error = "the lab has no devices";
            return Fail(error);
        }
        if (m_spec.hostKeyPath.empty() && !m_baseDir.empty())
            m_spec.hostKeyPath = (fs::path(m_baseDir) / CLabFile::DefaultHostKeyName()).string();
        return true;
    }

private:
    enum class Block { None, Credentials, Device, Defaults };

    // Gives e.g. "lab.txt:12: unknown keyword ..." or, with m_lineNo 0, "lab.txt: the lab has no
    // devices".
    bool Fail(std::string* error)
    {
        if (error)
            *error = m_name + (m_lineNo ? ":" + std::to_string(m_lineNo) : "") + ": " + m_error;
        return false;
    }

    bool Err(const std::string& msg)
    {
        m_error = msg;
        return false;
    }

    bool Int(const std::string& text, int lo, int hi, int& out, const char* what)
    {
        auto v = ParseIntInRange(text, lo, hi);
        if (!v)
            return Err(std::string(what) + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       ", not \"" + text + "\"");
        out = *v;
        return true;
    }

    // Commits the open block to the spec and leaves no block open. A defaults block only becomes
    // the template here, so it affects devices declared after it.
    bool CloseBlock()
    {
        if (m_block == Block::Credentials) {
            if (m_creds.users.empty())
                return Err("credentials " + m_creds.name + " have no user");
            m_spec.credentials.push_back(m_creds);
        } else if (m_block == Block::Device) {
            for (const auto& name : m_deviceNames) {
                DeviceSpec d = m_device;
                d.name = name;
                // "{n}" in a ranged device's configuration and banner is its number.
                if (m_deviceNames.size() > 1 || m_rangeTail != std::string::npos) {
                    // The number is the name without its m_rangeHead leading and m_rangeTail
                    // trailing characters. For "sw{1..3}" head is 2 and tail 0, so the name "sw2"
                    // yields "2".
                    std::string number = name.substr(m_rangeHead, name.size() - m_rangeHead - m_rangeTail);
                    // Each search resumes after the inserted number, so a replacement is never
                    // scanned again.
                    for (auto* lines : {&d.config, &d.banner})
                        for (auto& l : *lines)
                            for (size_t p = l.find("{n}"); p != std::string::npos; p = l.find("{n}", p + number.size()))
                                l.replace(p, 3, number);
                }
                m_spec.devices.push_back(std::move(d));
            }
        } else if (m_block == Block::Defaults) {
            m_defaults = m_device;
        }
        m_block = Block::None;
        return true;
    }

    bool Line(const std::string& line)
    {
        auto words = SplitWords(line);
        const std::string& kw = words[0];
        // rest is the line after the keyword, trimmed, for values that may contain blanks.
        std::string rest = Trim(line.substr(kw.size()));

        if (kw == "lab") {
            if (!CloseBlock())
                return false;
            m_spec.name = rest;
            return true;
        }
        if (kw == "host-key") {
            if (!CloseBlock())
                return false;
            if (!ResolveInside(m_baseDir, rest, m_spec.hostKeyPath))
                return Err("host-key must name a file inside the lab folder, not \"" + rest + "\"");
            return true;
        }
        if (kw == "base-port") {
            if (!CloseBlock())
                return false;
            return Int(rest, 0, 65000, m_spec.basePort, "base-port");
        }
        // Inside a device or defaults block, "credentials" names the set the device uses and goes
        // to DeviceLine, so it does not start a new block there.
        if (kw == "credentials" && m_block != Block::Device && m_block != Block::Defaults) {
            if (!CloseBlock())
                return false;
            if (words.size() != 2)
                return Err("write \"credentials NAME\"");
            // The duplicate check runs after CloseBlock, so it also catches a name equal to the
            // credentials block just closed.
            for (const auto& c : m_spec.credentials)
                if (c.name == words[1])
                    return Err("credentials " + words[1] + " are defined twice");
            m_creds = CredentialsSpec{};
            m_creds.name = words[1];
            m_block = Block::Credentials;
            return true;
        }
        if (kw == "defaults") {
            if (!CloseBlock())
                return false;
            m_device = m_defaults;
            m_block = Block::Defaults;
            return true;
        }
        if (kw == "device") {
            if (!CloseBlock())
                return false;
            if (words.size() != 2)
                return Err("write \"device NAME\" (a name without blanks)");
            std::string err;
            m_deviceNames = ExpandRange(words[1], &err);
            // m_rangeHead is npos when the name has no '{'. m_rangeTail stays npos unless both
            // braces are present.
            size_t open = words[1].find('{'), close = words[1].find('}');
            m_rangeHead = open;
            m_rangeTail = (open != std::string::npos && close != std::string::npos) ? words[1].size() - close - 1
                                                                                   : std::string::npos;
            if (m_deviceNames.empty())
                return Err(err);
            // Every device starts from the defaults as they stand at this point.
            m_device = m_defaults;
            m_block = Block::Device;
            return true;
        }
        if (kw == "link") {
            if (!CloseBlock())
                return false;
            if (words.size() != 5)
                return Err("write \"link DEVICE INTERFACE DEVICE INTERFACE\"");
            // The device and interface names of a link are stored as written; nothing here checks
            // them against the devices.
            m_spec.links.push_back({words[1], words[2], words[3], words[4]});
            return true;
        }
        if (m_block == Block::Credentials)
            return CredentialsLine(words, rest);
        if (m_block == Block::Device || m_block == Block::Defaults)
            return DeviceLine(words, rest);
        return Err("unknown keyword \"" + kw + "\"");
    }

    bool CredentialsLine(const std::vector<std::string>& w, const std::string& rest)
    {
        if (w[0] == "enable-secret") {
            if (w.size() != 2)
                return Err("write \"enable-secret SECRET\" (no blanks)");
            m_creds.enableSecret = w[1];
            return true;
        }
        if (w[0] != "user")
            return Err("unknown keyword \"" + w[0] + "\" in credentials (user, enable-secret)");
        if (w.size() < 2)
            return Err("write \"user NAME password SECRET [privilege N] [key FILE]\"");
        UserSpec u;
        u.name = w[1];
        // Options come as keyword-value pairs after the user name. A repeated password or
        // privilege replaces the earlier value, while keys from several key files accumulate.
        for (size_t i = 2; i < w.size(); i += 2) {
            if (i + 1 >= w.size())
                return Err("\"" + w[i] + "\" needs a value");
            const std::string& v = w[i + 1];
            if (w[i] == "password") {
                u.password = v;
            } else if (w[i] == "privilege") {
                if (!Int(v, 0, 15, u.privilege, "privilege"))
                    return false;
            } else if (w[i] == "key") {
                std::string path, text;
                if (!ResolveInside(m_baseDir, v, path))
                    return Err("key must name a file inside the lab folder, not \"" + v + "\"");
                if (!ReadFile(path, text))
                    return Err("cannot read the public key file " + path);
                // Every trimmed, non-empty line of the key file that does not start with '#'
                // counts as one public key.
                for (auto& l : SplitLines(text))
                    if (!l.empty() && l[0] != '#')
                        u.keys.push_back(l);
                if (u.keys.empty())
                    return Err("no public key in " + path);
            } else {
                return Err("unknown user option \"" + w[i] + "\" (password, privilege, key)");
            }
        }
        // A user needs at least one way to log in.
        if (u.password.empty() && u.keys.empty())
            return Err("user " + u.name + " has neither a password nor a key");
        (void)rest;
        m_creds.users.push_back(std::move(u));
        return true;
    }

    static std::vector<std::string> SplitLines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l))
            out.push_back(Trim(l));
        return out;
    }

    bool DeviceLine(const std::vector<std::string>& w, const std::string& rest)
    {
        // m_device holds whichever device or defaults block is being built.
        auto& d = m_device;
        const std::string& kw = w[0];
        if (kw == "kind") {
            if (rest == "router")
                d.kind = DeviceKind::Router;
            else if (rest == "switch")
                d.kind = DeviceKind::Switch;
            else
                return Err("kind is router or switch, not \"" + rest + "\"");
            return true;
        }
        if (kw == "model") {
            d.model = rest;
            return true;
        }
        if (kw == "version") {
            d.version = rest;
            return true;
        }
        if (kw == "credentials") {
            d.credentials = rest;
            return true;
        }
        if (kw == "banner") {
            d.banner.push_back(rest);
            return true;
        }
        if (kw == "interface" || kw == "interfaces") {
            // Each word may be a range. Every resulting name must parse as a physical port and is
            // stored in full form, so "gi0/1" becomes "GigabitEthernet0/1".
            for (size_t i = 1; i < w.size(); ++i) {
                std::string err;
                auto names = ExpandRange(w[i], &err);
                if (names.empty())
                    return Err(err);
                for (const auto& n : names) {
                    auto parsed = ParseInterfaceName(n);
                    if (!parsed || !parsed->IsPhysical())
                        return Err("\"" + n + "\" is not a physical interface name");
                    d.interfaces.push_back(parsed->Full());
                }
            }
            return true;
        }
        if (kw == "latency")
            return Int(rest, 0, 600000, d.faults.latencyMs, "latency");
        if (kw == "reload-time")
            return Int(rest, 0, 600000, d.reloadMs, "reload-time");
        if (kw == "ssh-kex") {
            d.sshKex = rest;
            return true;
        }
        if (kw == "ssh-auth") {
            // Commas become blanks, so "password,publickey" is stored as "password publickey".
            std::string list = rest;
            for (char& c : list)
                if (c == ',')
                    c = ' ';
            if (SplitWords(list).empty())
                return Err("ssh-auth needs at least one method (password, keyboard-interactive, publickey)");
            for (const auto& m : SplitWords(list))
                if (m != "password" && m != "keyboard-interactive" && m != "publickey")
                    return Err("ssh-auth lists password, keyboard-interactive, publickey; not \"" + m + "\"");
            d.sshAuth = list;
            return true;
        }
        if (kw == "fault") {
            if (w.size() < 2)
                return Err("write \"fault refuse-login|no-prompt|drop-after N|slow-login MS\"");
            // Flag faults take no value and timed ones exactly one. drop-after starts at 1, since
            // 0 in Faults means never dropping.
            if (w[1] == "refuse-login" && w.size() == 2)
                d.faults.refuseLogin = true;
            else if (w[1] == "no-prompt" && w.size() == 2)
                d.faults.noPrompt = true;
            else if (w[1] == "drop-after" && w.size() == 3)
                return Int(w[2], 1, 1000000, d.faults.dropAfterLines, "drop-after");
            else if (w[1] == "slow-login" && w.size() == 3)
                return Int(w[2], 0, 600000, d.faults.slowLoginMs, "slow-login");
            else
                return Err("unknown fault \"" + rest + "\" (refuse-login, no-prompt, drop-after N, slow-login MS)");
            return true;
        }
        if (kw == "config") {
            if (w.size() != 1)
                return Err("\"config\" stands alone on its line; the configuration follows up to \"end\"");
            // From here Run copies lines into m_device.config until "end", so a config block
            // inside defaults is inherited by later devices.
            m_inConfig = true;
            return true;
        }
        return Err("unknown keyword \"" + kw + "\" in a device block");
    }

    std::string m_baseDir;
    std::string m_name;
    LabSpec& m_spec;
    int m_lineNo = 0;
    std::string m_error;
    Block m_block = Block::None;
    bool m_inConfig = false;
    CredentialsSpec m_creds;
    DeviceSpec m_device;
    DeviceSpec m_defaults;
    std::vector<std::string> m_deviceNames;
    size_t m_rangeHead = 0;                  // length of the name before its "{A..B}"
    size_t m_rangeTail = std::string::npos;  // length after it; npos: no range
};

} // namespace

bool CLabFile::Load(const std::string& path, LabSpec& spec, std::string* error)
{
    std::string text;
    if (!ReadFile(path, text)) {
        if (error)
            *error = "cannot read the lab file " + path;
        return false;
    }
    std::error_code ec;
    // If no absolute path can be made, the path as given is used, so the base folder may stay
    // relative.
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec)
        absolute = fs::path(path);
    std::string base = absolute.parent_path().lexically_normal().string();
    return Parse(text, base, path, spec, error);
}

bool CLabFile::Parse(const std::string& text, const std::string& baseDir, const std::string& name, LabSpec& spec,
                     std::string* error)
{
    // The parser writes straight into `spec`.
    CParser p(baseDir, name, spec);
    return p.Run(text, error);
}

} // namespace zclab
