// The download client: HTTPS from a loopback server with a test certificate, refusals, the size cap and the fake.
#include "foundation/BmException.h"
#include "platform/bmDownload.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

// Safe to call at the start of every test: the instance check makes each call after the first do
// nothing, so the tests can run in any order or alone.
void ensureApplication()
{
    // QCoreApplication takes argc by reference and keeps using argv, so these must live as long as
    // the application object. Locals on the stack would dangle once this function returned.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    // Left to the end of the process: a Qt application object destroyed by the exit
    // handlers outlives the library state it needs.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(BM_TEST_DATA_DIR "/") + QLatin1String(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QSslCertificate testCertificate() { return QSslCertificate(fixture("loopback.crt"), QSsl::Pem); }

// A one-page HTTPS server on 127.0.0.1 with the test certificate (valid for that address).
class LoopbackServer {
public:
    // No thread is started here. The handlers run in the event loop of the constructing thread, so
    // a request is answered only while events are processed there, as happens while Fetch waits.
    explicit LoopbackServer(QByteArray body, bool answer = true) : m_body(std::move(body)), m_answer(answer)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(testCertificate());
        ssl.setPrivateKey(QSslKey(fixture("loopback.key"), QSsl::Rsa, QSsl::Pem));
        // The server asks the client for no certificate. Only the client's check of the server is
        // under test.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this]() {
            // One signal may stand for several waiting connections, so the loop drains the queue
            // until nextPendingConnection returns null.
            while (auto* socket = static_cast<QSslSocket*>(m_server.nextPendingConnection())) {
                // Each connection gets its own buffer, kept alive by the lambda that captures it,
                // because a request may arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer]() {
                    *buffer += socket->readAll();
                    // The blank line ends the headers, and a GET has no body, so the request is
                    // complete here.
                    if (!buffer->contains("\r\n\r\n")) return;
                    // Stored before the m_answer check, so a silent server records its request
                    // too.
                    m_request = *buffer;
                    if (!m_answer) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which Url() reads back, so parallel runs do not
        // collide.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl Url(const QString& path = "/bendmark/bmVersion.txt") const
    {
        return QUrl("https://127.0.0.1:" + QString::number(m_server.serverPort()) + path);
    }
    const QByteArray& Request() const { return m_request; }

private:
    QSslServer m_server;
    QByteArray m_body;
    bool m_answer;
    QByteArray m_request;
};

// Turns the outcome of Fetch into text. Callers either check that it differs from "no failure" or
// search it for the expected reason. Exceptions other than BmException pass through and fail the
// test.
std::string failureOf(Downloader& downloader, const QUrl& url, qint64 cap)
{
    try {
        downloader.Fetch(url, cap);
    } catch (const BmException& e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(Download, FetchesFromAnHttpsServerWhoseCertificateIsTrusted)
{
    ensureApplication();
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const QByteArray body = "Version=5030\nUpdate Type=Major\n";
    LoopbackServer server(body);
    HttpsDownloader downloader(5000, {testCertificate()});
    EXPECT_EQ(downloader.Fetch(server.Url(), 1024), body);
    EXPECT_TRUE(server.Request().startsWith("GET /bendmark/bmVersion.txt HTTP/1.1\r\n"));
    // The leading line break ties the match to the start of a header line.
    EXPECT_TRUE(server.Request().contains("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 8.0)\r\n"));
}

TEST(Download, RefusesAnUntrustedCertificateABodyOverTheCapAndPlainHttp)
{
    ensureApplication();
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    // The 2048 bytes lie between the two caps used below: under 1 << 20 (1048576), so the first
    // refusal cannot come from the size, and over 1000, so the second must.
    LoopbackServer server(QByteArray(2048, 'x'));
    HttpsDownloader untrusting(5000);
    EXPECT_NE(failureOf(untrusting, server.Url(), 1 << 20), "no failure");

    HttpsDownloader trusting(5000, {testCertificate()});
    EXPECT_NE(failureOf(trusting, server.Url(), 1000).find("larger than 1000 bytes"), std::string::npos);

    // The expected text shows that the scheme caused the refusal, not a failed connection.
    const std::string plain = failureOf(trusting, QUrl("http://127.0.0.1/bendmark/bmVersion.txt"), 1000);
    EXPECT_NE(plain.find("only https addresses are downloaded"), std::string::npos) << plain;
    EXPECT_NE(failureOf(trusting, QUrl("file:///etc/passwd"), 1000).find("only https"), std::string::npos);
}

TEST(Download, AServerThatNeverAnswersEndsAtTheTimeout)
{
    ensureApplication();
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    // The server accepts the connection and reads the request but writes nothing and does not
    // close, so only the client's own time limit can end the fetch.
    LoopbackServer server("never sent", false);
    HttpsDownloader downloader(300, {testCertificate()});
    EXPECT_NE(failureOf(downloader, server.Url(), 1024), "no failure");
}

TEST(Download, ToFileKeepsTheOldFileOnFailureAndChecksThePrefix)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString path = dir.path() + "/help.pdf";
    FakeDownloader fake;
    fake.Serve("https://example.invalid/good.pdf", "%PDF-1.4 body");
    fake.Serve("https://example.invalid/page.html", "<html>not a document</html>");
    // DownloadToFile takes no downloader, so the fake has to be installed for it to be used.
    ScopedDownloader scope(fake);

    // This success must come first: it creates the old file that the failures below have to leave
    // alone.
    EXPECT_TRUE(DownloadToFile(QUrl("https://example.invalid/good.pdf"), path, 1024, "%PDF-"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "%PDF-1.4 body");
    file.close();

    EXPECT_FALSE(DownloadToFile(QUrl("https://example.invalid/page.html"), path, 1024, "%PDF-"));
    EXPECT_FALSE(DownloadToFile(QUrl("https://example.invalid/missing.pdf"), path, 1024, "%PDF-"));
    // The prefix is right here, but the body has 13 bytes against a cap of 4, so the size alone
    // makes it fail.
    EXPECT_FALSE(DownloadToFile(QUrl("https://example.invalid/good.pdf"), path, 4, "%PDF-"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "%PDF-1.4 body");
    // The three failed downloads count as well, including the address that was never served.
    EXPECT_EQ(fake.Requested().size(), 4);
}
