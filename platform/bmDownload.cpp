// The HTTPS download client, the download into a file and the table-driven fake.
#include "platform/bmDownload.h"

#include "foundation/BmException.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTimer>

#include <atomic>

namespace {

// Fetches a web address into memory over HTTPS, or from a table, and can save the body to a file.
// DownloadToFile asks Downloader::Current() for the client, which is the installed pointer below
// or, when that is null, a shared HTTPS one. Failures of either client go through fail(), whose
// exception DownloadToFile turns into false. The pointer is atomic but not owning, so an installed
// downloader must outlive its use.
std::atomic<Downloader*> gInstalled{nullptr};

[[noreturn]] void fail(const QUrl& url, const QString& why)
{
    throw BmException(("The download of \"" + url.toString() + "\" failed: " + why).toUtf8().constData(), "Downloader");
}

} // namespace

Downloader& Downloader::Current()
{
    static HttpsDownloader https;
    Downloader* installed = gInstalled.load();
    return installed ? *installed : https;
}

void Downloader::Install(Downloader* downloader) { gInstalled.store(downloader); }

// The old pointer is saved before the new one is installed, so nested scopes must end in reverse
// order to restore correctly.
ScopedDownloader::ScopedDownloader(Downloader& downloader) : m_previous(gInstalled.load())
{
    Downloader::Install(&downloader);
}

ScopedDownloader::~ScopedDownloader() { Downloader::Install(m_previous); }

HttpsDownloader::HttpsDownloader(int timeoutMs, const QList<QSslCertificate>& extraAuthorities)
    : m_timeoutMs(timeoutMs), m_extraAuthorities(extraAuthorities)
{
}

QByteArray HttpsDownloader::Fetch(const QUrl& url, qint64 maxBytes)
try {
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        fail(url, QStringLiteral("only https addresses are downloaded"));
    QNetworkAccessManager manager;
    // Redirects are followed, but not from https to http, so the scheme check above also holds for
    // later hops.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 8.0)");
    request.setTransferTimeout(m_timeoutMs);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Added to the default authorities, not replacing them.
    if (!m_extraAuthorities.isEmpty()) ssl.addCaCertificates(m_extraAuthorities);
    request.setSslConfiguration(ssl);

    QNetworkReply* reply = manager.get(request);
    QByteArray body;
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&]() {
        body += reply->readAll();
        if (body.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A second bound beside the transfer timeout: the whole download, however it trickles.
    QTimer::singleShot(m_timeoutMs * 2, &loop, [reply]() { reply->abort(); });
    // A reply already finished would never quit the loop, hence the test. With the default 15000
    // ms the timer aborts after 30000 ms; the loop is its context, so it cannot fire after the
    // loop is gone.
    if (!reply->isFinished()) loop.exec();
    if (!tooLarge) body += reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    // Tested before the network error, because the abort for size sets an error too and would hide
    // the real reason. With maxBytes 10, a body of 10 bytes passes and one of 11 fails.
    if (tooLarge || body.size() > maxBytes)
        fail(url, QStringLiteral("it is larger than ") + QString::number(maxBytes) + QStringLiteral(" bytes"));
    if (error != QNetworkReply::NoError) fail(url, errorText);
    // Other success codes such as 204 are refused too; a missing status reads as 0.
    if (status != 200) fail(url, QStringLiteral("the server answered ") + QString::number(status));
    return body;
} catch (BmException& e) {
    e.AddCallpath("Fetch()", "HttpsDownloader");
    throw;
}

bool DownloadToFile(const QUrl& url, const QString& path, qint64 maxBytes, const QByteArray& requiredPrefix)
{
    try {
        const QByteArray body = Downloader::Current().Fetch(url, maxBytes);
        // Checked before the folder is made, so a refused body leaves nothing on disk. An empty
        // prefix accepts every body.
        if (!body.startsWith(requiredPrefix)) return false;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(body);
        // An earlier write error makes commit() return false and keeps the old file.
        return file.commit();
    } catch (BmException&) {
        return false;
    }
}

void FakeDownloader::Serve(const QString& url, const QByteArray& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bodies[url] = body;
}

QByteArray FakeDownloader::Fetch(const QUrl& url, qint64 maxBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the lookup, so failed requests are listed too. The key is the URL's
    // toString() form, which Serve() must be given exactly.
    m_requested << url.toString();
    const auto it = m_bodies.find(url.toString());
    if (it == m_bodies.end()) fail(url, QStringLiteral("not found"));
    if (it.value().size() > maxBytes) fail(url, QStringLiteral("too large"));
    return it.value();
}

QStringList FakeDownloader::Requested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requested;
}
