/*
 * Runs FtpClient against a local FtpServer that serves one temporary tree per suite. The tests
 * cover a full sign-in, folder change, size check, binary download and quit, many downloads in one
 * session, a wrong password, failed steps, unreachable servers, and downloads through an HTTP
 * proxy. SetUpTestSuite builds the tree and starts the server once. SetUp skips every test when
 * the server could not start, and gives each test a fresh local folder. Tests that install a proxy
 * provider rely on TearDown to clear it, so later tests connect directly.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestServers.h"
#include "net/FtpClient.h"
#include "net/NetSettings.h"

namespace kestrix::net::test {
namespace {

// Returns a marker instead of an empty array when the file cannot be opened, so a missing download
// shows up plainly in the failure output.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE returns only from this helper, so the calling test keeps running after a failed
// open.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// One FTP server per suite: a folder "zorvane-www/admin" holding newengines.dat.
class FtpClientTest : public ::testing::Test {
protected:
    // The static members are heap objects created here and deleted in TearDownTestSuite, so every
    // test in the suite shares one tree, one server and one copy of the expected content.
    static void SetUpTestSuite() {
        root_ = new QTemporaryDir;
        QDir(root_->path()).mkpath("zorvane-www/admin");
        content_ = new QByteArray;
        // Appends numbered CR LF lines until the content reaches at least 300000 bytes; the CR LF
        // endings make a transfer that rewrites line ends fail the comparison.
        for (int i = 0; content_->size() < 300000; ++i)
            *content_ += "Engine " + QByteArray::number(i) + "|http://e.com/add|G\r\n";
        QFile f(root_->filePath("zorvane-www/admin/newengines.dat"));
        f.open(QIODevice::WriteOnly);
        f.write(*content_);
        f.close();
        QFile small(root_->filePath("zorvane-www/admin/small.dat"));
        small.open(QIODevice::WriteOnly);
        small.write("small file\n");
        small.close();
        // The server is built only after both files exist. Started() and Why() report whether it
        // came up, and SetUp checks them.
        server_ = new FtpServer(root_->path(), "dl-user", "dl-pass");
    }
    static void TearDownTestSuite() {
        delete server_;
        delete root_;
        delete content_;
    }
    void SetUp() override {
        if (!server_->Started())
            GTEST_SKIP() << server_->Why().toStdString();
        ASSERT_TRUE(local_.isValid());
    }
    // Clears any proxy provider a test installed, so the next test connects directly.
    void TearDown() override { SetProxyProvider({}); }

    static QTemporaryDir* root_;
    static QByteArray* content_;
    static FtpServer* server_;
    // A new empty folder per test, so files from one test never meet those of another.
    QTemporaryDir local_;
};
QTemporaryDir* FtpClientTest::root_ = nullptr;
QByteArray* FtpClientTest::content_ = nullptr;
FtpServer* FtpClientTest::server_ = nullptr;

TEST_F(FtpClientTest, DownloadSessionWithProgress) {
    FtpClient ftp;
    std::vector<qint64> progress;
    // Collects every Progress value, so the checks below can confirm the counts never decrease and
    // end at the full file size.
    QObject::connect(&ftp, &FtpClient::Progress, [&](qint64 n) { progress.push_back(n); });
    const QString target = local_.filePath("newengines.dat");

    ASSERT_TRUE(ftp.Connect("127.0.0.1", server_->Port(), "dl-user", "dl-pass"))
        << ftp.LastReply().toStdString();
    EXPECT_TRUE(ftp.Connected());
    EXPECT_TRUE(ftp.Open());
    ASSERT_TRUE(ftp.Cwd("zorvane-www/admin")) << ftp.LastReply().toStdString();
    EXPECT_TRUE(ftp.LastReply().startsWith("250")) << ftp.LastReply().toStdString();
    // Set to -1 first, so a Size call that returns true without writing the value fails the
    // comparison.
    qint64 size = -1;
    ASSERT_TRUE(ftp.Size("newengines.dat", size)) << ftp.LastReply().toStdString();
    EXPECT_EQ(size, content_->size());
    EXPECT_TRUE(ftp.TypeBinary());
    ASSERT_TRUE(ftp.Get("newengines.dat", target)) << ftp.LastReply().toStdString();
    EXPECT_EQ(ReadAll(target), *content_);  // binary: CR LF kept

    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), content_->size());
    EXPECT_TRUE(ftp.Quit()) << ftp.LastReply().toStdString();
    EXPECT_FALSE(ftp.Connected());
}

TEST_F(FtpClientTest, RepeatedDownloadsInOneSessionNeverStall) {
    // libcurl may open a data connection without handing over a socket to watch; each such
    // stall would last the whole time limit.
    FtpClient ftp;
    // A short limit keeps stalls visible: each one would cost the full 3000 and push the run
    // toward failure instead of passing quietly.
    ftp.SetTimeoutMs(3000);
    ASSERT_TRUE(ftp.Connect("127.0.0.1", server_->Port(), "dl-user", "dl-pass"));
    ASSERT_TRUE(ftp.Cwd("zorvane-www/admin"));
    const QString target = local_.filePath("small.dat");
    // Forty rounds of SIZE then GET reuse the same signed-in session; the index in each message
    // shows which round failed.
    for (int i = 0; i < 40; ++i) {
        qint64 size = -1;
        ASSERT_TRUE(ftp.Size("small.dat", size)) << i << ": " << ftp.LastReply().toStdString();
        ASSERT_TRUE(ftp.Get("small.dat", target)) << i << ": " << ftp.LastReply().toStdString();
    }
    EXPECT_EQ(ReadAll(target), "small file\n");
}

TEST_F(FtpClientTest, WrongPasswordFailsWithTheServersReply) {
    FtpClient ftp;
    EXPECT_FALSE(ftp.Connect("127.0.0.1", server_->Port(), "dl-user", "wrong"));
    EXPECT_FALSE(ftp.Connected());
    EXPECT_TRUE(ftp.LastReply().startsWith("530")) << ftp.LastReply().toStdString();
    EXPECT_FALSE(ftp.Open()) << "Open signs in again with the same values";
}

TEST_F(FtpClientTest, FailedStepsLeaveFolderAndLocalFileAsTheyWere) {
    FtpClient ftp;
    ASSERT_TRUE(ftp.Connect("127.0.0.1", server_->Port(), "dl-user", "dl-pass"));
    // Starts one level down, so the failed step below can show that the current folder survived
    // it.
    ASSERT_TRUE(ftp.Cwd("zorvane-www"));

    EXPECT_FALSE(ftp.Cwd("missing"));
    EXPECT_TRUE(ftp.LastReply().startsWith("550")) << ftp.LastReply().toStdString();
    EXPECT_TRUE(ftp.Connected());

    // Still in zorvane-www: a relative step and an absolute one both reach the file.
    ASSERT_TRUE(ftp.Cwd("admin")) << ftp.LastReply().toStdString();
    qint64 size = -1;
    EXPECT_TRUE(ftp.Size("newengines.dat", size));
    EXPECT_EQ(size, content_->size());
    ASSERT_TRUE(ftp.Cwd("/zorvane-www/admin")) << ftp.LastReply().toStdString();
    EXPECT_TRUE(ftp.Size("newengines.dat", size));

    const QString target = local_.filePath("newengines.dat");
    // Seeds the target, so the failed Get below can be checked to leave the earlier content in
    // place and no extra file in the folder.
    WriteFile(target, "previous download");
    EXPECT_FALSE(ftp.Get("absent.dat", target));
    EXPECT_TRUE(ftp.LastReply().startsWith("550")) << ftp.LastReply().toStdString();
    EXPECT_EQ(ReadAll(target), "previous download");
    EXPECT_EQ(QDir(local_.path()).entryList(QDir::Files), QStringList{"newengines.dat"})
        << "no temporary file may stay behind";
    size = -1;
    EXPECT_FALSE(ftp.Size("absent.dat", size));

    // The session is still usable after the failures.
    ASSERT_TRUE(ftp.Get("newengines.dat", target)) << ftp.LastReply().toStdString();
    EXPECT_EQ(ReadAll(target), *content_);
}

TEST_F(FtpClientTest, UnreachableServersFailWithinTheTimeLimit) {
    SilentServer silent;
    // ClosedPort refuses the connection, while the SilentServer accepts it and never answers, so
    // both the refused path and the time-out path are covered.
    for (int port : {ClosedPort(), silent.Port()}) {
        FtpClient ftp;
        // At 400 the silent case stays short; Connect has to give up on its own within that limit.
        ftp.SetTimeoutMs(400);
        EXPECT_FALSE(ftp.Connect("127.0.0.1", port, "dl-user", "dl-pass")) << port;
        EXPECT_FALSE(ftp.Connected());
        EXPECT_FALSE(ftp.LastReply().isEmpty()) << "the error text stands in for a reply";
    }
}

TEST_F(FtpClientTest, DownloadThroughTheHttpProxy) {
    TinyProxy proxy;
    if (!proxy.Started())
        GTEST_SKIP() << proxy.Why().toStdString();
    // Host and port as the proxy window would hold them. The lambda captures fields by reference,
    // so later edits apply to the next Connect.
    ProxySettings fields{true, "127.0.0.1", std::to_string(proxy.Port())};
    SetProxyProvider([&] { return fields; });

    FtpClient ftp;
    ASSERT_TRUE(ftp.Connect("127.0.0.1", server_->Port(), "dl-user", "dl-pass"))
        << ftp.LastReply().toStdString();
    ASSERT_TRUE(ftp.Cwd("zorvane-www/admin")) << ftp.LastReply().toStdString();
    const QString target = local_.filePath("via-proxy.dat");
    ASSERT_TRUE(ftp.Get("newengines.dat", target)) << ftp.LastReply().toStdString();
    EXPECT_EQ(ReadAll(target), *content_);

    // A proxy that is not there makes the sign-in fail instead of going direct.
    fields.Port = std::to_string(ClosedPort());
    // This client connects after the port change, so it reads the closed proxy port from the
    // provider.
    FtpClient direct;
    EXPECT_FALSE(direct.Connect("127.0.0.1", server_->Port(), "dl-user", "dl-pass"));
}

}  // namespace
}  // namespace kestrix::net::test
