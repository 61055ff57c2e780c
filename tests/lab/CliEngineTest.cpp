// The CLI engine driven without sockets: parser answers, modes, login, paging,
// confirmations, configuration state and the injected faults.
#include "CliCommands.h"
#include "LabTestUtil.h"

#include <gtest/gtest.h>

using namespace zclab;
using labtest::CEngine;
using labtest::CountOf;

namespace {

// setup lines are typed, and their output dropped, before line. user picks the login account: the
// tests show admin arriving in user mode (">" prompt) and ops15 in privileged mode ("#").
struct ParserCase {
    const char* name;
    std::vector<std::string> setup; // typed first
    std::string user;
    std::string line;
    // Each string must be found after the end of the previous match, so the strings must occur in
    // this order without being adjacent.
    std::vector<std::string> expected; // lines that must appear, in order
};

} // namespace

TEST(CliEngine, ParserAnswersLikeTheDevice)
{
    // The caret column counts the prompt. For "show foo" at "R1#", the prompt is 3 characters and
    // "foo" starts at offset 5, so the marker has 8 spaces.
    const std::vector<ParserCase> cases = {
        {"unknown word marks its column", {}, "ops15", "show foo",
         {"show foo", "        ^", "% Invalid input detected at '^' marker.", ""}},
        {"marker under a bad second word after blanks", {}, "ops15", "show   ip  rout3",
         {"              ^", "% Invalid input detected at '^' marker."}},
        {"abbreviations run the command", {}, "ops15", "sh ip int br", {"Interface              IP-Address      OK? Method Status"}},
        {"ambiguous first word", {}, "ops15", "e", {"% Ambiguous command:  \"e\""}},
        {"ambiguous second word keeps the line", {}, "ops15", "show i", {"% Ambiguous command:  \"show i\""}},
        {"incomplete command", {}, "ops15", "show", {"% Incomplete command.", ""}},
        {"privileged command in user mode is unknown", {}, "admin", "show running-config",
         {"        ^", "% Invalid input detected at '^' marker."}},
        {"configure in user mode is unknown", {}, "admin", "configure terminal", {"   ^", "% Invalid input detected at '^' marker."}},
        {"port the device does not have", {"configure terminal"}, "ops15", "interface Gi0/9",
         {"                   ^", "% Invalid input detected at '^' marker."}},
        {"interface type and number as two words", {"configure terminal"}, "ops15", "interface GigabitEthernet 0/2", {"R1(config-if)#"}},
        {"ambiguous in configuration mode", {"configure terminal"}, "ops15", "i", {"% Ambiguous command:  \"i\""}},
        {"lone no is incomplete", {"configure terminal"}, "ops15", "no", {"% Incomplete command."}},
        {"network with host bits", {"configure terminal"}, "ops15", "ip route 10.0.0.1 255.0.0.0 10.0.12.2",
         {"%Inconsistent address and mask"}},
        {"hostname must start with a letter", {"configure terminal"}, "ops15", "hostname 1abc",
         {"% Hostname contains one or more illegal characters."}},
        {"unknown output filter", {}, "ops15", "show version | frob x", {"                  ^", "% Invalid input detected at '^' marker."}},
        {"filter without a pattern", {}, "ops15", "show version | include", {"% Incomplete command."}},
        {"do runs exec commands with the right marker", {"configure terminal"}, "ops15", "do show foo",
         {"                  ^", "% Invalid input detected at '^' marker."}},
        {"no end is not a command", {"configure terminal"}, "ops15", "no end", {"           ^", "% Invalid input detected at '^' marker."}},
        {"vlan on a router is unknown", {"configure terminal"}, "ops15", "vlan 10", {"          ^", "% Invalid input detected at '^' marker."}},
    };
    for (const auto& c : cases) {
        // A fresh engine per case keeps one case's configuration and mode from leaking into the
        // next.
        CEngine e;
        auto s = e.Ssh("R1", c.user);
        for (const auto& l : c.setup)
            CEngine::Type(*s, l);
        std::string out = CEngine::Type(*s, c.line);
        size_t pos = 0;
        for (const auto& want : c.expected) {
            size_t found = out.find(want, pos);
            ASSERT_NE(found, std::string::npos) << c.name << ": missing \"" << want << "\" in:\n" << out;
            // Moving pos past the match is what enforces the order.
            pos = found + want.size();
        }
    }
}

TEST(CliEngine, ModesAndPrompts)
{
    CEngine e;
    auto s = e.Ssh("SW1", "admin");
    EXPECT_EQ(s->Prompt(), "SW1>");
    std::string out = CEngine::Type(*s, "enable");
    // The password prompt has no trailing newline, so the output ends exactly with "Password: ".
    EXPECT_TRUE(out.ends_with("Password: ")) << out;
    out = CEngine::Type(*s, "enpw");
    // The typed enable secret must not appear in the output at all, not even as an echo.
    EXPECT_EQ(out.find("enpw"), std::string::npos) << "the secret must not be echoed";
    EXPECT_TRUE(out.ends_with("SW1#")) << out;
    // "conf t" is accepted as an abbreviation of configure terminal.
    out = CEngine::Type(*s, "conf t");
    EXPECT_NE(out.find("Enter configuration commands, one per line.  End with CNTL/Z."), std::string::npos);
    EXPECT_TRUE(out.ends_with("SW1(config)#"));
    EXPECT_TRUE(CEngine::Type(*s, "interface gi1/0/5").ends_with("SW1(config-if)#"));
    EXPECT_TRUE(CEngine::Type(*s, "exit").ends_with("SW1(config)#"));
    EXPECT_TRUE(CEngine::Type(*s, "vlan 20").ends_with("SW1(config-vlan)#"));
    // A global command from a sub-mode leaves the sub-mode.
    EXPECT_TRUE(CEngine::Type(*s, "interface gi1/0/6").ends_with("SW1(config-if)#"));
    EXPECT_TRUE(CEngine::Type(*s, "line vty 0 4").ends_with("SW1(config-line)#"));
    // FeedAll sends raw bytes with no Enter added. 0x1a is Ctrl-Z, which leaves configuration from
    // any sub-mode.
    out = s->FeedAll("\x1a");
    EXPECT_TRUE(out.ends_with("SW1#")) << "Ctrl-Z ends configuration: " << out;
    CEngine::Type(*s, "configure terminal");
    EXPECT_TRUE(CEngine::Type(*s, "end").ends_with("SW1#"));
    EXPECT_TRUE(CEngine::Type(*s, "disable").ends_with("SW1>"));
    CEngine::Type(*s, "exit");
    // exit in user mode asks for a graceful close rather than an abrupt one.
    EXPECT_EQ(s->WantsClose(), CCliSession::CloseKind::Graceful);
}

TEST(CliEngine, EnableRefusesAWrongSecretThreeTimes)
{
    CEngine e;
    auto s = e.Ssh("R1", "admin");
    CEngine::Type(*s, "enable");
    EXPECT_TRUE(CEngine::Type(*s, "wrong1").ends_with("Password: "));
    EXPECT_TRUE(CEngine::Type(*s, "wrong2").ends_with("Password: "));
    // The third wrong secret ends the prompt loop with "% Bad secrets", and the session stays at
    // privilege 1.
    std::string out = CEngine::Type(*s, "wrong3");
    EXPECT_NE(out.find("% Bad secrets"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("R1>"));
    EXPECT_EQ(s->Privilege(), 1);
}

TEST(CliEngine, TelnetLoginDialogue)
{
    CEngine e;
    auto s = e.Telnet("R2");
    // A Telnet session greets before any input, so the greeting is taken first, and it ends
    // waiting for a username.
    std::string greeting = s->TakeOutput().text;
    EXPECT_NE(greeting.find("User Access Verification"), std::string::npos);
    EXPECT_TRUE(greeting.ends_with("Username: "));
    EXPECT_TRUE(CEngine::Type(*s, "admin").ends_with("Password: "));
    // A wrong password shows "% Login invalid" without echoing it, and the dialogue then starts
    // again from Username.
    std::string out = CEngine::Type(*s, "not-it");
    EXPECT_NE(out.find("% Login invalid"), std::string::npos);
    EXPECT_EQ(out.find("not-it"), std::string::npos) << "passwords are not echoed";
    CEngine::Type(*s, "admin");
    out = CEngine::Type(*s, "adminpw");
    EXPECT_EQ(out.find("adminpw"), std::string::npos);
    EXPECT_TRUE(out.ends_with("R2>")) << out;
    EXPECT_TRUE(s->LoggedIn());

    auto t = e.Telnet("R2");
    // Three username and wrong-password rounds end the session gracefully.
    for (int i = 0; i < 3; ++i) {
        CEngine::Type(*t, "admin");
        CEngine::Type(*t, "bad");
    }
    EXPECT_EQ(t->WantsClose(), CCliSession::CloseKind::Graceful) << "three failures end the session";
}

TEST(CliEngine, OneLinePerEnterWhateverTheLineEnding)
{
    // CR, LF, CRLF and CR NUL must each count as exactly one Enter. The NUL form needs the length
    // constructor, since "\r\0" as a C string stops at the NUL.
    for (std::string ending : {std::string("\r"), std::string("\n"), std::string("\r\n"), std::string("\r\0", 2)}) {
        CEngine e;
        auto s = e.Ssh("R1");
        std::string out = s->FeedAll("show privilege" + ending + "show privilege" + ending);
        // The failure message prints the first byte and the length run together, for example "132"
        // for CRLF.
        EXPECT_EQ(CountOf(out, "R1#"), 2) << "ending " << static_cast<int>(ending[0]) << ending.size() << ":\n" << out;
        EXPECT_EQ(CountOf(out, "Current privilege level is 15"), 2);
    }
}

TEST(CliEngine, LineEditingKeys)
{
    CEngine e;
    auto s = e.Ssh("R1");
    // Backspace, Ctrl-U and a cursor key sequence do not reach the command.
    std::string out = s->FeedAll("show privx\x7f" "ilege\r");
    EXPECT_NE(out.find("Current privilege level"), std::string::npos) << out;
    // 0x15 (Ctrl-U) drops the whole pending line, and 0x1b[A (an up-arrow key) is discarded.
    out = s->FeedAll("garbage\x15show privilege\r");
    EXPECT_NE(out.find("Current privilege level"), std::string::npos) << out;
    out = s->FeedAll("\x1b[Ashow privilege\r");
    EXPECT_NE(out.find("Current privilege level"), std::string::npos) << out;
    // Tab completes a unique keyword.
    out = s->FeedAll("sh\tpriv\t\r");
    EXPECT_NE(out.find("show privilege "), std::string::npos) << out;
    EXPECT_NE(out.find("Current privilege level"), std::string::npos) << out;
}

TEST(CliEngine, ContextHelp)
{
    CEngine e;
    auto s = e.Ssh("R1");
    // "?" lists the next keywords indented by two spaces, then reprints the prompt and the line
    // without the "?".
    std::string out = s->FeedAll("show ?");
    EXPECT_NE(out.find("  running-config"), std::string::npos) << out;
    EXPECT_NE(out.find("  version"), std::string::npos);
    EXPECT_TRUE(out.ends_with("R1#show ")) << "the line is shown again: " << out;
    // Ctrl-U first clears the "show " left over from the help above, so only "sh?" is asked about.
    out = s->FeedAll("\x15sh?");
    EXPECT_NE(out.find("show"), std::string::npos);
    out = s->FeedAll("\x15zz?");
    EXPECT_NE(out.find("% Unrecognized command"), std::string::npos) << out;
}

TEST(CliEngine, PagingEveryTwentyFourLines)
{
    CEngine e;
    auto s = e.Ssh("SW1");
    std::string out = CEngine::Type(*s, "show running-config");
    ASSERT_TRUE(out.ends_with(" --More-- ")) << out;
    // The echoed line, then 24 lines of output before the pager.
    EXPECT_EQ(CountOf(out, "\r\n"), 25);
    std::string next = s->FeedAll(" ");
    // " --More-- " is 10 characters, so it is wiped by 10 backspaces, 10 blanks and 10 more
    // backspaces. A space then shows the next 24 lines.
    EXPECT_NE(next.find("\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b"), std::string::npos) << "the pager erases itself";
    EXPECT_EQ(CountOf(next, "\r\n"), 24);
    next = s->FeedAll("\r");
    EXPECT_EQ(CountOf(next, "\r\n"), 1) << "Enter shows one more line";
    next = s->FeedAll("q");
    EXPECT_TRUE(next.ends_with("SW1#")) << "any other key ends the output";

    // terminal length 0 turns paging off, so the whole configuration through "end" arrives in one
    // answer.
    CEngine::Type(*s, "terminal length 0");
    out = CEngine::Type(*s, "show running-config");
    EXPECT_EQ(out.find("--More--"), std::string::npos);
    EXPECT_TRUE(out.ends_with("SW1#"));
    EXPECT_NE(out.find("\r\nend\r\n"), std::string::npos);
}

TEST(CliEngine, ConfigurationChangesShowInRunningConfigAndStayPerDevice)
{
    CEngine e;
    // Configure applies the lines as ops15, which is why the change stamp below names that
    // account.
    e.Configure("R1", {"hostname EDGE1", "interface Gi0/2", "description uplink to the WAN",
                       "ip address 192.168.5.1 255.255.255.0", "no shutdown", "exit",
                       "ip route 172.16.0.0 255.240.0.0 192.168.5.254", "snmp-server community labro RO",
                       "snmp-server location Berlin", "snmp-server location Munich", "ip domain-name lab.example"});
    std::string run = e.Show("R1", "show running-config");
    EXPECT_NE(run.find("hostname EDGE1\r\n"), std::string::npos);
    // Gi0/2 is stored and shown as GigabitEthernet0/2, and its sub-commands are indented by one
    // blank and closed by "!".
    EXPECT_NE(run.find("interface GigabitEthernet0/2\r\n description uplink to the WAN\r\n ip address 192.168.5.1 255.255.255.0\r\n!"),
              std::string::npos)
        << run;
    EXPECT_NE(run.find("ip route 172.16.0.0 255.240.0.0 192.168.5.254\r\n"), std::string::npos);
    EXPECT_NE(run.find("snmp-server community labro RO\r\n"), std::string::npos);
    EXPECT_EQ(run.find("snmp-server location Berlin"), std::string::npos) << "a location replaces the earlier one";
    EXPECT_NE(run.find("snmp-server location Munich"), std::string::npos);
    // "ip domain-name" is shown in the newer form "ip domain name".
    EXPECT_NE(run.find("ip domain name lab.example"), std::string::npos);
    EXPECT_NE(run.find("! Last configuration change at "), std::string::npos);
    EXPECT_NE(run.find(" by ops15"), std::string::npos);
    // The prompt follows the host name; another device is untouched.
    EXPECT_EQ(e.Ssh("R1")->Prompt(), "EDGE1#");
    EXPECT_NE(e.Show("R2", "show running-config").find("hostname R2\r\n"), std::string::npos);

    // The route is removed without its next hop, and "no hostname" brings back the default
    // "Router".
    e.Configure("R1", {"interface Gi0/2", "no description", "shutdown", "no ip address", "exit",
                       "no ip route 172.16.0.0 255.240.0.0", "no snmp-server community labro", "no hostname"});
    run = e.Show("R1", "show running-config");
    EXPECT_EQ(run.find("uplink to the WAN"), std::string::npos);
    EXPECT_EQ(run.find("ip route 172.16.0.0"), std::string::npos);
    EXPECT_EQ(run.find("community labro"), std::string::npos);
    EXPECT_NE(run.find("snmp-server location Munich"), std::string::npos);
    EXPECT_NE(run.find("hostname Router\r\n"), std::string::npos);
    // A shut interface without an address shows "no ip address" before "shutdown".
    EXPECT_NE(run.find("interface GigabitEthernet0/2\r\n no ip address\r\n shutdown\r\n"), std::string::npos) << run;
}

TEST(CliEngine, SecretsNeverShownInTheClear)
{
    CEngine e;
    e.Configure("R1", {"username extra privilege 15 secret Sup3rSecret", "enable secret N3wEnable"});
    std::string run = e.Show("R1", "show running-config");
    for (const char* secret : {"adminpw", "opspw", "enpw", "Sup3rSecret", "N3wEnable"})
        EXPECT_EQ(run.find(secret), std::string::npos) << secret;
    // Secrets are stored as type 5 hashes in the $1$ form, so neither the preset passwords nor the
    // newly set ones may appear in clear.
    EXPECT_NE(run.find("username extra privilege 15 secret 5 $1$"), std::string::npos) << run;
    EXPECT_NE(run.find("enable secret 5 $1$"), std::string::npos);
    // The new account and secret work; pasting the shown hash back keeps the secret.
    EXPECT_EQ(CCliSession::Authenticate(e.net.Device(e.Index("R1")), "extra", "Sup3rSecret"), 15);
    // This takes the shown username line up to its carriage return, that is, with the hash instead
    // of the password. Applying it again must leave the password unchanged.
    std::string shown = run.substr(run.find("username extra"));
    shown = shown.substr(0, shown.find('\r'));
    e.Configure("R1", {shown});
    EXPECT_EQ(CCliSession::Authenticate(e.net.Device(e.Index("R1")), "extra", "Sup3rSecret"), 15);
    e.Configure("R1", {"no username extra"});
    EXPECT_EQ(CCliSession::Authenticate(e.net.Device(e.Index("R1")), "extra", "Sup3rSecret"), -1);
}

TEST(CliEngine, VlansAndSwitchports)
{
    CEngine e;
    e.Configure("SW1", {"vlan 30", "name USERS", "exit", "interface Gi1/0/5", "switchport access vlan 30",
                        "switchport mode access", "interface Gi1/0/23", "switchport mode trunk",
                        "switchport trunk allowed vlan 1,30"});
    auto sw = e.Ssh("SW1");
    CEngine::TypeAll(*sw, {"configure terminal", "interface Gi1/0/6"});
    // An access VLAN that does not exist is created with a message, and it gets the default name
    // VLAN0040, zero-padded to four digits.
    EXPECT_NE(CEngine::Type(*sw, "switchport access vlan 40").find("% Access VLAN does not exist. Creating vlan 40"),
              std::string::npos);
    std::string vlan = e.Show("SW1", "show vlan brief");
    EXPECT_NE(vlan.find("30   USERS                            active    Gi1/0/5"), std::string::npos) << vlan;
    EXPECT_NE(vlan.find("40   VLAN0040                         active    Gi1/0/6"), std::string::npos)
        << "an access VLAN that does not exist is created";
    // The factory VLANs such as 1002 are always listed, with the act/unsup status.
    EXPECT_NE(vlan.find("1002 fddi-default                     act/unsup"), std::string::npos);
    std::string run = e.Show("SW1", "show running-config");
    EXPECT_NE(run.find("vlan 30\r\n name USERS\r\n!"), std::string::npos) << run;
    // The trunk allowed list is shown before the trunk mode line, whatever order the commands were
    // typed in.
    EXPECT_NE(run.find("interface GigabitEthernet1/0/23\r\n switchport trunk allowed vlan 1,30\r\n switchport mode trunk\r\n"),
              std::string::npos)
        << run;
    e.Configure("SW1", {"spanning-tree vlan 1,30 priority 8192", "spanning-tree vlan 40 priority 8192",
                        "spanning-tree vlan 20 priority 4096", "interface Gi1/0/24", "switchport trunk encapsulation dot1q",
                        "switchport mode trunk"});
    run = e.Show("SW1", "show running-config");
    // VLANs with the same priority are merged into one line, so 1,30 and then 40 become "1,30,40".
    // The 4096 line is shown before the 8192 line.
    EXPECT_NE(run.find("spanning-tree vlan 20 priority 4096\r\nspanning-tree vlan 1,30,40 priority 8192\r\n"), std::string::npos)
        << run;
    EXPECT_NE(run.find(" switchport trunk encapsulation dot1q\r\n switchport mode trunk\r\n"), std::string::npos) << run;
    e.Configure("SW1", {"no vlan 30"});
    EXPECT_EQ(e.Show("SW1", "show vlan brief").find("USERS"), std::string::npos);
    auto s = e.Ssh("SW1");
    CEngine::Type(*s, "configure terminal");
    // VLAN 1 cannot be deleted, and the device answers with its own message.
    EXPECT_NE(CEngine::Type(*s, "no vlan 1").find("%Default VLAN 1 may not be deleted."), std::string::npos);
}

TEST(CliEngine, BannerSetOnOneLineOrMany)
{
    CEngine e;
    auto s = e.Ssh("R1");
    CEngine::Type(*s, "configure terminal");
    // "banner motd ^C" with nothing after the delimiter starts a multi-line banner, which ends at
    // the next line holding the delimiter.
    std::string out = CEngine::Type(*s, "banner motd ^C");
    EXPECT_NE(out.find("Enter TEXT message.  End with the character '^C'."), std::string::npos) << out;
    CEngine::Type(*s, "Authorized staff only");
    CEngine::Type(*s, "Second line");
    out = CEngine::Type(*s, "^C");
    EXPECT_TRUE(out.ends_with("R1(config)#")) << out;
    std::string run = e.Show("R1", "show running-config");
    EXPECT_NE(run.find("banner motd ^C\r\nAuthorized staff only\r\nSecond line\r\n^C\r\n"), std::string::npos) << run;
    // A new Telnet session shows the banner in its greeting.
    EXPECT_NE(e.Telnet("R1")->TakeOutput().text.find("Authorized staff only"), std::string::npos);
    // A banner given on one line with any delimiter, here "#", is stored as text alone and shown
    // with ^C delimiters.
    e.Configure("R1", {"banner motd #One liner#"});
    EXPECT_NE(e.Show("R1", "show running-config").find("banner motd ^C\r\nOne liner\r\n^C"), std::string::npos);
}

TEST(CliEngine, SaveAndReloadWithConfirmations)
{
    CEngine e;
    auto s = e.Ssh("R2");
    CEngine::TypeAll(*s, {"configure terminal", "snmp-server contact noc@example.org", "end"});
    std::string out = CEngine::Type(*s, "copy running-config startup-config");
    EXPECT_TRUE(out.ends_with("Destination filename [startup-config]? ")) << out;
    // An empty line accepts the default destination shown in brackets.
    out = CEngine::Type(*s, "");
    EXPECT_NE(out.find("Building configuration...\r\n[OK]\r\n"), std::string::npos) << out;
    EXPECT_NE(e.Show("R2", "show startup-config").find("snmp-server contact noc@example.org"), std::string::npos);

    CEngine::TypeAll(*s, {"configure terminal", "snmp-server location lost-after-reload", "end"});
    // Changes made after the save reach only the running configuration.
    EXPECT_EQ(e.Show("R2", "show startup-config").find("lost-after-reload"), std::string::npos);
    out = CEngine::Type(*s, "reload");
    EXPECT_TRUE(out.ends_with("System configuration has been modified. Save? [yes/no]: ")) << out;
    // Only yes or no is accepted at the save question, and any other answer brings the warning
    // again.
    out = CEngine::Type(*s, "maybe");
    EXPECT_NE(out.find("% Please answer 'yes' or 'no'."), std::string::npos);
    out = CEngine::Type(*s, "no");
    EXPECT_TRUE(out.ends_with("Proceed with reload? [confirm]")) << out;
    // A second session is opened before the confirming Enter, so that the test can check that the
    // reload closes it too.
    auto other = e.Ssh("R2");
    s->FeedAll("\r");
    EXPECT_EQ(s->WantsClose(), CCliSession::CloseKind::Abrupt);
    EXPECT_EQ(other->WantsClose(), CCliSession::CloseKind::Abrupt) << "a reload ends every session of the device";
    const auto& dev = e.net.Device(e.Index("R2"));
    // After the reload the device counts as unreachable at the current clock time.
    EXPECT_TRUE(dev.IsUnreachable(Clock::now()));
    std::string run;
    // RenderBody(false) gives the running configuration without going through a session. It
    // matches the startup configuration, so the unsaved change is gone.
    for (const auto& l : dev.running.RenderBody(false))
        run += l + "\n";
    EXPECT_EQ(run.find("lost-after-reload"), std::string::npos);
    EXPECT_NE(run.find("noc@example.org"), std::string::npos);

    // "write memory" saves too; a reload that is not confirmed does nothing.
    CEngine e2;
    auto t = e2.Ssh("R1");
    CEngine::TypeAll(*t, {"configure terminal", "snmp-server contact saved", "end"});
    EXPECT_NE(CEngine::Type(*t, "write memory").find("[OK]"), std::string::npos);
    // After write memory nothing is modified, so the reload asks only for confirmation.
    EXPECT_TRUE(CEngine::Type(*t, "reload").ends_with("Proceed with reload? [confirm]"));
    // "n" cancels the reload and the session stays open.
    EXPECT_TRUE(t->FeedAll("n").ends_with("R1#"));
    EXPECT_EQ(t->WantsClose(), CCliSession::CloseKind::None);
}

TEST(CliEngine, OutputFilters)
{
    CEngine e;
    e.Configure("R1", {"interface Gi0/1", "description first", "interface Gi0/2", "description second"});
    auto s = e.Ssh("R1");
    CEngine::Type(*s, "terminal length 0");
    std::string out = CEngine::Type(*s, "show running-config | include description");
    // include keeps only the matching lines. The count of 3 is the echoed command plus the two
    // descriptions.
    EXPECT_EQ(CountOf(out, "description"), 3) << out; // the echo and two lines
    // section shows the matching line together with its indented sub-lines, so the description of
    // the other interface stays out.
    out = CEngine::Type(*s, "show running-config | section interface GigabitEthernet0/2");
    EXPECT_NE(out.find("interface GigabitEthernet0/2\r\n description second\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("first"), std::string::npos);
    out = CEngine::Type(*s, "show running-config | count ^interface");
    EXPECT_NE(out.find("Number of lines which match regexp = 4"), std::string::npos) << out;
    out = CEngine::Type(*s, "show ip interface brief | exclude unassigned");
    // exclude removes every output line containing "unassigned", so only the echoed command still
    // holds the word.
    EXPECT_EQ(CountOf(out, "unassigned"), 1) << "only the echoed command: " << out;
    EXPECT_NE(out.find("Interface              IP-Address"), std::string::npos);
    // begin starts the output at the first matching line, so the earlier uptime line is left out.
    out = CEngine::Type(*s, "show version | begin Configuration register");
    EXPECT_NE(out.find("Configuration register is 0x2102"), std::string::npos);
    EXPECT_EQ(out.find("uptime"), std::string::npos);
}

TEST(LineMatcher, Patterns)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // "_" matches a delimiter or the start or end of the line, so "_10_" matches "vlan 10 up" but
    // not "vlan 100", and "^10_" matches "10". The empty pattern matches every line. The long a*
    // case is known to take exponential time in backtracking matchers, and here it must simply
    // report no match.
    const Case cases[] = {
        {"hostname", "hostname R1", true},  {"^hostname", " hostname", false}, {"R1$", "hostname R1", true},
        {"R1$", "hostname R12", false},     {"R[0-9]+", "hostname R12", true}, {"R[0-9]+", "hostname Rx", false},
        {"a.c", "abc", true},               {"ab*c", "ac", true},              {"ab+c", "ac", false},
        {"colou?r", "color", true},         {"_10_", "vlan 10 up", true},      {"_10_", "vlan 100", false},
        {"^10_", "10", true},               {"cat|dog", "hotdog", true},       {"[^a-z]", "abc", false},
        {"\\.", "a.b", true},               {"\\.", "ab", false},              {"", "anything", true},
        {"a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        CLineMatcher m;
        ASSERT_TRUE(m.Compile(c.pattern)) << c.pattern;
        EXPECT_EQ(m.Matches(c.text), c.match) << c.pattern << " on " << c.text;
    }
    // Compile rejects an unclosed bracket, a quantifier with nothing before it, and parentheses.
    // The test reuses one matcher for all three.
    CLineMatcher bad;
    EXPECT_FALSE(bad.Compile("[abc"));
    EXPECT_FALSE(bad.Compile("*x"));
    EXPECT_FALSE(bad.Compile("(a)"));
}

TEST(CliEngine, FaultsAsTheSessionSeesThem)
{
    {
        CEngine e;
        // With noPrompt set, login succeeds but no prompt ever follows, commands produce no output
        // at all, and the session stays open.
        e.net.Device(e.Index("R1")).faults.noPrompt = true;
        auto s = e.Telnet("R1");
        s->TakeOutput();
        CEngine::Type(*s, "admin");
        std::string out = CEngine::Type(*s, "adminpw");
        EXPECT_EQ(out.find("R1>"), std::string::npos) << "no prompt, ever: " << out;
        EXPECT_EQ(CEngine::Type(*s, "show version"), "");
        EXPECT_EQ(s->WantsClose(), CCliSession::CloseKind::None);
    }
    {
        CEngine e;
        // With dropAfterLines set, the second command's answer still arrives, but the session then
        // closes abruptly without a prompt.
        e.net.Device(e.Index("R1")).faults.dropAfterLines = 2;
        auto s = e.Ssh("R1");
        EXPECT_TRUE(CEngine::Type(*s, "show privilege").ends_with("R1#"));
        std::string out = CEngine::Type(*s, "show privilege");
        EXPECT_NE(out.find("Current privilege level is 15\r\n"), std::string::npos) << "the last answer arrives";
        EXPECT_FALSE(out.ends_with("R1#")) << "but no prompt after it";
        EXPECT_EQ(s->WantsClose(), CCliSession::CloseKind::Abrupt);
    }
    {
        CEngine e;
        auto& f = e.net.Device(e.Index("R1")).faults;
        // With refuseLogin set, even correct credentials are refused.
        f.refuseLogin = true;
        auto s = e.Telnet("R1");
        CEngine::Type(*s, "ops15");
        EXPECT_NE(CEngine::Type(*s, "opspw").find("% Login invalid"), std::string::npos);
    }
    {
        CEngine e;
        auto& f = e.net.Device(e.Index("R1")).faults;
        f.slowLoginMs = 700;
        f.latencyMs = 40;
        auto s = e.Telnet("R1");
        // slowLoginMs delays each stage of the login: the greeting, the password prompt and the
        // first prompt.
        EXPECT_EQ(s->TakeOutput().delayMs, 700) << "the greeting waits";
        // Enter is fed on its own so that the output it causes can be taken together with its
        // delay.
        s->FeedAll("admin");
        s->Feed("\r");
        EXPECT_EQ(s->TakeOutput().delayMs, 700) << "so does the password prompt";
        s->FeedAll("adminpw");
        s->Feed("\r");
        EXPECT_EQ(s->TakeOutput().delayMs, 700) << "and the first prompt";
        s->Feed("show clock");
        auto echo = s->TakeOutput();
        EXPECT_EQ(echo.text, "show clock");
        // After login, echoes come at once, while each answer to Enter waits for latencyMs.
        EXPECT_EQ(echo.delayMs, 0) << "typing is echoed at once";
        s->Feed("\r");
        EXPECT_EQ(s->TakeOutput().delayMs, 40) << "each answer waits for the latency";
    }
}
