#pragma once
// The byte pipe under a CLI session: SSH (libssh, a shell channel with a pseudo-terminal) or
// telnet (libtelnet over a TCP socket). A transport is used by one thread at a time; only the
// cancel token may be set from elsewhere, and it unblocks whatever the transport waits for.
#include "CliTiming.h"
#include "DeviceAccess.h"
#include "Secret.h"

#include "../netdata/NetworkData.h"

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CTransportParams {
    QString device;          // host name, for questions and messages
    QString host;            // address to connect to
    int port = 22;
    AccessProtocol protocol = AccessProtocol::Ssh;
    QString username;
    QString credentialRef;
    QString identityFile;    // private key for SSH public-key login; empty: none
    bool legacyAlgorithms = false;
    QString knownHostsFile;
    int cols = 200;
    int rows = 48;
    CCliTiming timing;
    CCancelToken cancel;

    // Fills the connection part from a device setting; `address` overrides its address.
    static CTransportParams FromSetting(const DeviceSetting& setting, const QString& address = {});
};

class ICliTransport {
public:
    virtual ~ICliTransport() = default;
    // Connects and, for SSH, checks the host key and authenticates. False with `error` set
    // (the message is meant for the user and never holds a secret).
    virtual bool Open(QString& error) = 0;
    // Up to `size` bytes: > 0 bytes read, 0 when nothing came within `timeoutMs`, -1 when the
    // connection is closed or failed (LastError says why).
    virtual int Read(char* buf, int size, int timeoutMs) = 0;
    virtual bool Write(std::string_view data) = 0;
    virtual bool KeepAlive() = 0;
    virtual void Resize(int cols, int rows) = 0;
    virtual void Close() = 0;
    // What one Enter is on this protocol: CR over SSH, CR LF over telnet.
    virtual std::string Newline() const = 0;
    virtual QString LastError() const = 0;
    // Secrets that went out during Open (so the session keeps them off screens and logs).
    virtual std::vector<CSecret> SentSecrets() const = 0;
};

std::unique_ptr<ICliTransport> MakeCliTransport(const CTransportParams& params);

namespace zc {
// The SSH algorithm lists offered: modern ones, plus SHA-1 based key exchange, ssh-rsa host
// keys and CBC ciphers only when a device's setting allows older algorithms.
struct SshAlgorithms {
    std::string kex, hostkeys, ciphers, macs, pubkeys;
};
SshAlgorithms SshAlgorithmLists(bool legacy);

// A connected TCP socket (non-blocking, no Nagle delay), or -1 with `error` set. Gives up when
// `cancel` is set or `timeoutMs` passes.
int ConnectTcp(const QString& host, int port, int timeoutMs, const CCancelToken& cancel, QString& error);
} // namespace zc
