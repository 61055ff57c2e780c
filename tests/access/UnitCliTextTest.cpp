// What the sessions read from devices: screen text, prompts, the login dialogue, masking.
#include "cli/LoginDialogue.h"
#include "cli/PromptMatcher.h"
#include "cli/ScreenText.h"
#include "cli/SecretScrubber.h"
#include "netdata/NetworkData.h"

#include <gtest/gtest.h>

namespace {

// One screen case. The input is given to a single Feed call, lines are the completed lines
// expected from LinesSince(0), and current is the unfinished line still on screen.
struct ScreenCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    std::string current;
};

// Taking the array by reference lets N be deduced. Each case gets a fresh CScreenText, so no
// cursor or line state carries over between cases.
template <std::size_t N>
void ExpectScreens(const ScreenCase (&cases)[N])
{
    for (const ScreenCase& c : cases) {
        CScreenText s;
        s.Feed(c.input);
        EXPECT_EQ(s.LinesSince(0), c.lines) << c.name;
        EXPECT_EQ(s.CurrentLine(), c.current) << c.name;
    }
}

TEST(ScreenText, ShowsWhatATerminalWouldShow)
{
    // Example for backspace erase: after "abc" the cursor is at column 3. Two backspaces move it
    // to 1, the space overwrites b giving "a c", two more backspaces reach column 0, and X
    // overwrites a, leaving "X c". Tab expands to column 8, which is why a plus seven spaces comes
    // before b.
    const ScreenCase cases[] = {
        {"plain lines", "a\r\nb\r\nR1#", {"a", "b"}, "R1#"},
        {"lone LF and CR NUL", "a\nb\r", {"a"}, "b"},
        {"CR NUL ends a line", std::string("a\r\0b", 4), {"a"}, "b"},
        {"backspace erase", "abc\b\b \b\bX", {}, "X c"},
        {"more marker erased with BS SP BS",
         " --More-- \b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\binterface Gi0/1\r\n", {"interface Gi0/1"}, ""},
        {"more marker erased with CR", " --More-- \r          \rline two\r\n", {"line two"}, ""},
        {"marker left in place is stripped", "x --More-- y\r\n", {"xy"}, ""},
        {"colour escapes dropped", "\x1b[1;32mgreen\x1b[0m\r\n", {"green"}, ""},
        {"erase to end of line", "abcdef\r\x1b[Kxy", {}, "xy"},
        {"split escape across chunks kept whole", "\x1b[3", {}, ""},
        {"trailing blanks trimmed", "R1#   ", {}, "R1#"},
        {"tab expands", "a\tb\r\n", {"a       b"}, ""},
    };
    ExpectScreens(cases);
}

TEST(ScreenText, PagerPromptsAndTheirErasesLeaveNoTrace)
{
    // Pager markers in many spellings vanish from the output together with whatever sequence
    // erases them: backspaces, CR, cursor-left or erase escapes. Plain dashes and blank lines
    // remain ordinary output.
    const ScreenCase cases[] = {
        {"quit pager left in place", "--More-- or (q)uitline two\r\n", {"line two"}, ""},
        {"quit pager alone on its line", "line one\r\n--More-- or (q)uit\r\nline two\r\n", {"line one", "line two"}, ""},
        {"quit pager after output", "a\r\nlast --More-- or (q)uit \r\n", {"a", "last"}, ""},
        {"quit pager erased with backspaces",
         "--More-- or (q)uit" + std::string(18, '\b') + std::string(18, ' ') + std::string(18, '\b') + "x\r\n", {"x"}, ""},
        {"quit pager erased with CR and erase-line", "--More-- or (q)uit\r\x1b[Kshort\r\n", {"short"}, ""},
        {"quit pager erased by moving back", "--More-- or (q)uit\x1b[18D\x1b[Kip route\r\n", {"ip route"}, ""},
        {"erased with erase-whole-line", "--More-- or (q)uit\x1b[2K\rnext\r\n", {"next"}, ""},
        {"erased with erase-display", "--More--\r\x1b[Jnext\r\n", {"next"}, ""},
        {"erased by deleting characters", "--More-- or (q)uit\r\x1b[18Pnext\r\n", {"next"}, ""},
        {"erased by erasing characters", "--More--\r\x1b[8Xab\r\n", {"ab"}, ""},
        {"spaced pager", " -- More -- \r\n", {}, ""},
        {"arrow pager", "<--- More --->\r\n", {}, ""},
        {"letter case", "--more--tail\r\n", {"tail"}, ""},
        {"blank lines are still output", "a\r\n\r\nb\r\n", {"a", "", "b"}, ""},
        {"dashes alone are output", "----------\r\n", {"----------"}, ""},
    };
    ExpectScreens(cases);
    // A device's own pager, from its inventory entry.
    DeviceSetting setting;
    ReplyPatterns own;
    own.pagers.push_back({"Press any key to continue (Q to quit)", {}});
    own.pagers.push_back({"lines", "^\\s*lines \\d+-\\d+\\s*$"});
    setting.setReplyPatterns(own);
    const auto patterns = CCliPatterns::For(setting);
    CScreenText s;
    s.SetPatterns(patterns);
    s.Feed("a\r\nPress any key to continue (Q to quit)\r\x1b[Kb\r\n lines 1-24 \r\nc\r\n");
    EXPECT_EQ(s.LinesSince(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(patterns->IsPager("Press any key to continue (Q to quit)"));
    EXPECT_TRUE(patterns->IsPager("lines 25-48"));
    EXPECT_FALSE(patterns->IsPager("show lines 1-24 of the log"));
    // The default patterns do not know the device's own pager text, so pager patterns apply only
    // to the device that declares them.
    EXPECT_FALSE(CCliPatterns::Defaults().IsPager("Press any key to continue (Q to quit)"));
}

TEST(ScreenText, APagerOnlyLineCountsButIsNotOutput)
{
    // Sessions answer a pager once per completed-line count: the dropped line still counts.
    CScreenText s;
    // Three lines complete: a, the pager line and b. LinesSince(1) starts after a, and the dropped
    // pager line at index 1 yields nothing, leaving only b.
    s.Feed("a\r\n--More--\r\nb\r\n");
    EXPECT_EQ(s.CompletedCount(), 3u);
    EXPECT_EQ(s.LinesSince(1), std::vector<std::string>{"b"});
}

TEST(ScreenText, EscapeSplitAcrossFeeds)
{
    CScreenText s;
    // The escape starts in one Feed and ends in the next. "\x1b[1m" is consumed whole, so no stray
    // bytes reach the line.
    s.Feed("ab\x1b[");
    s.Feed("1mcd");
    EXPECT_EQ(s.CurrentLine(), "abcd");
    s.Feed("\r");
    EXPECT_EQ(s.CurrentLine(), "abcd"); // a CR alone does not blank the line yet
    s.Feed("\n");
    EXPECT_EQ(s.LinesSince(0), std::vector<std::string>{"abcd"});
}

TEST(ScreenText, DropLinesKeepsCounting)
{
    CScreenText s;
    s.Feed("1\n2\n");
    // DropLines discards the stored lines but not the count. After "3" the count is 3, and
    // LinesSince(0) and LinesSince(2) both return only "3", because the earlier lines are gone.
    s.DropLines();
    s.Feed("3\n");
    EXPECT_EQ(s.CompletedCount(), 3u);
    EXPECT_EQ(s.LinesSince(0), std::vector<std::string>{"3"});
    EXPECT_EQ(s.LinesSince(2), std::vector<std::string>{"3"});
}

TEST(PromptMatcher, Questions)
{
    for (const char* l : {"Username:", "login: ", "User Name:", "user:"})
        EXPECT_TRUE(CPromptMatcher::IsUsernamePrompt(l)) << l;
    for (const char* l : {"Password:", "password: ", "Enter secret:"})
        EXPECT_TRUE(CPromptMatcher::IsPasswordPrompt(l)) << l;
    // A word without its colon, a sentence that mentions a password, a prompt and the empty line
    // are not login questions.
    for (const char* l : {"R1#", "Username", "The password is weak", ""}) {
        EXPECT_FALSE(CPromptMatcher::IsUsernamePrompt(l)) << l;
        EXPECT_FALSE(CPromptMatcher::IsPasswordPrompt(l)) << l;
    }
    EXPECT_TRUE(CPromptMatcher::IsMore(" --More-- "));
    EXPECT_TRUE(CPromptMatcher::IsConfirm("Proceed with reload? [confirm]"));
    EXPECT_TRUE(CPromptMatcher::IsAuthFailure("% Authentication failed"));
    EXPECT_TRUE(CPromptMatcher::IsAuthFailure("% Bad secrets"));
    EXPECT_FALSE(CPromptMatcher::IsAuthFailure("interface Gi0/1"));
    EXPECT_TRUE(CPromptMatcher::IsCommandError("% Invalid input detected at '^' marker."));
    EXPECT_TRUE(CPromptMatcher::IsCommandError("% Ambiguous command:  \"sh\""));
}

TEST(PromptMatcher, DefaultReplyLists)
{
    // Each line is checked against all three default lists. In these cases a line hits at most one
    // list, and words that merely appear in output hit none.
    struct Case {
        const char* line;
        bool error, confirm, pager;
    } cases[] = {
        {"% Invalid input detected at '^' marker.", true, false, false},
        {"% Ambiguous command:  \"sh\"", true, false, false},
        {"% Incomplete command.", true, false, false},
        {"%Unknown command", true, false, false},
        {"No such command : x", true, false, false},
        {"Unknown command", true, false, false},
        {"  Unknown command or computer name, or unable to find computer address", true, false, false},
        {"Error: Unrecognized command found at '^' position.", true, false, false},
        {"error: bad value", true, false, false},
        {"syntax error, expecting <command>", true, false, false},
        {"Invalid input detected", true, false, false},
        {"Invalid command at '^' marker", true, false, false},
        {"Unrecognized command", true, false, false},
        // Output that merely mentions the words is not a refusal.
        {" description Error: uplink flaps", false, false, false},
        {"errdisable recovery cause all", false, false, false},
        {"Log: Error: disk full", false, false, false},
        {"interface GigabitEthernet0/1", false, false, false},
        {"    ^", false, false, false},
        {"", false, false, false},
        {"Proceed with reload? [confirm]", false, true, false},
        {"Destination filename [startup-config]? ", false, false, false},
        {"Are you sure? [yes/no]: ", false, true, false},
        {"Continue? [Y/N]:", false, true, false},
        {"Save configuration (y/n)?", false, true, false},
        {"Really delete (yes/no) ", false, true, false},
        {"[confirm] was typed here earlier", false, false, false},
        {" --More-- ", false, false, true},
        {"--More-- or (q)uit", false, false, true},
        {"-- More --", false, false, true},
        {"<--- More --->", false, false, true},
        {"more lines follow", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CPromptMatcher::IsCommandError(c.line), c.error);
        EXPECT_EQ(CPromptMatcher::IsConfirm(c.line), c.confirm);
        EXPECT_EQ(CPromptMatcher::IsMore(c.line), c.pager);
    }
}

// Reply patterns come from two layers on top of the defaults: one list per device kind, kept in
// the network data, and one list in each device's own settings.
TEST(PromptMatcher, ADeviceAndItsKindExtendTheLists)
{
    ReplyPatterns kind;
    kind.errors.push_back({"Command rejected", {}});
    kind.confirms.push_back({"Type YES to go on", {}});
    ReplyPatterns own;
    // The first entry pairs a text with an expression. The second has only an expression, which
    // alone decides the match.
    own.errors.push_back({"ERR-", "^ERR-\\d{3}\\b"});
    own.errors.push_back({{}, "failed \\(code \\d+\\)$"});
    CNetworkData data;
    data.SetKindReplyPatterns({{DeviceSubType::Firewall, kind}});
    DeviceSetting fw;
    fw.setHostname("FW1");
    fw.setSubType(DeviceSubType::Firewall);
    fw.setReplyPatterns(own);
    ASSERT_TRUE(data.AddDevice(fw));
    DeviceSetting r;
    r.setHostname("R1");
    ASSERT_TRUE(data.AddDevice(r));

    // The matchers are built from the stored settings. FW1 gets the defaults, the Firewall kind
    // list and its own list, while R1 has no kind or own patterns and gets only the defaults.
    const CPromptMatcher fwMatcher(data.GetDevice("FW1").getSetting());
    const CPromptMatcher rMatcher(data.GetDevice("R1").getSetting());
    struct Case {
        const char* line;
        bool fwError, rError;
    } cases[] = {
        {"% Invalid input detected at '^' marker.", true, true}, // the defaults stay
        {"command rejected: not allowed in this context", true, false},
        {"ERR-042 unknown keyword", true, false},
        {"err-04 is not a code", false, false}, // the text is there, the expression decides
        {"apply failed (code 7)", true, false},
        {"apply failed (code seven)", false, false},
    };
    // The columns compare the same line on both devices. The "err-04" row shows that text
    // containing the entry's words still fails when its expression does not match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fwMatcher.Patterns().IsCommandError(c.line), c.fwError);
        EXPECT_EQ(rMatcher.Patterns().IsCommandError(c.line), c.rError);
    }
    EXPECT_TRUE(fwMatcher.Patterns().IsConfirm("Type YES to go on:"));
    EXPECT_FALSE(rMatcher.Patterns().IsConfirm("Type YES to go on:"));
    EXPECT_TRUE(rMatcher.Patterns().IsConfirm("Proceed? [confirm]"));
    // The static forms keep meaning the default lists.
    EXPECT_FALSE(CPromptMatcher::IsCommandError("command rejected"));
}

TEST(PromptMatcher, ReadyPrompts)
{
    // The arguments are the user-mode and enable-mode prompt endings. The second argument of
    // IsReadyPrompt selects which ending is wanted, and a lone "#", a run of them, or a sentence
    // ending in " #" are not prompts.
    const CPromptMatcher m(">", "#");
    struct Case {
        const char* line;
        bool enable, user;
    } cases[] = {
        {"R1#", true, false},         {"R1>", false, true},           {"core-sw.lab#", true, false},
        {"R1(config-if)#", true, false}, {"admin@R1>", false, true},  {"R1# ", true, false},
        {"#", false, false},          {"########", false, false},     {"Welcome to R1 #", false, false},
        {"<html>", false, false},     {"", false, false},             {"R1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.IsReadyPrompt(c.line, true), c.enable) << c.line;
        EXPECT_EQ(m.IsReadyPrompt(c.line, false), c.user) << c.line;
    }
}

TEST(PromptMatcher, IsPromptLineCutsAtTheLastAtSign)
{
    // Example: "user@R1#" and "admin@r1#" are both cut after their last at-sign to "R1#" and
    // "r1#", which then match ignoring letter case. An empty expected prompt matches any line.
    struct Case {
        const char* expected;
        const char* line;
        bool match;
    } cases[] = {
        {"#", "R1#", true},
        {"r1#", "R1#", true},             // any letter case
        {"user@R1#", "admin@r1#", true},  // both cut after their last at-sign
        {"R1#", "#", false},              // line shorter than the expected prompt
        {"#", "R1>", false},
        {"sw1>", "core@lab@SW1>", true},
        {"", "anything", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPromptMatcher::IsPromptLine(c.expected, c.line), c.match) << c.expected << " / " << c.line;
}

TEST(PromptMatcher, SessionPrompt)
{
    // PromptBase removes the mode suffix in parentheses and the final prompt sign, so both the
    // exec and config forms give "R1".
    EXPECT_EQ(CPromptMatcher::PromptBase("R1#"), "R1");
    EXPECT_EQ(CPromptMatcher::PromptBase("R1(config)#"), "R1");
    const std::string base = "R1";
    EXPECT_TRUE(CPromptMatcher::IsSessionPrompt(base, "R1#"));
    EXPECT_TRUE(CPromptMatcher::IsSessionPrompt(base, "R1>"));
    EXPECT_TRUE(CPromptMatcher::IsSessionPrompt(base, "R1(config-if)#"));
    // The base must be followed directly by a prompt sign or a mode. "R10#", text between base and
    // sign, a leading space and a missing sign are all rejected.
    EXPECT_FALSE(CPromptMatcher::IsSessionPrompt(base, "R10#"));
    EXPECT_FALSE(CPromptMatcher::IsSessionPrompt(base, "R1 uptime is 5 weeks#"));
    EXPECT_FALSE(CPromptMatcher::IsSessionPrompt(base, " R1#"));
    EXPECT_FALSE(CPromptMatcher::IsSessionPrompt(base, "R1"));
}

// Drives the dialogue through a scripted device: each entry is what the device shows next;
// the dialogue's answers are collected in order.
struct DialogueRun {
    // Answers record secrets as placeholders and raw sends with a "raw:" prefix. Failure is empty
    // unless the dialogue failed, and prompt is set only when it reached Ready.
    std::vector<std::string> answers;
    bool ready = false;
    QString failure;
    std::string prompt;
};

// Plays scripted device chunks into a screen and lets the dialogue react after each one. The
// chunks already contain the device's echo of each answer, so nothing is sent back. SendLine and
// NeedSecret call Sent so the dialogue knows where its answer went, while a raw reply does not.
DialogueRun Drive(const std::vector<std::string>& device, CLoginDialogue::Options o)
{
    CLoginDialogue d(CPromptMatcher(">", "#"), o);
    CScreenText screen;
    DialogueRun run;
    auto step = [&]() {
        // Up to ten steps per chunk: enough for several answers in a row, and a dialogue that
        // never waits cannot loop forever.
        for (int guard = 0; guard < 10; ++guard) {
            const CLoginDialogue::Step s = d.OnScreen(screen);
            switch (s.kind) {
            case CLoginDialogue::Kind::Wait:
                return;
            case CLoginDialogue::Kind::SendLine:
                run.answers.push_back(s.text);
                d.Sent(screen);
                break;
            case CLoginDialogue::Kind::SendRaw:
                run.answers.push_back("raw:" + s.text);
                break;
            case CLoginDialogue::Kind::NeedSecret:
                run.answers.push_back(s.secret == SecretKind::EnableSecret ? "<enable secret>" : "<password>");
                d.Sent(screen);
                break;
            case CLoginDialogue::Kind::Ready:
                run.ready = true;
                run.prompt = d.ReadyPrompt();
                return;
            case CLoginDialogue::Kind::Failed:
                run.failure = s.message;
                return;
            }
        }
    };
    // The first step runs on an empty screen, before any chunk arrives.
    step();
    for (const std::string& chunk : device) {
        // Once Ready or Failed has ended the dialogue, the remaining chunks are not fed.
        if (d.IsFinished())
            break;
        screen.Feed(chunk);
        step();
    }
    return run;
}

// Defaults to logging in as admin with both the enable and the paging command. Passing false sets
// either command empty, which skips that step.
CLoginDialogue::Options Opts(bool enable = true, bool paging = true)
{
    CLoginDialogue::Options o;
    o.username = "admin";
    o.enableCmd = enable ? "enable" : "";
    o.pagingCmd = paging ? "terminal length 0" : "";
    return o;
}

TEST(LoginDialogue, TelnetLoginEnableAndPaging)
{
    // Trace: Username gets admin, Password the password, R1> the enable command, the second
    // Password the enable secret, and R1# the paging command. The final R1# after its echo means
    // Ready with that prompt.
    const DialogueRun r = Drive({"\r\nBanner line\r\n\r\nUsername: ", "admin\r\nPassword: ", "\r\nR1>", "enable\r\nPassword: ",
                                 "\r\nR1#", "terminal length 0\r\nR1#"},
                                Opts());
    EXPECT_TRUE(r.ready) << r.failure.toStdString();
    EXPECT_EQ(r.answers, (std::vector<std::string>{"admin", "<password>", "enable", "<enable secret>", "terminal length 0"}));
    EXPECT_EQ(r.prompt, "R1#");
}

TEST(LoginDialogue, Variants)
{
    struct Case {
        const char* name;
        std::vector<std::string> device;
        CLoginDialogue::Options options;
        std::vector<std::string> answers;
        bool ready;
        const char* failureContains;
    } cases[] = {
        {"ssh session lands in user mode", {"R1>", "enable\r\nPassword: ", "\r\nR1#", "terminal length 0\r\nR1#"}, Opts(),
         {"enable", "<enable secret>", "terminal length 0"}, true, ""},
        {"privileged at login, no paging", {"\r\nR1#"}, Opts(true, false), {}, true, ""},
        {"no enable command stays in user mode", {"R1>", "terminal length 0\r\nR1>"}, Opts(false, true),
         {"terminal length 0"}, true, ""},
        {"prompt split over chunks", {"R", "1", "#", "terminal length 0\r\nR1#"}, Opts(), {"terminal length 0"}, true, ""},
        {"wrong password", {"Username: ", "admin\r\nPassword: ", "\r\n% Authentication failed\r\n\r\nUsername: "}, Opts(),
         {"admin", "<password>"}, false, "refused the login"},
        {"password asked twice", {"Password: ", "\r\nPassword: "}, Opts(), {"<password>"}, false, "refused the password"},
        {"enable secret refused", {"R1>", "enable\r\nPassword: ", "\r\n% Bad secrets\r\n\r\nR1>"}, Opts(),
         {"enable", "<enable secret>"}, false, "refused privileged mode"},
        {"enable without privilege", {"R1>", "enable\r\nR1>"}, Opts(), {"enable"}, false, "did not grant privileged mode"},
        {"paging answered during banner", {" --More-- ", "\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\bmore banner\r\nR1#",
                                            "terminal length 0\r\nR1#"},
         Opts(), {"raw: ", "terminal length 0"}, true, ""},
        {"old prompt before our answer is ignored", {"R1#", "t", "erminal length 0\r\n", "R1#"}, Opts(),
         {"terminal length 0"}, true, ""},
    };
    // An empty failureContains means the failure text is not checked for that case.
    for (const Case& c : cases) {
        const DialogueRun r = Drive(c.device, c.options);
        EXPECT_EQ(r.answers, c.answers) << c.name;
        EXPECT_EQ(r.ready, c.ready) << c.name << ": " << r.failure.toStdString();
        if (*c.failureContains) {
            EXPECT_TRUE(r.failure.contains(c.failureContains)) << c.name << ": " << r.failure.toStdString();
        }
    }
}

TEST(LoginDialogue, AsksForTheUserNameOnlyTwice)
{
    // The third user-name question ends the dialogue with a failure instead of a third answer.
    const DialogueRun r = Drive({"Username: ", "admin\r\nUsername: ", "admin\r\nUsername: "}, Opts());
    EXPECT_EQ(r.answers, (std::vector<std::string>{"admin", "admin"}));
    EXPECT_TRUE(r.failure.contains("user name again")) << r.failure.toStdString();
}

TEST(SecretScrubber, MasksEchoedSecretsAcrossChunks)
{
    CSecretScrubber s;
    s.AddSecret(CSecret("s3cret!pw"));
    // The "abc" that follows the prompt stays visible in the expected output below.
    s.AddSecret(CSecret("abc")); // too short to search for
    std::string shown;
    // "s3c" at the end of the first chunk is held back until the rest arrives. The whole secret
    // then becomes eight asterisks, although it has nine characters here and eleven in the next
    // test.
    for (const char* chunk : {"Password: s3c", "ret!", "pw\r\nR1#abc"})
        shown += s.Process(chunk);
    shown += s.Flush();
    EXPECT_EQ(shown, "Password: ********\r\nR1#abc");

    // A held-back beginning that turns out not to be the secret comes out unchanged.
    EXPECT_EQ(s.Process("x s3c"), "x ");
    EXPECT_TRUE(s.HasHeld());
    EXPECT_EQ(s.Process("ond"), "s3cond");
    EXPECT_FALSE(s.HasHeld());
}

TEST(SecretScrubber, EverySplitPointOfASecretIsMasked)
{
    // The secret cut into two and three chunks at every place, with text around it: the
    // clear secret must never reach the output, and nothing else may be lost or changed.
    const std::string secret = "Tr0ub4dor&3";
    const std::string text = "Password: " + secret + "\r\nR1#";
    const std::string masked = "Password: ********\r\nR1#";
    const std::size_t start = text.find(secret);
    // Cut pairs with i == j give two chunks, because the middle chunk is empty. Other pairs split
    // the text into three chunks.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        for (std::size_t j = i; j <= text.size(); ++j) {
            // A second cut is skipped when it lies entirely before the secret or when the first
            // cut is already past it, so three-chunk runs always split inside the secret.
            if (j != i && (j <= start || i >= start + secret.size()))
                continue; // the second cut matters only inside the secret
            CSecretScrubber s;
            s.AddSecret(CSecret(secret));
            std::string shown = s.Process(std::string_view(text).substr(0, i));
            shown += s.Process(std::string_view(text).substr(i, j - i));
            shown += s.Process(std::string_view(text).substr(j));
            const std::string beforeFlush = shown;
            shown += s.Flush();
            SCOPED_TRACE(testing::Message() << "cuts at " << i << " and " << j);
            EXPECT_EQ(shown, masked);
            // Before Flush, not even the secret less its last character may appear. The scrubber
            // must hold back any partial match rather than release it.
            EXPECT_EQ(beforeFlush.find(secret.substr(0, secret.size() - 1)), std::string::npos);
        }
    }
    // Each chunk a single byte.
    CSecretScrubber s;
    s.AddSecret(CSecret(secret));
    std::string shown;
    // Feeding one byte at a time is the worst case for holding back a partial match.
    for (char c : text)
        shown += s.Process(std::string_view(&c, 1));
    shown += s.Flush();
    EXPECT_EQ(shown, masked);
}

} // namespace
