// SSH transport: our own TCP socket handed to libssh, so that a cancel can shut the socket
// down and every blocking libssh call returns at once.
#include "CliTransport.h"

#include <QDir>
#include <QFileInfo>
#include <libssh/libssh.h>

#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Builds comma-separated preference lists for libssh. Legacy appends SHA-1 key exchanges, ssh-rsa
// and ssh-dss host keys, CBC and 3DES ciphers and hmac-sha1 after the modern entries, so SSH
// negotiation picks them only when the device shares nothing earlier.
zc::SshAlgorithms zc::SshAlgorithmLists(bool legacy)
{
    SshAlgorithms a;
    a.kex = "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,"
            "ecdh-sha2-nistp521,diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,"
            "diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256";
    a.hostkeys = "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,"
                 "rsa-sha2-512,rsa-sha2-256";
    a.ciphers = "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,"
                "aes256-ctr,aes192-ctr,aes128-ctr";
    a.macs = "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512";
    // Client key types start as the host key list; legacy adds ssh-rsa but not ssh-dss.
    a.pubkeys = a.hostkeys;
    if (legacy) {
        a.kex += ",diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1";
        a.hostkeys += ",ssh-rsa,ssh-dss";
        a.ciphers += ",aes256-cbc,aes192-cbc,aes128-cbc,3des-cbc";
        a.macs += ",hmac-sha1";
        a.pubkeys += ",ssh-rsa";
    }
    return a;
}

namespace {

// known_hosts is read and appended by several sessions at once.
std::mutex g_knownHostsMutex;

// ICliTransport over libssh, on a socket it connects itself. Open runs TCP connect, algorithm
// setup, handshake, host-key check and user authentication, then opens a vt100 shell channel.
// Read, Write and Resize need that channel. Close undoes everything, and the destructor also runs
// it.
class CSshTransport : public ICliTransport {
public:
    explicit CSshTransport(CTransportParams p) : m_p(std::move(p)) {}
    ~CSshTransport() override { Close(); }

    bool Open(QString& error) override;
    int Read(char* buf, int size, int timeoutMs) override;
    bool Write(std::string_view data) override;
    bool KeepAlive() override;
    void Resize(int cols, int rows) override;
    void Close() override;
    // Lines sent to the shell end with CR only.
    std::string Newline() const override { return "\r"; }
    QString LastError() const override { return m_error; }
    // Copies of every password TryPassword offered, refused ones included; Close wipes them.
    std::vector<CSecret> SentSecrets() const override { return m_sent; }

private:
    // Records the message as LastError and returns false; once the cancel token has fired, a fixed
    // cancel message replaces whatever was passed.
    bool Fail(QString& error, const QString& message)
    {
        error = m_p.cancel.IsCancelled() ? QStringLiteral("The connection was cancelled.") : message;
        m_error = error;
        return false;
    }
    void QuickAck();
    QString SshError() const { return m_s ? QString::fromUtf8(ssh_get_error(m_s)) : QString(); }
    void SetTimeout(int ms)
    {
        // Splits milliseconds for libssh: 2500 ms gives 2 seconds and 500000 microseconds.
        long sec = ms / 1000, usec = (ms % 1000) * 1000L;
        ssh_options_set(m_s, SSH_OPTIONS_TIMEOUT, &sec);
        ssh_options_set(m_s, SSH_OPTIONS_TIMEOUT_USEC, &usec);
    }
    bool CheckHostKey(QString& error);
    bool Authenticate(QString& error);
    bool TryPublicKey(QString& error, bool& done);
    bool TryPassword(bool kbdint, QString& error, bool& done);

    CTransportParams m_p;
    ssh_session m_s = nullptr;
    ssh_channel m_ch = nullptr;
    // Guards m_fd between the session's own calls and the cancel callback.
    std::mutex m_fdMutex;
    int m_fd = -1;
    // Handle of the registered cancel callback; 0 means none.
    int m_cancelId = 0;
    QString m_error;
    std::vector<CSecret> m_sent;
};

bool CSshTransport::Open(QString& error)
{
    // SSH needs a user name at connect time, so a missing one fails before any network traffic.
    if (m_p.username.isEmpty())
        return Fail(error, QStringLiteral("No user name is set for %1; SSH needs one.").arg(m_p.device));
    const int fd = zc::ConnectTcp(m_p.host, m_p.port, m_p.timing.connectTimeoutMs, m_p.cancel, error);
    if (fd < 0) {
        m_error = error;
        return false;
    }
    {
        std::lock_guard lock(m_fdMutex);
        m_fd = fd;
    }
    // From here a cancel shuts the socket down in both directions, so any blocking libssh call on
    // it returns with an error.
    m_cancelId = m_p.cancel.AddCallback([this]() {
        std::lock_guard lock(m_fdMutex);
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
    });

    m_s = ssh_new();
    // Failing returns leave the socket open; Close, which the destructor runs, releases it.
    if (!m_s)
        return Fail(error, QStringLiteral("Cannot create an SSH session."));
    const QByteArray host = m_p.host.toUtf8(), user = m_p.username.toUtf8();
    const QByteArray known = m_p.knownHostsFile.toUtf8();
    unsigned int port = static_cast<unsigned int>(m_p.port);
    int no = 0;
    socket_t sock = fd;
    ssh_options_set(m_s, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(m_s, SSH_OPTIONS_USER, user.constData());
    // No ssh config files are read, and the global known-hosts file is /dev/null, so only
    // knownHostsFile decides host-key trust.
    ssh_options_set(m_s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(m_s, SSH_OPTIONS_KNOWNHOSTS, known.constData());
    ssh_options_set(m_s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // libssh takes the socket connected above instead of opening its own.
    ssh_options_set(m_s, SSH_OPTIONS_FD, &sock);
    const zc::SshAlgorithms algos = zc::SshAlgorithmLists(m_p.legacyAlgorithms);
    // A list libssh refuses fails the open, with its error text.
    if (ssh_options_set(m_s, SSH_OPTIONS_KEY_EXCHANGE, algos.kex.c_str()) < 0 ||
        ssh_options_set(m_s, SSH_OPTIONS_HOSTKEYS, algos.hostkeys.c_str()) < 0 ||
        ssh_options_set(m_s, SSH_OPTIONS_CIPHERS_C_S, algos.ciphers.c_str()) < 0 ||
        ssh_options_set(m_s, SSH_OPTIONS_CIPHERS_S_C, algos.ciphers.c_str()) < 0 ||
        ssh_options_set(m_s, SSH_OPTIONS_HMAC_C_S, algos.macs.c_str()) < 0 ||
        ssh_options_set(m_s, SSH_OPTIONS_HMAC_S_C, algos.macs.c_str()) < 0 ||
        ssh_options_set(m_s, SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES, algos.pubkeys.c_str()) < 0)
        return Fail(error, QStringLiteral("Cannot set the SSH algorithms: %1").arg(SshError()));
    // The connect limit covers the handshake; after the host-key check, the per-step login limit
    // covers authentication.
    SetTimeout(m_p.timing.connectTimeoutMs);

    if (ssh_connect(m_s) != SSH_OK) {
        // The TCP connection stood, so the SSH handshake failed: most often a device that only
        // offers SHA-1 key exchange (the device may close before the client can tell why).
        QString message = QStringLiteral("SSH connection to %1 (%2 port %3) failed: %4")
                              .arg(m_p.device, m_p.host, QString::number(m_p.port), SshError());
        // The hint about older algorithms appears only when they are not already allowed.
        if (!m_p.legacyAlgorithms)
            message += QStringLiteral(" If the device only offers older algorithms, allow them in its setting.");
        return Fail(error, message);
    }
    if (!CheckHostKey(error))
        return false;
    SetTimeout(m_p.timing.loginStepTimeoutMs);
    if (!Authenticate(error))
        return false;

    m_ch = ssh_channel_new(m_s);
    if (!m_ch || ssh_channel_open_session(m_ch) != SSH_OK)
        return Fail(error, QStringLiteral("%1 refused a session channel: %2").arg(m_p.device, SshError()));
    // The shell runs in a vt100 pseudo-terminal of m_p.cols by m_p.rows.
    if (ssh_channel_request_pty_size(m_ch, "vt100", m_p.cols, m_p.rows) != SSH_OK)
        return Fail(error, QStringLiteral("%1 refused a terminal: %2").arg(m_p.device, SshError()));
    if (ssh_channel_request_shell(m_ch) != SSH_OK)
        return Fail(error, QStringLiteral("%1 refused a shell: %2").arg(m_p.device, SshError()));
    return true;
}

bool CSshTransport::CheckHostKey(QString& error)
{
    ssh_key key = nullptr;
    // Fingerprint and key type are taken before the key is freed, only for the messages below;
    // ssh_session_is_known_server makes the trust decision.
    if (ssh_get_server_publickey(m_s, &key) != SSH_OK)
        return Fail(error, QStringLiteral("%1 sent no host key.").arg(m_p.device));
    unsigned char* hash = nullptr;
    size_t hlen = 0;
    QString fingerprint;
    // If hashing fails, the fingerprint stays empty in the messages.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == 0) {
        char* fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen);
        fingerprint = QString::fromUtf8(fp);
        ssh_string_free_char(fp);
        ssh_clean_pubkey_hash(&hash);
    }
    const QString keyType = QString::fromUtf8(ssh_key_type_to_char(ssh_key_type(key)));
    ssh_key_free(key);

    // Lookup and append of known_hosts happen under the process-wide lock, so two sessions never
    // interleave reads and writes of the file.
    std::unique_lock lock(g_knownHostsMutex);
    const ssh_known_hosts_e state = ssh_session_is_known_server(m_s);
    switch (state) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    // A different key for a known host, or a key of another type, ends the connection; there is no
    // question offering to replace it.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        return Fail(error, QStringLiteral("The host key of %1 (%2 port %3) has changed: it now sends a %4 key "
                                          "with fingerprint %5. The connection was refused, because someone may "
                                          "be intercepting it. If the device's key really changed, remove its old "
                                          "entry from %6.")
                               .arg(m_p.device, m_p.host, QString::number(m_p.port), keyType, fingerprint,
                                    m_p.knownHostsFile));
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: {
        // The lock is released while the user is asked, so other sessions are not held up for the
        // length of the question. It is taken again before the file is written.
        lock.unlock();
        CHostKeyQuestion q{m_p.device, m_p.host, m_p.port, keyType, fingerprint, m_p.knownHostsFile};
        if (!CDeviceAccess::Instance()->AskHostKey(q, m_p.cancel))
            return Fail(error, QStringLiteral("The host key of %1 (%2 fingerprint %3) is not known and was not "
                                              "accepted; the connection was refused.")
                                   .arg(m_p.device, keyType, fingerprint));
        lock.lock();
        // The directory of knownHostsFile is created first, so the append has somewhere to write.
        QDir().mkpath(QFileInfo(m_p.knownHostsFile).absolutePath());
        if (ssh_session_update_known_hosts(m_s) != SSH_OK)
            return Fail(error, QStringLiteral("Cannot remember the host key of %1 in %2: %3")
                                   .arg(m_p.device, m_p.knownHostsFile, SshError()));
        return true;
    }
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        return Fail(error, QStringLiteral("Cannot check the host key of %1 against %2: %3")
                               .arg(m_p.device, m_p.knownHostsFile, SshError()));
    }
}

bool CSshTransport::Authenticate(QString& error)
{
    // The 'none' method comes first: a device that needs no authentication is done here, and
    // libssh can then list the methods the server allows.
    int rc = ssh_userauth_none(m_s, nullptr);
    if (rc == SSH_AUTH_SUCCESS)
        return true;
    if (rc == SSH_AUTH_ERROR)
        return Fail(error, QStringLiteral("SSH login to %1 failed: %2").arg(m_p.device, SshError()));
    const int methods = ssh_userauth_list(m_s, nullptr);
    bool done = false;
    // Order: public key when a key file is set and offered, then password, then
    // keyboard-interactive. A refused key (done false) falls through to the password methods, of
    // which only one is tried.
    if ((methods & SSH_AUTH_METHOD_PUBLICKEY) && !m_p.identityFile.isEmpty()) {
        if (!TryPublicKey(error, done))
            return false;
        if (done)
            return true;
    }
    if (methods & SSH_AUTH_METHOD_PASSWORD)
        return TryPassword(false, error, done) && done;
    if (methods & SSH_AUTH_METHOD_INTERACTIVE)
        return TryPassword(true, error, done) && done;
    return Fail(error, QStringLiteral("%1 offers no login method ZChange can use (user %2).")
                           .arg(m_p.device, m_p.username));
}

bool CSshTransport::TryPublicKey(QString& error, bool& done)
{
    const QByteArray path = m_p.identityFile.toUtf8();
    ssh_key key = nullptr;
    // Loads without a passphrase first; if that fails and the file is readable, a passphrase is
    // requested and the load retried once.
    if (ssh_pki_import_privkey_file(path.constData(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
        if (!QFileInfo(m_p.identityFile).isReadable())
            return Fail(error, QStringLiteral("Cannot read the SSH key %1.").arg(m_p.identityFile));
        // Probably protected by a passphrase.
        CSecretRequest req{SecretKind::KeyPassphrase, m_p.credentialRef, m_p.device, m_p.username, m_p.identityFile, false};
        CSecret phrase;
        if (!CDeviceAccess::Instance()->GetSecret(req, m_p.cancel, phrase))
            return Fail(error, QStringLiteral("No passphrase was given for the SSH key %1.").arg(m_p.identityFile));
        if (ssh_pki_import_privkey_file(path.constData(), phrase.Reveal().c_str(), nullptr, nullptr, &key) != SSH_OK) {
            // A passphrase that still does not load the key goes to ForgetSecret before the
            // failure.
            CDeviceAccess::Instance()->ForgetSecret(req);
            return Fail(error, QStringLiteral("The passphrase of the SSH key %1 is wrong.").arg(m_p.identityFile));
        }
    }
    const int rc = ssh_userauth_publickey(m_s, nullptr, key);
    // The key is freed whatever the result; a denied or partial result leaves done false, so
    // Authenticate goes on to passwords.
    ssh_key_free(key);
    if (rc == SSH_AUTH_ERROR)
        return Fail(error, QStringLiteral("SSH key login to %1 failed: %2").arg(m_p.device, SshError()));
    done = rc == SSH_AUTH_SUCCESS;
    return true;
}

bool CSshTransport::TryPassword(bool kbdint, QString& error, bool& done)
{
    // One LoginPassword request serves both the password and the keyboard-interactive method.
    CSecretRequest req{SecretKind::LoginPassword, m_p.credentialRef, m_p.device, m_p.username, {}, false};
    CSecret password;
    if (!CDeviceAccess::Instance()->GetSecret(req, m_p.cancel, password))
        return Fail(error, QStringLiteral("No password was given for %1 (user %2).").arg(m_p.device, m_p.username));
    int rc = SSH_AUTH_DENIED;
    if (!kbdint) {
        rc = ssh_userauth_password(m_s, nullptr, password.Reveal().c_str());
    } else {
        // Devices ask "Password:" through keyboard-interactive; anything else we cannot answer.
        rc = ssh_userauth_kbdint(m_s, nullptr, nullptr);
        int rounds = 0;
        // Each round answers every prompt with the password. The pre-increment caps the answered
        // rounds at 7: rounds runs 1 to 7, and on the eighth check the loop stops with whatever rc
        // holds.
        while (rc == SSH_AUTH_INFO && ++rounds < 8) {
            const int n = ssh_userauth_kbdint_getnprompts(m_s);
            for (int i = 0; i < n; ++i) {
                char echo = 0;
                const QString prompt = QString::fromUtf8(ssh_userauth_kbdint_getprompt(m_s, i, &echo));
                // An echoed prompt, or one without 'pass' in any letter case, cannot be answered
                // with the stored password, so login stops.
                if (echo || !prompt.contains("pass", Qt::CaseInsensitive))
                    return Fail(error, QStringLiteral("%1 asks \"%2\" at login, which ZChange cannot answer.")
                                           .arg(m_p.device, prompt.trimmed()));
                ssh_userauth_kbdint_setanswer(m_s, i, password.Reveal().c_str());
            }
            rc = ssh_userauth_kbdint(m_s, nullptr, nullptr);
        }
    }
    // Recorded whether or not it was accepted, once it has been offered.
    m_sent.push_back(password);
    if (rc == SSH_AUTH_SUCCESS) {
        done = true;
        return true;
    }
    if (rc == SSH_AUTH_ERROR)
        return Fail(error, QStringLiteral("SSH login to %1 failed: %2").arg(m_p.device, SshError()));
    // A plain refusal, not a protocol error, calls ForgetSecret for the request before failing.
    CDeviceAccess::Instance()->ForgetSecret(req);
    return Fail(error, QStringLiteral("%1 refused the password of user %2.").arg(m_p.device, m_p.username));
}

void CSshTransport::QuickAck()
{
    // Servers that leave Nagle on hold their next segment until we acknowledge the last one;
    // without this, Linux delays that acknowledgement by up to 40 ms on every reply.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

int CSshTransport::Read(char* buf, int size, int timeoutMs)
{
    // Returns the byte count, or 0 when the time-out passed with nothing to read. It returns -1
    // after an error, end of stream or cancel; the first two also set LastError.
    if (!m_ch || m_p.cancel.IsCancelled())
        return -1;
    // Set before every read because Linux does not keep TCP_QUICKACK on and can fall back to
    // delayed acknowledgements.
    QuickAck();
    const int n = ssh_channel_read_timeout(m_ch, buf, static_cast<uint32_t>(size), 0, timeoutMs);
    if (n > 0)
        return n;
    if (n == SSH_ERROR) {
        m_error = m_p.cancel.IsCancelled() ? QStringLiteral("The connection was cancelled.")
                                           : QStringLiteral("The SSH connection to %1 failed: %2").arg(m_p.device, SshError());
        return -1;
    }
    // A zero-byte read counts as a time-out only while the channel is still open; EOF or close is
    // reported as -1.
    if (ssh_channel_is_eof(m_ch) || ssh_channel_is_closed(m_ch)) {
        m_error = QStringLiteral("%1 closed the connection.").arg(m_p.device);
        return -1;
    }
    return 0;
}

bool CSshTransport::Write(std::string_view data)
{
    if (!m_ch || m_p.cancel.IsCancelled())
        return false;
    std::size_t done = 0;
    // ssh_channel_write may take only part of the data, so the loop sends the rest until all is
    // written.
    while (done < data.size()) {
        const int n = ssh_channel_write(m_ch, data.data() + done, static_cast<uint32_t>(data.size() - done));
        if (n == SSH_ERROR || n < 0) {
            m_error = QStringLiteral("Sending to %1 failed: %2").arg(m_p.device, SshError());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CSshTransport::KeepAlive()
{
    // Sends an SSH ignore message, which the server discards; false when there is no session or
    // the send fails.
    return m_s && ssh_send_ignore(m_s, "") == SSH_OK;
}

void CSshTransport::Resize(int cols, int rows)
{
    if (m_ch)
        ssh_channel_change_pty_size(m_ch, cols, rows);
}

void CSshTransport::Close()
{
    // The cancel callback goes first, so it cannot shut down a descriptor that is about to be
    // closed and reused.
    if (m_cancelId) {
        m_p.cancel.RemoveCallback(m_cancelId);
        m_cancelId = 0;
    }
    if (m_ch) {
        // After a cancel the socket is already shut down, so EOF and close are not attempted.
        if (!m_p.cancel.IsCancelled() && ssh_channel_is_open(m_ch)) {
            // A short limit: a device that stopped answering must not hold up the close.
            SetTimeout(1000);
            ssh_channel_send_eof(m_ch);
            ssh_channel_close(m_ch);
        }
        ssh_channel_free(m_ch);
        m_ch = nullptr;
    }
    if (m_s) {
        // ssh_free releases the socket too, so m_fd is only forgotten here; the else branch closes
        // a socket connected before ssh_new succeeded.
        if (ssh_is_connected(m_s))
            ssh_disconnect(m_s);
        ssh_free(m_s); // closes the socket
        m_s = nullptr;
        std::lock_guard lock(m_fdMutex);
        m_fd = -1;
    } else {
        std::lock_guard lock(m_fdMutex);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // The offered passwords are wiped before the list is emptied.
    for (CSecret& s : m_sent)
        s.Clear();
    m_sent.clear();
}

} // namespace

// The transport keeps its own copy of the parameters.
std::unique_ptr<ICliTransport> MakeSshTransport(const CTransportParams& p) { return std::make_unique<CSshTransport>(p); }
