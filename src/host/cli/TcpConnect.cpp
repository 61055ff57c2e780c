/*
 * Opens a TCP connection to a device and gathers the settings a CLI transport needs. FromSetting
 * copies one device's settings into a CTransportParams, taking the known-hosts file and timing
 * from the CDeviceAccess singleton. ConnectTcp resolves the host and tries each resolved address
 * in turn with a non-blocking connect, all under one overall deadline. It watches the cancel token
 * every 50 ms. It returns the first connected descriptor, or -1 with a message in error.
 */
#include "CliTransport.h"

#include <QByteArray>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CTransportParams CTransportParams::FromSetting(const DeviceSetting& s, const QString& address)
{
    CTransportParams p;
    p.device = s.getHostname();
    // An empty address falls back to the device's management IP; a non-empty one overrides it.
    p.host = address.isEmpty() ? s.getManageIpAddr() : address;
    p.port = s.getEffectivePort();
    p.protocol = s.getProtocol();
    p.username = s.getUsername();
    p.credentialRef = s.getCredentialRef();
    p.identityFile = s.getIdentityFile();
    p.legacyAlgorithms = s.allowLegacyAlgorithms();
    p.knownHostsFile = CDeviceAccess::Instance()->KnownHostsFile();
    p.timing = CDeviceAccess::Instance()->Timing();
    return p;
}

int zc::ConnectTcp(const QString& host, int port, int timeoutMs, const CCancelToken& cancel, QString& error)
{
    if (host.trimmed().isEmpty()) {
        error = QStringLiteral("The device has no management address.");
        return -1;
    }
    // Rejected here so getaddrinfo never sees an out-of-range service number such as 0 or 70000.
    if (port <= 0 || port > 65535) {
        error = QStringLiteral("Port %1 is not a valid port.").arg(port);
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray h = host.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int gai = getaddrinfo(h.constData(), service.constData(), &hints, &list);
    if (gai != 0 || !list) {
        error = QStringLiteral("Cannot resolve \"%1\": %2").arg(host, QString::fromUtf8(gai_strerror(gai)));
        return -1;
    }
    // The deadline is computed once for all resolved addresses, so a slow first address uses up
    // the time left for the later ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = -1;
    QString lastError = QStringLiteral("Cannot connect to %1 port %2.").arg(host).arg(port);
    // The loop stops at the first address that connects, because fd becomes non-negative.
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        // The socket is created non-blocking so connect returns EINPROGRESS at once, and the wait
        // below can keep checking the deadline and the cancel token.
        int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0)
            continue;
        int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno != EINPROGRESS) {
            lastError = QStringLiteral("Cannot connect to %1 port %2: %3").arg(host).arg(port).arg(strerror(errno));
            ::close(s);
            continue;
        }
        bool connected = rc == 0;
        while (!connected) {
            if (cancel.IsCancelled()) {
                lastError = QStringLiteral("The connection was cancelled.");
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                lastError = QStringLiteral("Connecting to %1 port %2 timed out after %3 s.")
                                .arg(host).arg(port).arg(timeoutMs / 1000.0);
                break;
            }
            pollfd p{s, POLLOUT, 0};
            // The poll waits at most 50 ms, or less if the deadline is nearer, so a cancel is
            // noticed within about 50 ms.
            const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
            if (n > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    lastError = QStringLiteral("Cannot connect to %1 port %2: %3").arg(host).arg(port).arg(strerror(err));
                    break;
                }
                connected = true;
            }
        }
        if (!connected) {
            ::close(s);
            // A cancel ends the whole attempt rather than moving on to the next resolved address.
            if (cancel.IsCancelled())
                break;
            continue;
        }
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        fd = s;
    }
    freeaddrinfo(list);
    // lastError keeps the reason from the last address tried, for example the timeout message
    // "timed out after 5 s" when timeoutMs is 5000.
    if (fd < 0)
        error = lastError;
    // On success the caller owns the descriptor. It is non-blocking, close-on-exec, and has Nagle
    // off and keepalive on.
    return fd;
}
