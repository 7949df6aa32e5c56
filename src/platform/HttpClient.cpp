#include "platform/HttpClient.h"

#include <QSaveFile>

#include <curl/curl.h>

namespace {

HttpClient::Timeouts g_timeouts;

// libcurl wants one global set-up per process, before the first handle.
void initCurlOnce()
{
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK)
        throw OrvelleError(
            QStringLiteral("Couldn't start the HTTP client: %1").arg(QString::fromUtf8(curl_easy_strerror(init))));
}

// Where the body goes while it arrives.
struct Sink {
    QSaveFile* file = nullptr;
    qint64 received = 0;
    bool tooLarge = false;
    QString writeError;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const qint64 bytes = qint64(size * count);
    // A body without a length header is only known to be too large once it is.
    if (sink->received + bytes > HttpClient::kMaxBody) {
        sink->tooLarge = true;
        return 0;
    }
    if (sink->file->write(data, bytes) != bytes) {
        sink->writeError = sink->file->errorString();
        return 0;
    }
    sink->received += bytes;
    return size * count;
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
}

} // namespace

struct HttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

HttpClient::Timeouts HttpClient::timeouts()
{
    return g_timeouts;
}

void HttpClient::setTimeoutsForTesting(const Timeouts& t)
{
    g_timeouts = t;
}

HttpClient::HttpClient() : m_handle(std::make_unique<Handle>())
{
    initCurlOnce();
    m_handle->curl = curl_easy_init();
    if (!m_handle->curl)
        throw OrvelleError(QStringLiteral("Couldn't start the HTTP client"));
}

HttpClient::~HttpClient() = default;

long HttpClient::get(const QString& url, const QString& targetPath)
{
    const auto fail = [&](const QString& why) {
        return OrvelleError(QStringLiteral("Couldn't fetch %1: %2").arg(url, why));
    };
    if (url.isEmpty())
        throw OrvelleError(QStringLiteral("Couldn't fetch an empty address"));

    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly))
        throw OrvelleError(QStringLiteral("Couldn't create %1: %2").arg(targetPath, file.errorString()));
    Sink sink;
    sink.file = &file;

    // One handle for every request of this client keeps the connection to a server between them;
    // the reset drops every option of the request before.
    CURL* curl = m_handle->curl;
    curl_easy_reset(curl);
    char errors[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // The address comes from the console: it must not make us read local files or talk any other
    // protocol, neither at first nor after a redirect.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(g_timeouts.connectMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(g_timeouts.totalMs));
    // Refused at once when the server announces the length; otherwise the sink counts.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxBody));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode result = curl_easy_perform(curl);
    const QString curlText = QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(result)).trimmed();
    if (sink.tooLarge)
        throw fail(QStringLiteral("the answer is larger than %1").arg(sizeText(kMaxBody)));
    if (result == CURLE_FILESIZE_EXCEEDED)
        throw fail(QStringLiteral("the answer is larger than %1 (%2)").arg(sizeText(kMaxBody), curlText));
    if (!sink.writeError.isEmpty())
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(targetPath, sink.writeError));
    if (result != CURLE_OK)
        throw fail(curlText);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!file.commit())
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(targetPath, file.errorString()));
    return status;
}
