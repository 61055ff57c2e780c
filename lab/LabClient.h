#pragma once
// A raw telnet client for tests and tools: a plain TCP socket to 127.0.0.1 that answers no
// option negotiation and strips IAC sequences from what it reads. Blocking calls with
// timeouts; every wait ends.
#include <string>
#include <string_view>

namespace zclab {

class CLabTelnetClient {
public:
    CLabTelnetClient() = default;
    ~CLabTelnetClient();
    CLabTelnetClient(const CLabTelnetClient&) = delete;
    CLabTelnetClient& operator=(const CLabTelnetClient&) = delete;

    bool Connect(int port, int timeoutMs = 2000);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // True once the device closed the connection (seen by a read).
    bool PeerClosed() const { return m_peerClosed; }

    // Sends bytes as they are (no IAC escaping: the caller sends what it means).
    bool Send(std::string_view bytes);
    // Sends a line ended by CR LF.
    bool SendLine(std::string_view line) { return Send(std::string(line) + "\r\n"); }

    // Reads until `needle` appears in the text read since the last Take(), the peer closes,
    // or the time is up. True when the needle was seen.
    bool ReadUntil(std::string_view needle, int timeoutMs = 3000);
    // Reads whatever arrives within `timeoutMs` (or until the peer closes).
    void ReadFor(int timeoutMs);
    // Text read so far (IAC sequences removed) and clears it.
    std::string Take();
    const std::string& Text() const { return m_text; }

    // Logs in through "Username:"/"Password:" and waits for a prompt ending in '>' or '#'.
    bool Login(const std::string& user, const std::string& password, int timeoutMs = 3000);
    // Sends a command and reads up to the next prompt ending in '>' or '#'; the output between.
    bool Command(const std::string& line, std::string& output, int timeoutMs = 3000);

private:
    bool ReadSome(int timeoutMs);
    bool EndsWithPrompt() const;

    int m_fd = -1;
    bool m_peerClosed = false;
    std::string m_text;
    int m_iacState = 0; // 0 data, 1 after IAC, 2 option byte, 3 subnegotiation, 4 IAC in subnegotiation
};

} // namespace zclab
