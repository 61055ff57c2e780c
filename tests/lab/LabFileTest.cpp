// Reading lab files.
#include "LabFile.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace zclab;

// One lab text exercises most keywords at once. Devices inherit the defaults block unless they set
// a value themselves, so CORE keeps latency 5 but overrides the kind. The ACC{01..03} block
// expands to three devices in order, each with {n} replaced by its zero-padded index: ACC02 gets
// the banner "Access switch 02" and the address 10.9.9.02.
TEST(LabFile, ReadsDevicesDefaultsRangesLinksAndConfiguration)
{
    const char* text = R"(# a comment
lab two-site
base-port 21000
credentials ops
  user netops password N3tops privilege 15
  user viewer password v1ew
  enable-secret S3cret
credentials other
  user x password y
defaults
  kind switch
  latency 5
device CORE
  kind router
  model ZR-4451
  banner Line one
  banner Line two
  interface GigabitEthernet0/0/{0..2}
  fault slow-login 1500
  config
    interface GigabitEthernet0/0/0
     description uplink
    !
    ip route 0.0.0.0 0.0.0.0 192.0.2.1
  end
device ACC{01..03}
  credentials other
  banner Access switch {n}
  config
    interface Vlan1
     ip address 10.9.9.{n} 255.255.255.0
  end
  fault drop-after 7
  fault refuse-login
  ssh-auth password,publickey
link CORE Gi0/0/1 ACC01 Gi1/0/24
)";
    LabSpec spec;
    std::string error;
    ASSERT_TRUE(CLabFile::Parse(text, "/labs/demo", "demo.lab", spec, &error)) << error;
    EXPECT_EQ(spec.name, "two-site");
    EXPECT_EQ(spec.basePort, 21000);
    // No host-key line was given, so the key path is the lab folder passed to Parse joined with a
    // fixed file name.
    EXPECT_EQ(spec.hostKeyPath, "/labs/demo/ssh_host_ed25519_key");
    ASSERT_EQ(spec.credentials.size(), 2u);
    EXPECT_EQ(spec.credentials[0].enableSecret, "S3cret");
    ASSERT_EQ(spec.credentials[0].users.size(), 2u);
    EXPECT_EQ(spec.credentials[0].users[0].privilege, 15);
    // A user line without a privilege gets level 1.
    EXPECT_EQ(spec.credentials[0].users[1].privilege, 1);

    // CORE comes first, then the three devices from the range, in file order.
    ASSERT_EQ(spec.devices.size(), 4u);
    const auto& core = spec.devices[0];
    EXPECT_EQ(core.name, "CORE");
    EXPECT_EQ(core.kind, DeviceKind::Router);
    EXPECT_EQ(core.model, "ZR-4451");
    EXPECT_EQ(core.faults.latencyMs, 5) << "defaults apply";
    EXPECT_EQ(core.faults.slowLoginMs, 1500);
    EXPECT_EQ(core.banner, (std::vector<std::string>{"Line one", "Line two"}));
    // The {0..2} range in an interface line expands into one interface per number, as a device
    // range does.
    EXPECT_EQ(core.interfaces, (std::vector<std::string>{"GigabitEthernet0/0/0", "GigabitEthernet0/0/1", "GigabitEthernet0/0/2"}));
    // Config lines are kept verbatim with their indentation, the "!" line included, and the
    // closing "end" is not one of them, which gives four lines for CORE.
    ASSERT_EQ(core.config.size(), 4u);
    EXPECT_EQ(core.config[1], "     description uplink");
    for (int i = 1; i <= 3; ++i) {
        const auto& acc = spec.devices[static_cast<size_t>(i)];
        EXPECT_EQ(acc.name, "ACC0" + std::to_string(i));
        EXPECT_EQ(acc.kind, DeviceKind::Switch);
        EXPECT_EQ(acc.credentials, "other");
        EXPECT_EQ(acc.faults.dropAfterLines, 7);
        EXPECT_TRUE(acc.faults.refuseLogin);
        // The comma-separated ssh-auth list is stored with spaces between the methods.
        EXPECT_EQ(acc.sshAuth, "password publickey");
        EXPECT_EQ(acc.banner, std::vector<std::string>{"Access switch 0" + std::to_string(i)});
        ASSERT_EQ(acc.config.size(), 2u);
        EXPECT_EQ(acc.config[1], "     ip address 10.9.9.0" + std::to_string(i) + " 255.255.255.0");
    }
    ASSERT_EQ(spec.links.size(), 1u);
    EXPECT_EQ(spec.links[0].deviceB, "ACC01");
}

// Each case must fail to parse, and the expected text is matched as a substring of the error. Most
// messages start with the file name and line, as in "t.lab:2:". Errors about the file as a whole,
// such as an unclosed config block or a lab with no devices, are matched without that prefix.
TEST(LabFile, ReportsTheLineOfEachMistake)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Paths given to host-key and key must stay inside the lab folder, so a relative path that
    // climbs out with .. is refused just like an absolute path elsewhere.
    const Case cases[] = {
        {"device R1\n  flavour spicy\n", "t.lab:2: unknown keyword \"flavour\" in a device block"},
        {"credentials a\n  user bob\n", "t.lab:2: user bob has neither a password nor a key"},
        {"credentials a\n  user bob password x privilege 99\n", "t.lab:2: privilege must be a number from 0 to 15"},
        {"device R1\n  kind firewall\n", "t.lab:2: kind is router or switch"},
        {"device R1\n  fault explode\n", "t.lab:2: unknown fault \"explode\""},
        {"device R1\n  latency soon\n", "t.lab:2: latency must be a number"},
        {"device R{5..1}\n", "t.lab:1: malformed range"},
        {"device R1\n  interface Loopback0\n", "t.lab:2: \"Loopback0\" is not a physical interface name"},
        {"device R1\n  config\n    hostname X\n", "a \"config\" block is not closed by \"end\""},
        {"link R1 Gi0/0 R2\n", "t.lab:1: write \"link DEVICE INTERFACE DEVICE INTERFACE\""},
        {"host-key ../../etc/key\n", "t.lab:1: host-key must name a file inside the lab folder"},
        {"host-key /etc/ssh/key\n", "t.lab:1: host-key must name a file inside the lab folder"},
        {"credentials a\n  user bob key /root/.ssh/id.pub\n", "t.lab:2: key must name a file inside the lab folder"},
        {"credentials a\n  user bob password x\ncredentials a\n", "t.lab:3: credentials a are defined twice"},
        {"# nothing\n", "the lab has no devices"},
        {"device R1\n  ssh-auth password,telepathy\n", "not \"telepathy\""},
    };
    for (const auto& c : cases) {
        LabSpec spec;
        std::string error;
        EXPECT_FALSE(CLabFile::Parse(c.text, "/labs/x", "t.lab", spec, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
}

// Load reads the lab file from disk and sets baseDir to the folder that holds it. It reads each
// user's key file relative to that folder and keeps the key text without its trailing newline.
TEST(LabFile, LoadsKeysFromTheLabFolder)
{
    zctest::ScratchDir dir;
    // The key is written under keys/ so that the relative path in the lab file resolves inside the
    // lab folder.
    ASSERT_TRUE(zctest::WriteAll(dir.file("keys/ops.pub"), "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJ9 ops@host\n"));
    ASSERT_TRUE(zctest::WriteAll(dir.file("lab.lab"), "credentials c\n  user ops key keys/ops.pub privilege 15\n"
                                                      "device R1\n"));
    LabSpec spec;
    std::string error;
    ASSERT_TRUE(CLabFile::Load(dir.file("lab.lab").toStdString(), spec, &error)) << error;
    ASSERT_EQ(spec.credentials[0].users[0].keys.size(), 1u);
    EXPECT_EQ(spec.credentials[0].users[0].keys[0], "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJ9 ops@host");
    EXPECT_EQ(spec.baseDir, dir.path().toStdString());

    // A file that cannot be read fails with a read error, not a parse error.
    EXPECT_FALSE(CLabFile::Load(dir.file("missing.lab").toStdString(), spec, &error));
    EXPECT_NE(error.find("cannot read the lab file"), std::string::npos);
}
