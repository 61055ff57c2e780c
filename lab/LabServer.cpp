// The lab's event loop: listening sockets, SSH sessions (libssh callback server API driven by
// one ssh_event) and telnet sessions (libtelnet over plain sockets), all on one thread.
#include "CliSession.h"
#include "Lab.h"
#include "LabNetwork.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <libtelnet.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace zclab {

namespace {

// Input that arrives while this much is already queued is dropped in AddInput, not held back in
// the socket; for example, with 65530 bytes queued, a 10-byte read keeps only 6.
constexpr size_t kMaxInput = 64 * 1024;        // typed-ahead bytes kept while a device is busy
// Pump stops feeding the session while more than this is waiting to be sent, so a client that
// reads slowly also slows the running of its own commands.
constexpr size_t kMaxBacklog = 256 * 1024;     // unsent output before input is no longer read
// Checked after each Pump and Flush in Service; once the unsent buffer grows past this, the
// connection is marked dead.
constexpr size_t kMaxOutput = 8 * 1024 * 1024; // a client that reads nothing is dropped
// Set as the deadline when a connection attaches. Telnet clears it once the session reports a
// login, and SSH clears it only when a shell or exec starts.
constexpr auto kLoginTimeout = std::chrono::seconds(60);
// After a close is asked for, output still gets this long to drain before the connection is
// dropped anyway.
constexpr auto kCloseGrace = std::chrono::seconds(3);

// Makes ssh_init run once per process, even when a lab is started, stopped and started again.
std::once_flag g_sshInit;

std::string Errno()
{
    return std::strerror(errno);
}

// Milliseconds to wait in poll: 0 when t has passed, else the truncated count plus one, capped
// near 1000001. For example, 0.9 ms left gives 0 + 1 = 1, so poll does not wake just before t and
// spin.
int MsUntil(Clock::time_point t, Clock::time_point now)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
    return ms < 0 ? 0 : (ms > 1000000 ? 1000000 : static_cast<int>(ms)) + 1;
}

// Listening socket on 127.0.0.1; the port actually bound, or -1 with `error`.
int Listen(int port, int& fdOut, std::string& error)
{
    // Non-blocking, so OnListen's accept loop ends with EAGAIN instead of stalling the loop
    // thread.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "socket: " + Errno();
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Bound to loopback only, so the lab's devices cannot be reached from other machines.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Port 0 lets the kernel choose. The getsockname below reads back the port actually bound, and
    // that is what gets reported.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 128) < 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + Errno();
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    fdOut = fd;
    return ntohs(addr.sin_port);
}

// Raises only the soft descriptor limit, and only when it is below `needed`, clamping to the hard
// limit; failures are ignored. For example, soft 1024, hard 4096, needed 1224 gives 1224, while a
// hard limit of 1100 gives 1100.
void RaiseFileLimit(size_t needed)
{
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < needed) {
        rl.rlim_cur = (rl.rlim_max == RLIM_INFINITY || rl.rlim_max > needed) ? needed : rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

// Writes the private key with mode 0600 through a temporary file, and the public key beside it.
bool SaveHostKey(ssh_key key, const std::string& path, std::string& error)
{
    char* b64 = nullptr;
    // Exported unencrypted, with no passphrase.
    if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &b64) != SSH_OK || !b64) {
        error = "cannot export the new host key";
        return false;
    }
    std::string text(b64);
    ssh_string_free_char(b64);
    // The key is written to a side file and renamed over the target, so the final path holds
    // either the old file or a complete key. On any failure the side file is unlinked.
    std::string tmp = path + ".tmp";
    // The mode given to O_CREAT applies only to a newly created file and is reduced by the umask.
    // The fchmod that follows sets 0600 even on a leftover .tmp file.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write the host key " + path + ": " + Errno();
        return false;
    }
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // fsync runs before the rename so the data is on disk before the name points at it. `ok` stays
    // false if either the write or the fsync failed.
    ok = (::fsync(fd) == 0) && ok;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot write the host key " + path + ": " + Errno();
        ::unlink(tmp.c_str());
        return false;
    }
    // The .pub file is optional: if the export or the ofstream write fails, the function still
    // succeeds, because only the private key is needed to start.
    char* pub = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &pub) == SSH_OK && pub) {
        std::ofstream out(path + ".pub");
        out << ssh_key_type_to_char(ssh_key_type(key)) << " " << pub << " zchange-lab\n";
        ssh_string_free_char(pub);
    }
    return true;
}

} // namespace

// ----------------------------------------------------------------------------------------------

class CLabServer {
public:
    // Stop can run more than once; CLab::Stop calls it before the destructor does.
    ~CLabServer() { Stop(); }
    bool Start(const LabSpec& spec, const LabOptions& options, std::string* error);
    void Stop();
    // Stays true from thread creation until Stop joins the thread.
    bool Running() const { return m_thread.joinable(); }

    // Runs fn on the loop thread and waits for it; false when the loop is not running.
    bool Call(const std::function<void()>& fn);

    CLabNetwork& Net() { return m_net; }
    const std::vector<DeviceEndpoint>& Endpoints() const { return m_endpoints; }
    const std::string& PublicKey() const { return m_publicKey; }
    const std::string& Fingerprint() const { return m_fingerprint; }
    // Updated by the loop thread after each accept or removal, and readable from any thread
    // without a round trip. The value can lag the loop by one round.
    int Connections() const { return m_connCount.load(); }

private:
    // One per device and protocol. Its address is the user pointer of the OnListen callback, so
    // each one lives in a unique_ptr to keep that address fixed.
    struct Listener {
        CLabServer* server = nullptr;
        int fd = -1;
        int device = 0;
        bool ssh = false;
    };

    class CConn;
    class CTelnetConn;
    class CSshConn;

    void Loop();
    void AcceptPending(Clock::time_point now);
    void RemoveDead();
    void Wake();
    static int OnListen(socket_t fd, int revents, void* user);
    static int OnWake(socket_t fd, int revents, void* user);
    bool LoadHostKey(const std::string& path, ssh_key& key, std::string& error);

    CLabNetwork m_net;
    std::vector<DeviceEndpoint> m_endpoints;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    // Sockets accepted inside the poll callback are only recorded here. AcceptPending turns them
    // into connections after ssh_event_dopoll returns, so no connection is created or registered
    // while libssh is dispatching.
    std::vector<std::pair<int, Listener*>> m_accepted;
    std::vector<std::unique_ptr<CConn>> m_conns;
    // Keyed by the exact key line from the lab file. CheckKey looks up each of a device's KeysOf
    // lines here, so the same line on several users or devices is parsed only once.
    std::unordered_map<std::string, ssh_key> m_userKeys; // public key line -> key
    ssh_event m_event = nullptr;
    ssh_bind m_bind = nullptr;
    std::string m_publicKey, m_fingerprint;
    // Self-pipe: Wake writes to [1] and [0] sits in the event, so a blocked poll returns when a
    // task is queued or a stop is asked for.
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    // Written by the loop thread as it starts, read by every caller of Call.
    std::atomic<std::thread::id> m_loopId{};
    // Set by Stop, read by the loop each round and by Call and its queued wrappers.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connCount{0};
    std::mutex m_taskMutex;
    // Work queued by Call for the loop thread. Always swapped out under m_taskMutex and run
    // outside it.
    std::vector<std::function<void()>> m_tasks;
};

// ----------------------------------------------------------------------------------------------
// Connections

class CLabServer::CConn {
public:
    // Shared input queue, delayed-output timer, deadline and Pump logic for both transports.
    // Subclasses supply Send, Backlog and their own close handling.
    CConn(CLabServer& server, int device) : m_server(server), m_device(device) {}
    virtual ~CConn() = default;

    // One round of work after the poll: feed input, send due output, honour close requests.
    virtual void Service(Clock::time_point now) = 0;
    // Removes itself from the event before being destroyed.
    virtual void Detach() = 0;
    // When the loop has to look at this connection again without socket activity.
    std::optional<Clock::time_point> NextTimer() const
    {
        // Earliest of the pending delayed-output time and the deadline. A default-constructed
        // deadline means none, so a connection with neither returns nullopt and Loop keeps its 500
        // ms timeout.
        std::optional<Clock::time_point> t;
        if (m_hasDelayed)
            t = m_delayedUntil;
        if (m_deadline != Clock::time_point{} && (!t || m_deadline < *t))
            t = m_deadline;
        return t;
    }
    bool Dead() const { return m_dead; }

protected:
    virtual void Send(const std::string& text) = 0;
    virtual size_t Backlog() const = 0;

    void AddInput(const char* data, size_t len)
    {
        size_t room = m_input.size() < kMaxInput ? kMaxInput - m_input.size() : 0;
        m_input.append(data, std::min(len, room));
    }

    // Output with a delay is held and appended to any text already held, and each delayed batch
    // resets the release time to now plus its delay. Output without a delay is sent at once.
    void TakeSessionOutput(Clock::time_point now)
    {
        auto out = m_session->TakeOutput();
        if (out.delayMs > 0) {
            m_delayed += out.text;
            m_hasDelayed = true;
            m_delayedUntil = now + std::chrono::milliseconds(out.delayMs);
        } else if (!out.text.empty()) {
            Send(out.text);
        }
    }

    // Feeds typed input to the session as far as delays and the client's reading allow.
    // Returns the close the session asks for once its output is out.
    CCliSession::CloseKind Pump(Clock::time_point now)
    {
        if (!m_session)
            return CCliSession::CloseKind::None;
        // Bounds one Service call, so a session that keeps consuming input cannot hold the loop
        // thread forever. Leftover input is handled on the next round.
        for (int guard = 0; guard < 100000; ++guard) {
            if (m_hasDelayed) {
                if (now < m_delayedUntil)
                    return CCliSession::CloseKind::None;
                Send(m_delayed);
                m_delayed.clear();
                m_hasDelayed = false;
            }
            // A close request is looked at only after held output has been sent, so the answer
            // delayed before a close still reaches the client.
            auto kind = m_session->WantsClose();
            if (kind != CCliSession::CloseKind::None)
                return kind;
            // Stops when there is nothing to feed or more than kMaxBacklog bytes are still unsent.
            // Polling for output resumes the feeding once the client reads.
            if (m_input.empty() || Backlog() > kMaxBacklog)
                return CCliSession::CloseKind::None;
            size_t n = m_session->Feed(m_input);
            // Feed returns how many bytes it used. A return of 0 discards the whole queue, which
            // keeps the loop from running to the guard limit on input the session will not take;
            // for example, 10 bytes with n == 0 are all erased.
            m_input.erase(0, n == 0 ? m_input.size() : n);
            TakeSessionOutput(now);
        }
        return CCliSession::CloseKind::None;
    }

    CLabServer& m_server;
    int m_device;
    std::unique_ptr<CCliSession> m_session;
    std::string m_input;
    std::string m_delayed;
    bool m_hasDelayed = false;
    Clock::time_point m_delayedUntil{};
    // Login timeout before login and close grace while closing. The default value means no
    // deadline.
    Clock::time_point m_deadline{};
    bool m_dead = false;
};

// Telnet over a plain socket: libtelnet parses options out of the stream and escapes IAC.
class CLabServer::CTelnetConn : public CConn {
public:
    CTelnetConn(CLabServer& server, int device, int fd) : CConn(server, device), m_fd(fd)
    {
        // libtelnet's option table: the server offers to echo and to suppress go-ahead, accepts
        // the client's suppress-go-ahead and window-size offers, and refuses to let the client
        // echo.
        static const telnet_telopt_t kOptions[] = {
            {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
            {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
            {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
            {-1, 0, 0}};
        // `this` is the user data, so OnEvent, called from inside telnet_recv, telnet_send and
        // telnet_negotiate, reaches this connection.
        m_telnet = telnet_init(kOptions, &CTelnetConn::OnEvent, 0, this);
        // Disables Nagle, so one-byte echoes and prompts leave without waiting for more data.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    ~CTelnetConn() override
    {
        if (m_telnet)
            telnet_free(m_telnet);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Registers the socket for reading, offers echo and go-ahead suppression, starts the CLI
    // session and queues its first output, then starts the login timer. On false the caller
    // detaches and destroys the connection, and the destructor closes the socket.
    bool Attach(Clock::time_point now)
    {
        if (ssh_event_add_fd(m_server.m_event, m_fd, POLLIN, &CTelnetConn::OnSocket, this) != SSH_OK)
            return false;
        // A non-zero m_events means the fd is registered; Detach and UpdateEvents rely on it.
        m_events = POLLIN;
        telnet_negotiate(m_telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
        telnet_negotiate(m_telnet, TELNET_WILL, TELNET_TELOPT_SGA);
        m_session = std::make_unique<CCliSession>(m_server.m_net, m_device, CCliSession::Transport::Telnet);
        m_session->Start();
        TakeSessionOutput(now);
        m_deadline = now + kLoginTimeout;
        return true;
    }

    void Detach() override
    {
        if (m_events)
            ssh_event_remove_fd(m_server.m_event, m_fd);
        m_events = 0;
    }

    void Service(Clock::time_point now) override
    {
        if (m_dead)
            return;
        // In the closing phase no more input is fed. Output is flushed until it is empty or the
        // grace deadline passes.
        if (m_closing) {
            Flush();
            if (m_out.empty() || now >= m_deadline)
                m_dead = true;
            return;
        }
        // The first Service after the session reports a login clears the deadline, so the login
        // timeout no longer applies.
        if (m_session->LoggedIn() && !m_loggedIn) {
            m_loggedIn = true;
            m_deadline = {};
        }
        // The extra check keeps a cleared deadline (the epoch) from counting as expired.
        if (!m_loggedIn && now >= m_deadline && m_deadline != Clock::time_point{}) {
            m_dead = true; // login timeout
            return;
        }
        auto kind = Pump(now);
        Flush();
        if (m_out.size() > kMaxOutput)
            m_dead = true;
        // The close grace starts here; if nothing is left to send, the connection ends in this
        // same round.
        if (kind != CCliSession::CloseKind::None) {
            m_closing = true;
            m_deadline = now + kCloseGrace;
            if (m_out.empty())
                m_dead = true;
        } else if (m_peerClosed && (m_input.empty() || m_session->WantsClose() != CCliSession::CloseKind::None)) {
            // The peer is gone: end once queued input has been used up, or sooner if the session
            // already wants to close. Input left behind by the backlog or delay gates keeps the
            // connection for later rounds.
            m_dead = true;
        }
        // POLLOUT is asked for only while output is pending, so poll does not wake over and over
        // on a socket that is always writable.
        UpdateEvents();
    }

private:
    // Runs inside libtelnet calls. DATA carries the user's bytes with the options already removed,
    // SEND carries escaped bytes for the wire, and these are only buffered here, to be written by
    // Flush.
    static void OnEvent(telnet_t*, telnet_event_t* ev, void* user)
    {
        auto* self = static_cast<CTelnetConn*>(user);
        switch (ev->type) {
        case TELNET_EV_DATA:
            self->AddInput(ev->data.buffer, ev->data.size);
            break;
        case TELNET_EV_SEND:
            self->m_out.append(ev->data.buffer, ev->data.size);
            break;
        case TELNET_EV_ERROR:
            self->m_peerClosed = true; // a protocol error ends the session
            break;
        default:
            break;
        }
    }

    // Reads at most 16 × 4096 = 64 KiB per poll round, so one busy client cannot starve the
    // others; the rest is still readable on the next poll. After the peer closes, further bytes
    // are read and discarded.
    static int OnSocket(socket_t, int revents, void* user)
    {
        auto* self = static_cast<CTelnetConn*>(user);
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            for (int i = 0; i < 16; ++i) {
                ssize_t n = ::recv(self->m_fd, buf, sizeof buf, 0);
                if (n > 0) {
                    if (!self->m_peerClosed)
                        telnet_recv(self->m_telnet, buf, static_cast<size_t>(n));
                    continue;
                }
                // recv returning 0 means end of stream; any error other than "try again" also
                // counts as the peer closing.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    self->m_peerClosed = true;
                break;
            }
        }
        if (revents & POLLOUT)
            self->Flush();
        return 0;
    }

    // telnet_send escapes IAC and hands the result to OnEvent as SEND, which appends to m_out; the
    // Flush that follows then tries to write it at once.
    void Send(const std::string& text) override
    {
        telnet_send(m_telnet, text.data(), text.size());
        Flush();
    }

    size_t Backlog() const override { return m_out.size(); }

    // Partial writes remove the sent prefix. EAGAIN leaves the rest for a POLLOUT round, and any
    // other failure (including a 0 return) drops the buffer and marks the peer closed.
    // MSG_NOSIGNAL avoids SIGPIPE.
    void Flush()
    {
        while (!m_out.empty()) {
            ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                m_out.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            m_out.clear();
            m_peerClosed = true;
            break;
        }
    }

    // Re-registers by removing the fd and adding it with the new mask. This is skipped for a dead
    // connection, because RemoveDead detaches it in the same round.
    void UpdateEvents()
    {
        short want = POLLIN | (m_out.empty() ? 0 : POLLOUT);
        if (want == m_events || m_dead)
            return;
        ssh_event_remove_fd(m_server.m_event, m_fd);
        ssh_event_add_fd(m_server.m_event, m_fd, want, &CTelnetConn::OnSocket, this);
        m_events = want;
    }

    int m_fd;
    telnet_t* m_telnet = nullptr;
    std::string m_out;
    short m_events = 0;
    bool m_peerClosed = false;
    bool m_closing = false;
    bool m_loggedIn = false;
};

// SSH through libssh's server callbacks. Callbacks only record what happened; Service() acts.
class CLabServer::CSshConn : public CConn {
public:
    CSshConn(CLabServer& server, int device) : CConn(server, device) {}

    // The channel is freed before the session. An abrupt close only shuts the TCP socket down, so
    // the client sees a bare drop. Otherwise a disconnect is sent, but only for a session that got
    // past Attach.
    ~CSshConn() override
    {
        if (!m_ssh)
            return;
        if (m_channel)
            ssh_channel_free(m_channel);
        if (m_abrupt)
            ::shutdown(ssh_get_fd(m_ssh), SHUT_RDWR); // a device that drops a connection says no goodbye
        else if (m_attached)
            ssh_disconnect(m_ssh);
        ssh_free(m_ssh);
    }

    // Order: new session, accept on the socket, per-device options, callbacks, non-blocking key
    // exchange start, then registration in the shared event. The callback structs are members
    // because the session keeps pointers to them for its whole life.
    bool Attach(int fd, Clock::time_point now)
    {
        const auto& spec = m_server.m_net.Device(m_device).Spec();
        m_ssh = ssh_new();
        if (!m_ssh) {
            ::close(fd);
            return false;
        }
        // Prompts and echoes are a few bytes each: sent at once, not held for coalescing.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (ssh_bind_accept_fd(m_server.m_bind, m_ssh, fd) != SSH_OK) {
            // The session owns the socket once it has taken it; ssh_free closes it then.
            if (ssh_get_fd(m_ssh) != fd)
                ::close(fd);
            return false;
        }
        // An empty sshKex keeps libssh's default key-exchange list.
        if (!spec.sshKex.empty())
            ssh_options_set(m_ssh, SSH_OPTIONS_KEY_EXCHANGE, spec.sshKex.c_str());
        int methods = 0;
        // Unknown words are ignored. For example, "password foo" enables only password, and a list
        // with no known word enables no method at all.
        std::string auth = spec.sshAuth.empty() ? "password keyboard-interactive publickey" : spec.sshAuth;
        for (const auto& m : SplitWords(auth)) {
            if (m == "password")
                methods |= SSH_AUTH_METHOD_PASSWORD;
            else if (m == "keyboard-interactive")
                methods |= SSH_AUTH_METHOD_INTERACTIVE;
            else if (m == "publickey")
                methods |= SSH_AUTH_METHOD_PUBLICKEY;
        }
        // Kept so each auth callback can refuse a method that is not listed, even if a client
        // tries it anyway.
        m_methods = methods;
        ssh_set_auth_methods(m_ssh, methods);

        // Zeroed so that unset callbacks are null; ssh_callbacks_init then fills in the struct's
        // size field.
        std::memset(&m_serverCb, 0, sizeof m_serverCb);
        m_serverCb.userdata = this;
        m_serverCb.auth_password_function = &CSshConn::OnAuthPassword;
        m_serverCb.auth_pubkey_function = &CSshConn::OnAuthPubkey;
        m_serverCb.channel_open_request_session_function = &CSshConn::OnChannelOpen;
        ssh_callbacks_init(&m_serverCb);
        ssh_set_server_callbacks(m_ssh, &m_serverCb);
        // Keyboard-interactive login goes through this generic message callback (OnMessage), not
        // through the server callback struct.
        ssh_set_message_callback(m_ssh, &CSshConn::OnMessage, this);

        // Prepared now, but attached to a channel only in OnChannelOpen, once an authenticated
        // client opens one.
        std::memset(&m_channelCb, 0, sizeof m_channelCb);
        m_channelCb.userdata = this;
        m_channelCb.channel_data_function = &CSshConn::OnData;
        m_channelCb.channel_eof_function = &CSshConn::OnEof;
        m_channelCb.channel_close_function = &CSshConn::OnClose;
        m_channelCb.channel_pty_request_function = &CSshConn::OnPty;
        m_channelCb.channel_shell_request_function = &CSshConn::OnShell;
        m_channelCb.channel_exec_request_function = &CSshConn::OnExec;
        m_channelCb.channel_pty_window_change_function = &CSshConn::OnWindowChange;
        ssh_callbacks_init(&m_channelCb);

        // Non-blocking, so the key exchange only starts here and finishes inside later event
        // polls. Only an immediate SSH_ERROR fails the attach.
        ssh_set_blocking(m_ssh, 0);
        int rc = ssh_handle_key_exchange(m_ssh);
        if (rc == SSH_ERROR)
            return false;
        if (ssh_event_add_session(m_server.m_event, m_ssh) != SSH_OK)
            return false;
        m_inEvent = true;
        // This deadline covers the key exchange, login and shell request together; only the start
        // of the CLI clears it.
        m_deadline = now + kLoginTimeout;
        m_attached = true;
        return true;
    }

    void Detach() override
    {
        if (m_inEvent && m_ssh)
            ssh_event_remove_session(m_server.m_event, m_ssh);
        m_inEvent = false;
    }

    void Service(Clock::time_point now) override
    {
        if (m_dead)
            return;
        // libssh has already closed the session, so there is nothing left to flush.
        int status = ssh_get_status(m_ssh);
        if (status & (SSH_CLOSED | SSH_CLOSED_ERROR)) {
            m_dead = true;
            return;
        }
        // Set after the sixth refused login (Denied) or a channel write error.
        if (m_failed) {
            m_dead = true;
            return;
        }
        // Closing: flush what is left and send the close once everything is out. The connection
        // ends when the client closes the channel or the grace period runs out.
        if (m_closing) {
            Flush();
            if (m_channelClosed || now >= m_deadline)
                m_dead = true;
            else if (m_out.empty() && !m_closeSent)
                SendClose();
            return;
        }
        if (!m_cliStarted && m_deadline != Clock::time_point{} && now >= m_deadline) {
            m_dead = true; // no login or no shell in time
            return;
        }
        // The CLI session is created on the loop thread, in the first Service after the request
        // callback set the flag. Exec runs the single command given by the client.
        if ((m_startShell || m_startExec) && !m_cliStarted) {
            auto transport = m_startShell ? CCliSession::Transport::Ssh : CCliSession::Transport::Exec;
            m_session = std::make_unique<CCliSession>(m_server.m_net, m_device, transport, m_user);
            m_cliStarted = true;
            m_deadline = {};
            if (m_startShell)
                m_session->Start();
            else
                m_session->RunExec(m_execCommand);
            TakeSessionOutput(now);
        }
        if (!m_cliStarted)
            return;
        auto kind = Pump(now);
        Flush();
        if (m_out.size() > kMaxOutput) {
            m_dead = true;
            return;
        }
        // After the client's EOF, all input fed, and nothing delayed, the connection closes
        // gracefully unless the session reports Hung, in which case it stays open.
        if (kind == CCliSession::CloseKind::None && m_clientEof && m_input.empty() && !m_hasDelayed && !m_session->Hung())
            kind = CCliSession::CloseKind::Graceful; // the client sent all it had
        // Abrupt close waits until the last answer has been queued to libssh. The flush then
        // pushes it out for up to 100 ms, and the destructor shuts the socket without a disconnect
        // message.
        if (kind == CCliSession::CloseKind::Abrupt) {
            if (!m_out.empty())
                return; // the last answer first
            ssh_blocking_flush(m_ssh, 100);
            m_abrupt = true;
            m_dead = true;
        } else if (kind == CCliSession::CloseKind::Graceful || m_channelClosed) {
            m_closing = true;
            m_deadline = now + kCloseGrace;
            if (m_out.empty())
                SendClose();
        }
    }

private:
    // Exit status 0, EOF and then close, in that order. With no channel, or one already closed,
    // there is nothing to send and the connection just ends.
    void SendClose()
    {
        m_closeSent = true;
        if (!m_channel || m_channelClosed) {
            m_dead = true;
            return;
        }
        ssh_channel_request_send_exit_status(m_channel, 0);
        ssh_channel_send_eof(m_channel);
        ssh_channel_close(m_channel);
    }

    void Send(const std::string& text) override
    {
        m_out += text;
        Flush();
    }

    size_t Backlog() const override { return m_out.size(); }

    // Each write is limited to the client's window and to 32 KiB. A zero window stops writing
    // until the client widens it, and the rest goes on a later Service. An SSH_ERROR marks the
    // connection failed.
    void Flush()
    {
        while (!m_out.empty() && m_channel && !m_channelClosed) {
            uint32_t window = ssh_channel_window_size(m_channel);
            if (window == 0)
                break;
            size_t chunk = std::min<size_t>({m_out.size(), window, 32768});
            int n = ssh_channel_write(m_channel, m_out.data(), static_cast<uint32_t>(chunk));
            if (n == SSH_ERROR) {
                m_failed = true;
                return;
            }
            if (n <= 0)
                break;
            m_out.erase(0, static_cast<size_t>(n));
        }
    }

    bool Allowed(int method) const { return (m_methods & method) != 0; }

    const CLabDevice& Device() const { return m_server.m_net.Device(m_device); }

    // The account must exist in the running configuration, so removing it there stops its keys
    // working. Each key line the lab file gives this user is compared on its public part only.
    bool CheckKey(const std::string& user, ssh_key offered) const
    {
        if (!Device().running.FindAccount(user))
            return false;
        for (const auto& line : Device().KeysOf(user)) {
            auto it = m_server.m_userKeys.find(line);
            if (it != m_server.m_userKeys.end() && ssh_key_cmp(it->second, offered, SSH_KEY_CMP_PUBLIC) == 0)
                return true;
        }
        return false;
    }

    // Counts refusals across all methods on this connection. Five refusals are tolerated; the
    // sixth sets m_failed and Service drops the connection.
    int Denied()
    {
        if (++m_authFailures >= 6)
            m_failed = true;
        return SSH_AUTH_DENIED;
    }

    // Authenticate returning a negative value is a failed login; the user name is kept for the CLI
    // session.
    static int OnAuthPassword(ssh_session, const char* user, const char* password, void* ud)
    {
        auto* self = static_cast<CSshConn*>(ud);
        if (!self->Allowed(SSH_AUTH_METHOD_PASSWORD) || self->Device().faults.refuseLogin || !user || !password)
            return self->Denied();
        if (CCliSession::Authenticate(self->Device(), user, password) < 0)
            return self->Denied();
        self->m_user = user;
        self->m_authenticated = true;
        return SSH_AUTH_SUCCESS;
    }

    // State NONE is the client asking whether a key would be accepted. Refusing such a query does
    // not count towards the failure limit; only a signed attempt that fails does.
    static int OnAuthPubkey(ssh_session, const char* user, struct ssh_key_struct* key, char state, void* ud)
    {
        auto* self = static_cast<CSshConn*>(ud);
        if (!self->Allowed(SSH_AUTH_METHOD_PUBLICKEY) || self->Device().faults.refuseLogin || !user || !key)
            return SSH_AUTH_DENIED;
        if (!self->CheckKey(user, key))
            return state == SSH_PUBLICKEY_STATE_NONE ? SSH_AUTH_DENIED : self->Denied();
        if (state == SSH_PUBLICKEY_STATE_NONE)
            return SSH_AUTH_SUCCESS; // the key would do; the client signs next
        // A signature that did not verify counts as a failure.
        if (state != SSH_PUBLICKEY_STATE_VALID)
            return self->Denied();
        self->m_user = user;
        self->m_authenticated = true;
        return SSH_AUTH_SUCCESS;
    }

    // Keyboard-interactive login: one "Password:" prompt, as devices ask it.
    static int OnMessage(ssh_session session, ssh_message msg, void* ud)
    {
        auto* self = static_cast<CSshConn*>(ud);
        if (ssh_message_type(msg) != SSH_REQUEST_AUTH || ssh_message_subtype(msg) != SSH_AUTH_METHOD_INTERACTIVE)
            return 1;
        if (!self->Allowed(SSH_AUTH_METHOD_INTERACTIVE) || self->Device().faults.refuseLogin) {
            self->Denied();
            return 1;
        }
        if (!ssh_message_auth_kbdint_is_response(msg)) {
            const char* user = ssh_message_auth_user(msg);
            self->m_kbdUser = user ? user : "";
            const char* prompts[] = {"Password: "};
            char echo[] = {0};
            ssh_message_auth_interactive_request(msg, "", "", 1, prompts, echo);
            return 0;
        }
        // Any number of answers other than one is a failure.
        if (ssh_userauth_kbdint_getnanswers(session) == 1) {
            const char* answer = ssh_userauth_kbdint_getanswer(session, 0);
            if (answer && CCliSession::Authenticate(self->Device(), self->m_kbdUser, answer) >= 0) {
                self->m_user = self->m_kbdUser;
                self->m_authenticated = true;
                ssh_message_auth_reply_success(msg, 0);
                return 0;
            }
        }
        self->Denied();
        return 1;
    }

    // Refused before login and for a second channel. The new channel gets the connection's
    // callbacks straight away, so no data for it is missed.
    static ssh_channel OnChannelOpen(ssh_session session, void* ud)
    {
        auto* self = static_cast<CSshConn*>(ud);
        if (!self->m_authenticated || self->m_channel)
            return nullptr; // one session channel per connection, as on a device
        self->m_channel = ssh_channel_new(session);
        if (self->m_channel)
            ssh_set_channel_callbacks(self->m_channel, &self->m_channelCb);
        return self->m_channel;
    }

    // Terminal and window-size requests are accepted and ignored.
    static int OnPty(ssh_session, ssh_channel, const char*, int, int, int, int, void*) { return 0; }
    static int OnWindowChange(ssh_session, ssh_channel, int, int, int, int, void*) { return 0; }

    // Only one shell or exec per connection; a second request of either kind is refused with -1.
    static int OnShell(ssh_session, ssh_channel, void* ud)
    {
        auto* self = static_cast<CSshConn*>(ud);
        if (self->m_startShell || self->m_startExec)
            return -1;
        self->m_startShell = true;
        return 0;
    }

    static int OnExec(ssh_session, ssh_channel, const char* command, void* ud)
    {
        auto* self = static_cast<CSshConn*>(ud);
        if (self->m_startShell || self->m_startExec || !command)
            return -1;
        self->m_execCommand = command;
        self->m_startExec = true;
        return 0;
    }

    // Reports every byte as taken; AddInput drops whatever exceeds kMaxInput rather than leaving
    // it in the channel.
    static int OnData(ssh_session, ssh_channel, void* data, uint32_t len, int, void* ud)
    {
        auto* self = static_cast<CSshConn*>(ud);
        self->AddInput(static_cast<const char*>(data), len);
        return static_cast<int>(len);
    }

    static void OnEof(ssh_session, ssh_channel, void* ud) { static_cast<CSshConn*>(ud)->m_clientEof = true; }
    static void OnClose(ssh_session, ssh_channel, void* ud) { static_cast<CSshConn*>(ud)->m_channelClosed = true; }

    ssh_session m_ssh = nullptr;
    ssh_channel m_channel = nullptr;
    ssh_server_callbacks_struct m_serverCb{};
    ssh_channel_callbacks_struct m_channelCb{};
    std::string m_user, m_kbdUser, m_execCommand;
    std::string m_out;
    int m_methods = 0;
    int m_authFailures = 0;
    bool m_attached = false;
    bool m_inEvent = false;
    bool m_authenticated = false;
    bool m_startShell = false;
    bool m_startExec = false;
    bool m_cliStarted = false;
    bool m_clientEof = false;
    bool m_channelClosed = false;
    bool m_closing = false;
    bool m_closeSent = false;
    bool m_failed = false;
    bool m_abrupt = false;
};

// ----------------------------------------------------------------------------------------------
// Server

bool CLabServer::LoadHostKey(const std::string& path, ssh_key& key, std::string& error)
{
    // Three cases: an empty path gives a new in-memory key, so the fingerprint changes on each
    // start; an existing file is imported; a missing file gets a new key that is saved, so later
    // starts reuse it.
    key = nullptr;
    if (path.empty()) {
        if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
            error = "cannot generate a host key";
            return false;
        }
        return true;
    }
    std::error_code ec;
    // If the existence check itself fails, the path is treated as missing, and a new key is
    // generated and saved there.
    if (std::filesystem::exists(path, ec)) {
        if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
            error = "cannot read the host key " + path;
            return false;
        }
        return true;
    }
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
        error = "cannot generate a host key";
        return false;
    }
    if (!SaveHostKey(key, path, error)) {
        ssh_key_free(key);
        key = nullptr;
        return false;
    }
    return true;
}

bool CLabServer::Start(const LabSpec& spec, const LabOptions& options, std::string* error)
{
    // Each failure runs Stop, which releases whatever was built so far, so a failed Start leaves
    // nothing open.
    auto fail = [&](const std::string& msg) {
        if (error)
            *error = msg;
        Stop();
        return false;
    };
    std::call_once(g_sshInit, [] { ssh_init(); });
    std::string err;
    if (!CCliSession::BuildNetwork(spec, m_net, &err))
        return fail(err);

    // Public keys of the accounts, parsed once.
    for (const auto& c : spec.credentials)
        for (const auto& u : c.users)
            for (const auto& line : u.keys) {
                // A key line shared by several users or credential sets is parsed once.
                if (m_userKeys.count(line))
                    continue;
                auto words = SplitWords(line);
                ssh_key key = nullptr;
                // A key line is "type base64 [comment]". Fewer than two words, or a line libssh
                // cannot import, fails the whole start.
                if (words.size() < 2 ||
                    ssh_pki_import_pubkey_base64(words[1].c_str(), ssh_key_type_from_name(words[0].c_str()), &key) != SSH_OK)
                    return fail("user " + u.name + " of credentials " + c.name + ": unreadable public key");
                m_userKeys[line] = key;
            }

    ssh_key hostKey = nullptr;
    // The option's path wins over the lab file's; with both empty the key lives only in memory.
    std::string keyPath = options.hostKeyPath.empty() ? spec.hostKeyPath : options.hostKeyPath;
    if (!LoadHostKey(keyPath, hostKey, err))
        return fail(err);
    char* pub = nullptr;
    // Published as "type base64", with no comment.
    if (ssh_pki_export_pubkey_base64(hostKey, &pub) == SSH_OK && pub) {
        m_publicKey = std::string(ssh_key_type_to_char(ssh_key_type(hostKey))) + " " + pub;
        ssh_string_free_char(pub);
    }
    unsigned char* hash = nullptr;
    size_t hlen = 0;
    // SHA-256 fingerprint in libssh's text form; it stays empty if hashing fails.
    if (ssh_get_publickey_hash(hostKey, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == SSH_OK) {
        char* fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen);
        if (fp) {
            m_fingerprint = fp;
            ssh_string_free_char(fp);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    m_bind = ssh_bind_new();
    // The machine's SSH server settings must not change what the lab's devices offer.
    bool processConfig = false;
    if (m_bind)
        ssh_bind_options_set(m_bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &processConfig);
    if (!m_bind || ssh_bind_options_set(m_bind, SSH_BIND_OPTIONS_IMPORT_KEY, hostKey) != SSH_OK) {
        ssh_key_free(hostKey);
        return fail("cannot set up the SSH server");
    }

    // Leaves room for two listeners per device and their connections. For example, 10 devices asks
    // for at least 1064 descriptors.
    RaiseFileLimit(static_cast<size_t>(m_net.DeviceCount()) * 4 + 1024);
    // A negative basePort option means "not given" and falls back to the lab file.
    int base = options.basePort >= 0 ? options.basePort : spec.basePort;
    // Device i uses base+2i for SSH and base+2i+1 for telnet. For example, with base 2000, device
    // 1 gets 2002 and 2003. 3000 devices on base 60000 needs 66000 and is refused; with base 0,
    // each listener gets a kernel-chosen port.
    if (base > 0 && base + 2 * m_net.DeviceCount() > 65535)
        return fail("base port " + std::to_string(base) + " leaves no room for " + std::to_string(m_net.DeviceCount()) +
                    " devices");
    for (int i = 0; i < m_net.DeviceCount(); ++i) {
        DeviceEndpoint ep;
        ep.name = m_net.Device(i).Name();
        for (int proto = 0; proto < 2; ++proto) {
            auto l = std::make_unique<Listener>();
            l->server = this;
            l->device = i;
            l->ssh = proto == 0;
            int want = base > 0 ? base + 2 * i + proto : 0;
            int port = Listen(want, l->fd, err);
            if (port < 0)
                return fail(err + " (" + std::string(proto == 0 ? "SSH" : "telnet") + " of " + ep.name + ")");
            (proto == 0 ? ep.sshPort : ep.telnetPort) = port;
            m_listeners.push_back(std::move(l));
        }
        m_endpoints.push_back(ep);
    }

    // Both ends are non-blocking: OnWake drains until EAGAIN, and Wake never blocks on a full
    // pipe.
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail("pipe: " + Errno());
    m_event = ssh_event_new();
    if (!m_event || ssh_event_add_fd(m_event, m_wake[0], POLLIN, &CLabServer::OnWake, this) != SSH_OK)
        return fail("cannot set up the event loop");
    // The Listener is the callback's user data, which is how OnListen knows the device and
    // protocol.
    for (auto& l : m_listeners)
        if (ssh_event_add_fd(m_event, l->fd, POLLIN, &CLabServer::OnListen, l.get()) != SSH_OK)
            return fail("cannot set up the event loop");

    // Reset before the thread starts, so a flag left set by an earlier Stop does not end the new
    // loop at once.
    m_stop = false;
    try {
        m_thread = std::thread([this] { Loop(); });
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start the lab's thread: ") + e.what());
    }
    return true;
}

// The loop thread is joined first, so nothing runs on it while everything is torn down.
// Connections are detached and destroyed while m_event still exists, because Detach uses it; fds
// come out of the event before it is freed.
void CLabServer::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        Wake();
        m_thread.join();
    }
    for (auto& c : m_conns)
        c->Detach();
    m_conns.clear();
    m_connCount = 0;
    // Sockets accepted during the last poll round that never became connections.
    for (auto& [fd, l] : m_accepted)
        ::close(fd);
    m_accepted.clear();
    if (m_event) {
        for (auto& l : m_listeners)
            ssh_event_remove_fd(m_event, l->fd);
        if (m_wake[0] >= 0)
            ssh_event_remove_fd(m_event, m_wake[0]);
        ssh_event_free(m_event);
        m_event = nullptr;
    }
    for (auto& l : m_listeners)
        if (l->fd >= 0)
            ::close(l->fd);
    m_listeners.clear();
    for (int& fd : m_wake)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    if (m_bind) {
        ssh_bind_free(m_bind);
        m_bind = nullptr;
    }
    for (auto& [line, key] : m_userKeys)
        ssh_key_free(key);
    m_userKeys.clear();
    // Tasks that never ran: their callers are told the lab stopped.
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        tasks.swap(m_tasks);
    }
    // Once a running loop was stopped, m_stop is true, so each queued wrapper resolves its promise
    // with false and its waiting Call returns false.
    for (auto& t : tasks)
        t();
}

// One byte is enough to make the read end readable. A failed write (a full pipe) is ignored,
// because a full pipe already wakes poll.
void CLabServer::Wake()
{
    if (m_wake[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
}

// Drained completely, so the pipe does not stay readable and make every later poll return at once.
int CLabServer::OnWake(socket_t fd, int, void*)
{
    char buf[256];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    return 0;
}

// Accepts up to 64 per readiness and leaves the rest for the next poll. Any error, EAGAIN
// included, ends the batch.
int CLabServer::OnListen(socket_t fd, int, void* user)
{
    auto* l = static_cast<Listener*>(user);
    for (int i = 0; i < 64; ++i) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0)
            break;
        l->server->m_accepted.push_back({c, l});
    }
    return 0;
}

bool CLabServer::Call(const std::function<void()>& fn)
{
    if (!Running())
        return false;
    // On the loop thread itself fn runs directly; queueing it and waiting would block forever.
    if (std::this_thread::get_id() == m_loopId.load()) {
        fn();
        return true;
    }
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // Checked under the mutex that Stop also takes to collect leftovers. A task that gets
        // queued is therefore run either by the loop or by Stop, and its caller is never left
        // waiting.
        if (m_stop)
            return false;
        m_tasks.push_back([this, fn, done] {
            if (m_stop) {
                done->set_value(false);
                return;
            }
            fn();
            done->set_value(true);
        });
    }
    Wake();
    // Blocks until the loop (or Stop) resolves the promise; the wrapper shares ownership of that
    // promise.
    return result.get();
}

void CLabServer::AcceptPending(Clock::time_point now)
{
    std::vector<std::pair<int, Listener*>> accepted;
    // Swapped out so OnListen refills an empty list during the next poll.
    accepted.swap(m_accepted);
    for (auto [fd, l] : accepted) {
        // A device inside its reload time takes no connections: the socket is closed straight
        // away.
        if (m_net.Device(l->device).IsUnreachable(now)) {
            ::close(fd); // reloading: nobody answers
            continue;
        }
        if (l->ssh) {
            auto c = std::make_unique<CSshConn>(*this, l->device);
            // A failed SSH connection is detached and then destroyed here. Its destructor frees
            // the libssh session, which by then may own the socket.
            bool ok = c->Attach(fd, now);
            if (!ok)
                c->Detach();
            else
                m_conns.push_back(std::move(c));
        } else {
            auto c = std::make_unique<CTelnetConn>(*this, l->device, fd);
            if (c->Attach(now))
                m_conns.push_back(std::move(c));
            else
                c->Detach();
        }
    }
    m_connCount = static_cast<int>(m_conns.size());
}

// Dead connections leave the event before they are destroyed, so the event never keeps a callback
// into freed memory.
void CLabServer::RemoveDead()
{
    for (auto& c : m_conns)
        if (c->Dead())
            c->Detach();
    m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const auto& c) { return c->Dead(); }), m_conns.end());
    m_connCount = static_cast<int>(m_conns.size());
}

void CLabServer::Loop()
{
    // Recorded so Call can tell when it is being called from the loop thread.
    m_loopId.store(std::this_thread::get_id());
    // A client that goes away while we write must not kill the process.
    sigset_t set;
    // SIGPIPE is blocked for this thread. The telnet path uses MSG_NOSIGNAL, but libssh's own
    // writes to the socket go through this thread too.
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    int pollErrors = 0;
    while (!m_stop) {
        auto now = Clock::now();
        // Shortened to the earliest connection timer. For example, a deadline 120 ms away gives
        // 121 ms.
        int timeout = 500;
        for (const auto& c : m_conns)
            if (auto t = c->NextTimer())
                timeout = std::min(timeout, MsUntil(*t, now));
        // Dispatches every callback: listener accepts, telnet reads and writes, libssh's protocol
        // work along with the auth and channel callbacks.
        if (ssh_event_dopoll(m_event, timeout) == SSH_ERROR) {
            // poll itself failed (rare; EINTR and the like): do not spin on it
            if (++pollErrors > 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            pollErrors = 0;
        }
        now = Clock::now();
        // Queued tasks run between poll rounds, never during libssh dispatch, so they see the
        // network and sessions in a settled state.
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(m_taskMutex);
            tasks.swap(m_tasks);
        }
        for (auto& t : tasks)
            t();
        // New connections are accepted before servicing, so each gets its first Service in the
        // same round it arrives.
        AcceptPending(now);
        for (size_t i = 0; i < m_conns.size(); ++i)
            m_conns[i]->Service(now);
        RemoveDead();
    }
}

// ----------------------------------------------------------------------------------------------
// CLab

CLab::CLab() = default;

CLab::~CLab()
{
    Stop();
}

// Any running lab is stopped first. The new server replaces m_server only if its start succeeded;
// otherwise it is destroyed here.
bool CLab::Start(const LabSpec& spec, const LabOptions& options, std::string* error)
{
    Stop();
    auto server = std::make_unique<CLabServer>();
    if (!server->Start(spec, options, error))
        return false;
    m_server = std::move(server);
    return true;
}

void CLab::Stop()
{
    if (m_server) {
        m_server->Stop();
        m_server.reset();
    }
}

bool CLab::IsRunning() const
{
    return m_server && m_server->Running();
}

std::vector<DeviceEndpoint> CLab::Endpoints() const
{
    return m_server ? m_server->Endpoints() : std::vector<DeviceEndpoint>{};
}

// The first endpoint whose name matches without regard to case.
std::optional<DeviceEndpoint> CLab::Endpoint(const std::string& device) const
{
    for (const auto& e : Endpoints())
        if (EqualsNoCase(e.name, device))
            return e;
    return std::nullopt;
}

std::string CLab::HostPublicKey() const
{
    return m_server ? m_server->PublicKey() : std::string();
}

std::string CLab::HostKeyFingerprint() const
{
    return m_server ? m_server->Fingerprint() : std::string();
}

// The network is reached only through the loop thread. The result is false when there is no
// server, or when the lab stopped before fn ran.
bool CLab::WithNetwork(const std::function<void(CLabNetwork&)>& fn) const
{
    if (!m_server)
        return false;
    CLabServer* s = m_server.get();
    return s->Call([s, &fn] { fn(s->Net()); });
}

// True only if the task ran and the device exists. The new faults apply from the next check, such
// as refuseLogin at the next login attempt.
bool CLab::SetFaults(const std::string& device, const Faults& faults)
{
    bool found = false;
    bool ran = WithNetwork([&](CLabNetwork& net) {
        int i = net.FindDevice(device);
        if (i >= 0) {
            net.Device(i).faults = faults;
            found = true;
        }
    });
    return ran && found;
}

// Returns nullopt both for an unknown device and for a lab that is not running.
std::optional<Faults> CLab::GetFaults(const std::string& device) const
{
    std::optional<Faults> out;
    WithNetwork([&](CLabNetwork& net) {
        int i = net.FindDevice(device);
        if (i >= 0)
            out = net.Device(i).faults;
    });
    return out;
}

// Each rendered line ends with a newline. The result is empty for an unknown device or a stopped
// lab.
std::string CLab::RunningConfig(const std::string& device) const
{
    std::string out;
    WithNetwork([&](CLabNetwork& net) {
        int i = net.FindDevice(device);
        if (i < 0)
            return;
        for (const auto& l : net.Device(i).running.RenderBody(net.Device(i).IsSwitch()))
            out += l + "\n";
    });
    return out;
}

int CLab::ConnectionCount() const
{
    // Reads the atomic count without a loop round trip, so it may lag by one round.
    return m_server ? m_server->Connections() : 0;
}

} // namespace zclab
