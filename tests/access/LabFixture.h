#pragma once
// A workspace whose inventory lists the devices of an in-process lab, with scripted answers to
// the password and host key questions and short time limits. Every text the code under test
// produces can be collected and checked for secrets.
#include "Lab.h"
#include "TestUtil.h"
#include "cli/DeviceAccess.h"
#include "netdata/NetworkData.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace accesstest {

constexpr const char* kLoginPassword = "adminpw-7Hq";
constexpr const char* kEnableSecret = "enpw-9Zx";

// Lab text for `count` routers R1..Rn (and switches SW1..SWm), credentials "lab".
std::string LabText(int routers, int switches = 0);

class LabAccess : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the lab from `labText`; the inventory lists every device over `protocol`.
    bool StartLab(const std::string& labText, AccessProtocol protocol = AccessProtocol::Ssh);
    // Rewrites the inventory; `tweak` may change each device's setting.
    void WriteInventory(AccessProtocol protocol, const std::function<void(DeviceSetting&)>& tweak = {});
    DeviceSetting Setting(const QString& device) const;
    void SetFaults(const std::string& device, const zclab::Faults& f) { ASSERT_TRUE(m_lab.SetFaults(device, f)); }

    // The scripted answers; counts what was asked.
    void AnswerSecrets(std::string password, std::string enableSecret);
    int SecretsAsked(SecretKind kind) const;
    void Collect(const std::string& text);
    // No secret in anything collected, nor in any file below the workspace.
    void ExpectNoSecretAnywhere();

    QString KnownHosts() const { return m_dir.file("known_hosts"); }
    QString Workspace() const { return m_workspace; }

    zclab::CLab m_lab;
    zctest::ScratchDir m_dir;
    zctest::ScratchDir m_user;
    QString m_workspace;
    std::vector<std::string> m_deviceNames;
    std::vector<CredentialEntry> m_extraCredentials; // written with the inventory

    mutable std::mutex m_mutex;
    std::string m_password = kLoginPassword;
    std::string m_enableSecret = kEnableSecret;
    std::vector<SecretKind> m_asked;
    std::string m_collected;
};

// Waits, serving the event loop, until `done` or `timeoutMs`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace accesstest
