// bmDownload: the one web client of the program, HTTPS only, with certificate checks, a timeout and a size cap.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <mutex>

class Downloader {
public:
    virtual ~Downloader() = default;
    // The body of the address; a BmException naming the address when it is not https,
    // the server fails, the certificate is refused, the time runs out or the body is
    // larger than maxBytes.
    virtual QByteArray Fetch(const QUrl& url, qint64 maxBytes) = 0;

    static Downloader& Current();
    // Installs a downloader (not owned); null goes back to the HTTPS one.
    static void Install(Downloader* downloader);
};

// Saves the body to the path through a temporary file in its folder, so that a failed
// download leaves the old file; a body that does not start with requiredPrefix is
// refused. False on any failure (nothing is thrown).
bool DownloadToFile(const QUrl& url, const QString& path, qint64 maxBytes, const QByteArray& requiredPrefix = {});

class HttpsDownloader : public Downloader {
public:
    static constexpr int kDefaultTimeoutMs = 15000;
    // Extra trusted certificates (a test's own authority) beside the system's.
    explicit HttpsDownloader(int timeoutMs = kDefaultTimeoutMs, const QList<QSslCertificate>& extraAuthorities = {});
    QByteArray Fetch(const QUrl& url, qint64 maxBytes) override;

private:
    int m_timeoutMs;
    QList<QSslCertificate> m_extraAuthorities;
};

// Answers from a table of addresses (tests); an unknown address fails.
class FakeDownloader : public Downloader {
public:
    void Serve(const QString& url, const QByteArray& body);
    QByteArray Fetch(const QUrl& url, qint64 maxBytes) override;
    QStringList Requested() const;

private:
    mutable std::mutex m_mutex;
    QMap<QString, QByteArray> m_bodies;
    QStringList m_requested;
};

class ScopedDownloader {
public:
    explicit ScopedDownloader(Downloader& downloader);
    ~ScopedDownloader();
    ScopedDownloader(const ScopedDownloader&) = delete;
    ScopedDownloader& operator=(const ScopedDownloader&) = delete;

private:
    Downloader* m_previous;
};
