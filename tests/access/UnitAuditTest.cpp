// The execution audit: one appended record per device run, secrets in lines masked.
#include "TestUtil.h"
#include "cmlog/KvSendCMLogProxy.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Parses the audit file as JSON Lines, one object per non-empty line. A file that cannot be opened
// gives an empty vector, so the size check below reports it instead of the test crashing.
std::vector<QJsonObject> ReadRecords(const QString& path)
{
    std::vector<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out.push_back(QJsonDocument::fromJson(line).object());
    return out;
}

TEST(ExecutionAudit, RecordsEveryDeviceRunAndOnlyAppends)
{
    zctest::ScratchDir dir;
    const QString file = dir.file("audit/execution-audit.jsonl");
    QDir().mkpath(dir.file("audit"));
    // One earlier record is written first. The count of three and the check on recs[0] later prove
    // that the proxy appends after it rather than rewriting the file.
    ASSERT_TRUE(zctest::WriteAll(file, "{\"earlier\":true}\n"));
    {
        KvSendCMLogProxy proxy(file);
        proxy.BeginExecute();
        KvCMExecuteInfo r1;
        r1.SetDeviceName("R1");
        // The third line carries a clear password. It must come out masked in the record and must
        // not appear anywhere in the file.
        r1.SetCommandSequence({"interface Gi0/1", "description uplink", "username ops password 0 Tr0ub4dor"});
        r1.SetLoginUserName("admin");
        // Three sends for three lines. The record below must show sent 3 and finished true.
        for (int i = 0; i < 3; ++i)
            r1.SendOneCommand();
        r1.ExecuteFinished();
        proxy.AddCMExecuteInfo(r1);

        KvCMExecuteInfo r2; // stopped after one of two lines
        r2.SetDeviceName("R2");
        r2.SetCommandSequence({"a", "b"});
        r2.SendOneCommand();
        r2.ExecuteFinished();
        proxy.AddCMExecuteInfo(r2);
        // Wait gives the proxy up to 5000 ms to get the records written. The proxy is destroyed
        // when the scope closes, before the file is read back.
        EXPECT_TRUE(proxy.Wait(5000)) << proxy.GetLastError().toStdString();
    }
    const auto recs = ReadRecords(file);
    // The expected three records are the seeded one plus one for each AddCMExecuteInfo call.
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_TRUE(recs[0]["earlier"].toBool()); // what was there stays
    EXPECT_EQ(recs[1]["device"].toString(), "R1");
    EXPECT_EQ(recs[1]["loginUser"].toString(), "admin");
    EXPECT_EQ(recs[1]["sent"].toInt(), 3);
    EXPECT_TRUE(recs[1]["finished"].toBool());
    EXPECT_FALSE(recs[1]["executor"].toString().isEmpty());
    // Both records were added after a single BeginExecute, and the test expects them to carry the
    // same run value.
    EXPECT_EQ(recs[1]["run"], recs[2]["run"]);
    EXPECT_EQ(recs[1]["lines"].toArray()[2].toString(), "username ops password 0 <redacted>");
    // Searches the raw file text, not just the parsed lines field, so the secret cannot hide in
    // any other field either.
    EXPECT_FALSE(zctest::ReadAll(file).contains("Tr0ub4dor"));
    EXPECT_EQ(recs[2]["sent"].toInt(), 1);
    EXPECT_FALSE(recs[2]["finished"].toBool());
}

TEST(ExecutionAudit, RedactsSecretsInConfigurationLines)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"enable secret 5 $1$abc$def", "enable secret 5 <redacted>"},
        {"username a privilege 15 password cisco", "username a privilege 15 password <redacted>"},
        {"snmp-server community public RO", "snmp-server community <redacted> RO"},
        {" key-string 0 s3cr3t", " key-string 0 <redacted>"},
        {"interface Gi0/1", "interface Gi0/1"},
        {"description password reset desk", "description password <redacted> desk"},
    };
    // A line with no secret keyword passes through unchanged. The word after "password" is masked
    // even inside a description.
    for (const Case& c : cases)
        EXPECT_EQ(KvSendCMLogProxy::RedactLine(c.in), c.out) << c.in;
}

TEST(ExecutionAudit, AFileThatCannotBeWrittenIsReported)
{
    zctest::ScratchDir dir;
    // A plain file named blocker makes blocker/audit.jsonl impossible to create, because no
    // directory can exist under a file. The write must fail.
    ASSERT_TRUE(zctest::WriteAll(dir.file("blocker"), "x"));
    KvSendCMLogProxy proxy(dir.file("blocker/audit.jsonl"));
    proxy.BeginExecute();
    KvCMExecuteInfo r;
    r.SetDeviceName("R1");
    r.ExecuteFinished();
    proxy.AddCMExecuteInfo(r);
    // A failed write makes Wait return false, and GetLastError must carry a message about it.
    EXPECT_FALSE(proxy.Wait(5000));
    EXPECT_FALSE(proxy.GetLastError().isEmpty());
}

} // namespace
