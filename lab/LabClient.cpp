/*
 * Drives a telnet session from the client side over a non-blocking loopback socket. Connect opens
 * it, Send writes raw bytes, and ReadSome is the single reader. ReadSome polls, receives, strips
 * telnet commands through a small state machine and appends the remaining bytes to m_text.
 * ReadUntil, ReadFor, Login and Command loop on ReadSome against a deadline and inspect m_text,
 * which Take empties, so callers Take before each step to avoid matching older output.
 */
#include "LabClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zclab {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until `end`, clamped at 0 so poll never gets a negative, endless timeout.
int Remaining(SteadyClock::time_point end)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

} // namespace

CLabTelnetClient::~CLabTelnetClient()
{
    Close();
}

bool CLabTelnetClient::Connect(int port, int timeoutMs)
{
    // Reconnecting resets all session state, including a half-parsed telnet command from the
    // previous connection.
    Close();
    m_peerClosed = false;
    m_text.clear();
    m_iacState = 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return false;
    }
    // Here connect returned EINPROGRESS. Writability within the timeout marks completion, and
    // SO_ERROR then tells whether the connection succeeded or was refused.
    if (rc < 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            ::close(fd);
            return false;
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    return true;
}

void CLabTelnetClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CLabTelnetClient::Send(std::string_view bytes)
{
    if (m_fd < 0)
        return false;
    size_t off = 0;
    // One five-second deadline covers the whole write, however many partial sends it takes.
    auto end = SteadyClock::now() + std::chrono::seconds(5);
    while (off < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, Remaining(end)) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

bool CLabTelnetClient::ReadSome(int timeoutMs)
{
    if (m_fd < 0 || m_peerClosed)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int rc = ::poll(&p, 1, timeoutMs);
    // A timeout returns false without marking the peer closed, so callers retry until their own
    // deadline.
    if (rc <= 0)
        return false;
    char buf[8192];
    ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        m_peerClosed = true;
        return false;
    }
    if (n < 0)
        return true;
    // m_iacState survives between calls, so a command split across two reads is still removed
    // whole.
    for (ssize_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        switch (m_iacState) {
        case 0:
            if (c == 255)
                m_iacState = 1;
            else
                m_text.push_back(static_cast<char>(c));
            break;
        case 1:
            // IAC IAC is an escaped data byte 255. WILL/WONT/DO/DONT consume one more byte, and SB
            // starts a subnegotiation. Any other command is two bytes long and dropped.
            if (c == 255) {
                m_text.push_back(static_cast<char>(c));
                m_iacState = 0;
            } else if (c >= 251 && c <= 254) {
                m_iacState = 2; // WILL/WONT/DO/DONT take an option byte
            } else if (c == 250) {
                m_iacState = 3;
            } else {
                m_iacState = 0;
            }
            break;
        case 2:
            m_iacState = 0;
            break;
        case 3:
            // Inside a subnegotiation everything is dropped until IAC SE (255 240); IAC followed
            // by any other byte stays in it.
            if (c == 255)
                m_iacState = 4;
            break;
        case 4:
            m_iacState = c == 240 ? 0 : 3;
            break;
        }
    }
    return true;
}

bool CLabTelnetClient::ReadUntil(std::string_view needle, int timeoutMs)
{
    auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    // The search covers all of m_text since the last Take, including text read before this call.
    while (m_text.find(needle) == std::string::npos) {
        int left = Remaining(end);
        if (left <= 0 || m_peerClosed || m_fd < 0)
            return false;
        ReadSome(left);
    }
    return true;
}

void CLabTelnetClient::ReadFor(int timeoutMs)
{
    auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_peerClosed && m_fd >= 0) {
        int left = Remaining(end);
        if (left <= 0)
            break;
        ReadSome(left);
    }
}

std::string CLabTelnetClient::Take()
{
    std::string t;
    t.swap(m_text);
    return t;
}

bool CLabTelnetClient::EndsWithPrompt() const
{
    // A prompt is a last line ending in '>' or '#' with no blank in it. "R1#" counts, while "%
    // Invalid input >" does not.
    if (m_text.empty())
        return false;
    char last = m_text.back();
    if (last != '>' && last != '#')
        return false;
    size_t nl = m_text.find_last_of('\n');
    std::string_view tail = nl == std::string::npos ? std::string_view(m_text) : std::string_view(m_text).substr(nl + 1);
    return !tail.empty() && tail.find(' ') == std::string_view::npos;
}

bool CLabTelnetClient::Login(const std::string& user, const std::string& password, int timeoutMs)
{
    // Each step gets its own full timeout. Take between steps keeps the "Password: " wait from
    // matching text of the username step.
    if (!ReadUntil("Username: ", timeoutMs))
        return false;
    Take();
    if (!SendLine(user) || !ReadUntil("Password: ", timeoutMs))
        return false;
    Take();
    if (!SendLine(password))
        return false;
    auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!EndsWithPrompt()) {
        int left = Remaining(end);
        // A "% Login invalid" reply ends the wait early instead of running to the timeout.
        if (left <= 0 || m_peerClosed || m_text.find("% Login invalid") != std::string::npos)
            return false;
        ReadSome(left);
    }
    return true;
}

bool CLabTelnetClient::Command(const std::string& line, std::string& output, int timeoutMs)
{
    // Discards anything unread, so the first CR LF found ends this command's echo.
    Take();
    if (!SendLine(line))
        return false;
    auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    // The echo comes first; the prompt after the output ends it.
    for (;;) {
        size_t echoEnd = m_text.find("\r\n");
        if (echoEnd != std::string::npos && EndsWithPrompt()) {
            size_t lastNl = m_text.find_last_of('\n');
            // Output runs from after the echo up to and including the last newline before the
            // prompt. For "show x\r\nline\r\nR1#" it is "line\r\n"; with nothing between echo and
            // prompt it is empty.
            output = m_text.substr(echoEnd + 2, lastNl == std::string::npos || lastNl < echoEnd + 2 ? 0 : lastNl + 1 - (echoEnd + 2));
            return true;
        }
        int left = Remaining(end);
        if (left <= 0 || m_peerClosed)
            return false;
        ReadSome(left);
    }
}

} // namespace zclab
