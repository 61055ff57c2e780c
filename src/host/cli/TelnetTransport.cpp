// Telnet transport: libtelnet over our own non-blocking socket. The login dialogue (user name,
// password) is the session's business; this only moves bytes and answers option negotiation.
#include "CliTransport.h"

#include <libtelnet.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::unique_ptr<ICliTransport> MakeSshTransport(const CTransportParams& p);

namespace {

// Each entry gives an option, what this side offers (WILL/WONT) and what it asks of the device
// (DO/DONT). The table ends with the -1 entry.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},  // the device echoes
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},   // character at a time, no go-ahead
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0}};

// Runs libtelnet over a non-blocking socket. Decoded device data collects in m_inbox, and
// libtelnet's outgoing bytes go straight to the socket through Handler and SendRaw.
class CTelnetTransport : public ICliTransport {
public:
    explicit CTelnetTransport(CTransportParams p) : m_p(std::move(p)) {}
    ~CTelnetTransport() override { Close(); }

    bool Open(QString& error) override;
    int Read(char* buf, int size, int timeoutMs) override;
    bool Write(std::string_view data) override;
    bool KeepAlive() override;
    void Resize(int cols, int rows) override;
    void Close() override;
    std::string Newline() const override { return "\r\n"; }
    QString LastError() const override { return m_error; }
    std::vector<CSecret> SentSecrets() const override { return {}; }

private:
    static void Handler(telnet_t* t, telnet_event_t* ev, void* user);
    bool SendRaw(const char* data, std::size_t n);
    void SendNaws();

    CTransportParams m_p;
    // Guarded by m_fdMutex, because the cancel callback can run on another thread and shut it
    // down.
    int m_fd = -1;
    // Id of the callback registered on the cancel token; 0 means none is registered.
    int m_cancelId = 0;
    std::mutex m_fdMutex;
    telnet_t* m_t = nullptr;
    // Decoded data not yet handed out by Read. It can hold more than one Read asks for.
    std::string m_inbox;
    // Set by Handler on a send failure or a protocol error, and never cleared, so later Read,
    // Write and KeepAlive calls all fail.
    bool m_failed = false;
    // Set only once the device sends DO NAWS; window sizes are sent only after that.
    bool m_nawsOn = false;
    QString m_error;
};

bool CTelnetTransport::Open(QString& error)
{
    const int fd = zc::ConnectTcp(m_p.host, m_p.port, m_p.timing.connectTimeoutMs, m_p.cancel, error);
    if (fd < 0) {
        m_error = error;
        return false;
    }
    {
        std::lock_guard lock(m_fdMutex);
        m_fd = fd;
    }
    // Shutting the socket down wakes any poll or recv in progress, so Read and SendRaw return soon
    // after a cancel from another thread.
    m_cancelId = m_p.cancel.AddCallback([this]() {
        std::lock_guard lock(m_fdMutex);
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
    });
    m_t = telnet_init(kTelnetOptions, &CTelnetTransport::Handler, 0, this);
    if (!m_t) {
        error = m_error = QStringLiteral("Cannot start a telnet session.");
        return false;
    }
    return true;
}

// Called from inside telnet_recv, telnet_send and the other libtelnet calls, on the same thread.
// Flags it sets are therefore visible as soon as that call returns.
void CTelnetTransport::Handler(telnet_t* t, telnet_event_t* ev, void* user)
{
    auto* self = static_cast<CTelnetTransport*>(user);
    switch (ev->type) {
    case TELNET_EV_DATA:
        self->m_inbox.append(ev->data.buffer, ev->data.size);
        break;
    case TELNET_EV_SEND:
        if (!self->SendRaw(ev->data.buffer, ev->data.size))
            self->m_failed = true;
        break;
    case TELNET_EV_DO:
        // The device agreeing to NAWS triggers an immediate size report, so it learns the window
        // before any Resize.
        if (ev->neg.telopt == TELNET_TELOPT_NAWS) {
            self->m_nawsOn = true;
            self->SendNaws();
        }
        break;
    case TELNET_EV_TTYPE:
        if (ev->ttype.cmd == TELNET_TTYPE_SEND)
            telnet_ttype_is(t, "VT100");
        break;
    case TELNET_EV_ERROR:
        self->m_error = QStringLiteral("Telnet protocol error from %1: %2")
                            .arg(self->m_p.device, QString::fromUtf8(ev->error.msg));
        self->m_failed = true;
        break;
    default:
        break;
    }
}

void CTelnetTransport::SendNaws()
{
    // Each dimension is sent as a 16-bit big-endian value. For example, 132 columns by 24 rows
    // gives 0x00 0x84 0x00 0x18.
    const unsigned char size[4] = {static_cast<unsigned char>(m_p.cols >> 8), static_cast<unsigned char>(m_p.cols & 0xff),
                                   static_cast<unsigned char>(m_p.rows >> 8), static_cast<unsigned char>(m_p.rows & 0xff)};
    telnet_begin_sb(m_t, TELNET_TELOPT_NAWS);
    telnet_send(m_t, reinterpret_cast<const char*>(size), sizeof size);
    telnet_finish_sb(m_t);
}

bool CTelnetTransport::SendRaw(const char* data, std::size_t n)
{
    // One deadline covers the whole buffer. A device that stops reading for commandIdleTimeoutMs
    // makes the send fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_p.timing.commandIdleTimeoutMs);
    while (n > 0) {
        if (m_p.cancel.IsCancelled())
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t w = ::send(m_fd, data, n, MSG_NOSIGNAL);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_error = QStringLiteral("Sending to %1 failed: %2").arg(m_p.device, QString::fromUtf8(strerror(errno)));
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = QStringLiteral("%1 does not take input any more.").arg(m_p.device);
            return false;
        }
        // After EAGAIN, the loop waits up to 50 ms for room in the send buffer and then retries.
        // Bytes already sent are not resent.
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    return true;
}

// Returns the number of bytes copied, 0 when timeoutMs passes with no data, or -1 on cancel, error
// or close.
int CTelnetTransport::Read(char* buf, int size, int timeoutMs)
{
    if (m_fd < 0 || !m_t || m_p.cancel.IsCancelled())
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Data left over from an earlier call is returned without touching the socket. A recv that
    // carries only option negotiation adds no data, so the loop keeps waiting.
    while (m_inbox.empty()) {
        if (m_failed)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return 0;
        // Acknowledge at once: a device that leaves Nagle on waits for it before its next segment.
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        pollfd p{m_fd, POLLIN, 0};
        const int pr = ::poll(&p, 1, static_cast<int>(left));
        if (pr < 0 && errno != EINTR) {
            m_error = QStringLiteral("Waiting for %1 failed: %2").arg(m_p.device, QString::fromUtf8(strerror(errno)));
            return -1;
        }
        if (pr <= 0)
            continue;
        char raw[8192];
        const ssize_t n = ::recv(m_fd, raw, sizeof raw, 0);
        // recv returning 0 means the peer closed the connection. A shutdown caused by the cancel
        // callback also ends up here, which is why the message checks the token.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            m_error = m_p.cancel.IsCancelled() ? QStringLiteral("The connection was cancelled.")
                                               : QStringLiteral("%1 closed the connection.").arg(m_p.device);
            return -1;
        }
        if (n > 0)
            telnet_recv(m_t, raw, static_cast<std::size_t>(n));
    }
    const int n = static_cast<int>(std::min<std::size_t>(m_inbox.size(), static_cast<std::size_t>(size)));
    std::memcpy(buf, m_inbox.data(), static_cast<std::size_t>(n));
    m_inbox.erase(0, static_cast<std::size_t>(n));
    return n;
}

bool CTelnetTransport::Write(std::string_view data)
{
    if (!m_t || m_failed || m_p.cancel.IsCancelled())
        return false;
    // libtelnet escapes the data and hands the bytes to Handler, which sends them through SendRaw
    // before this returns. A failure is therefore already in m_failed.
    telnet_send(m_t, data.data(), data.size());
    return !m_failed;
}

bool CTelnetTransport::KeepAlive()
{
    if (!m_t || m_failed)
        return false;
    // Sends an IAC NOP, so the keepalive puts no data on the device's command line.
    telnet_iac(m_t, TELNET_NOP);
    return !m_failed;
}

void CTelnetTransport::Resize(int cols, int rows)
{
    // The size is stored even before NAWS is agreed, so the later DO NAWS report carries the
    // latest size.
    m_p.cols = cols;
    m_p.rows = rows;
    if (m_t && m_nawsOn)
        SendNaws();
}

// Can be called more than once; the destructor calls it too. The callback is removed before the
// socket is closed, and the mutex keeps its shutdown from overlapping the close.
void CTelnetTransport::Close()
{
    if (m_cancelId) {
        m_p.cancel.RemoveCallback(m_cancelId);
        m_cancelId = 0;
    }
    if (m_t) {
        telnet_free(m_t);
        m_t = nullptr;
    }
    std::lock_guard lock(m_fdMutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace

std::unique_ptr<ICliTransport> MakeCliTransport(const CTransportParams& params)
{
    // Every protocol other than Telnet gets the SSH transport.
    if (params.protocol == AccessProtocol::Telnet)
        return std::make_unique<CTelnetTransport>(params);
    return MakeSshTransport(params);
}
