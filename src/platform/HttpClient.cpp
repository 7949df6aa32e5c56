#include "platform/HttpClient.h"

#include "platform/Cancel.h"

#include <QFile>
#include <QLibrary>

#include <curl/curl.h>

namespace {

HttpClient::Timeouts g_timeouts;

// libcurl is loaded at the first request, not with the program: it brings its TLS, Kerberos and
// LDAP libraries along, which cost start-up a fifth of its time and about 5 MiB for a client that
// only profile avatar mode uses.
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    QString failure; // why it couldn't be loaded or started
};

template <class F> void resolve(QLibrary& library, const char* name, F& function, QString& failure)
{
    function = reinterpret_cast<F>(library.resolve(name));
    if (!function && failure.isEmpty())
        failure = library.errorString();
}

Curl loadCurl()
{
    Curl c;
    // The names the library goes by: Linux and macOS (libcurl.so.4, libcurl.4.dylib), then Windows builds.
    QLibrary library(QStringLiteral("curl"), 4);
    bool loaded = library.load();
    for (const QString& name :
         {QStringLiteral("libcurl"), QStringLiteral("libcurl-4"), QStringLiteral("libcurl-x64")}) {
        if (loaded)
            break;
        library.setFileName(name);
        loaded = library.load();
    }
    if (!loaded) {
        c.failure = library.errorString();
        return c;
    }
    resolve(library, "curl_global_init", c.global_init, c.failure);
    resolve(library, "curl_easy_init", c.easy_init, c.failure);
    resolve(library, "curl_easy_reset", c.easy_reset, c.failure);
    resolve(library, "curl_easy_setopt", c.easy_setopt, c.failure);
    resolve(library, "curl_easy_perform", c.easy_perform, c.failure);
    resolve(library, "curl_easy_getinfo", c.easy_getinfo, c.failure);
    resolve(library, "curl_easy_strerror", c.easy_strerror, c.failure);
    resolve(library, "curl_easy_cleanup", c.easy_cleanup, c.failure);
    // libcurl wants one global set-up per process, before the first handle.
    if (c.failure.isEmpty()) {
        const CURLcode init = c.global_init(CURL_GLOBAL_DEFAULT);
        if (init != CURLE_OK)
            c.failure = QString::fromUtf8(c.easy_strerror(init));
    }
    return c; // the library stays loaded for the rest of the run
}

const Curl& curlOnce()
{
    static const Curl curl = loadCurl();
    if (!curl.failure.isEmpty())
        throw OrvelleError(QStringLiteral("Couldn't start the HTTP client (libcurl): %1").arg(curl.failure));
    return curl;
}

// libcurl asks this several times a second, also while nothing arrives: a non-zero answer ends the
// request, so a Cancel is seen at once.
int watchCancel(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* level = static_cast<const std::atomic<int>*>(flag);
    return level && level->load() >= Cancel::Stop ? 1 : 0;
}

// Where the body goes while it arrives: memory, so that a failed request never touches the file.
struct Sink {
    QByteArray body;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const qint64 bytes = qint64(size * count);
    // A body without a length header is only known to be too large once it is.
    if (sink->body.size() + bytes > HttpClient::kMaxBody) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body.append(data, int(bytes));
    return size * count;
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
}

} // namespace

struct HttpClient::Handle {
    const Curl* api = nullptr;
    CURL* curl = nullptr;
    ~Handle()
    {
        if (curl)
            api->easy_cleanup(curl);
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
    m_handle->api = &curlOnce();
    m_handle->curl = m_handle->api->easy_init();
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

    Sink sink;

    // One handle for every request of this client keeps the connection to a server between them;
    // the reset drops every option of the request before.
    const Curl& api = *m_handle->api;
    CURL* curl = m_handle->curl;
    api.easy_reset(curl);
    char errors[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    api.easy_setopt(curl, CURLOPT_URL, address.constData());
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // The address comes from the console: it must not make us read local files or talk any other
    // protocol, neither at first nor after a redirect.
#if LIBCURL_VERSION_NUM >= 0x075500
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    api.easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(g_timeouts.connectMs));
    api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(g_timeouts.totalMs));
    // Refused at once when the server announces the length; otherwise the sink counts.
    api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxBody));
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (const std::atomic<int>* flag = Cancel::current()) {
        api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchCancel);
        api.easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<int>*>(flag));
        api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = api.easy_perform(curl);
    if (result == CURLE_ABORTED_BY_CALLBACK)
        throw Cancelled();
    const QString curlText = QString::fromUtf8(errors[0] ? errors : api.easy_strerror(result)).trimmed();
    if (sink.tooLarge)
        throw fail(QStringLiteral("the answer is larger than %1").arg(sizeText(kMaxBody)));
    if (result == CURLE_FILESIZE_EXCEEDED)
        throw fail(QStringLiteral("the answer is larger than %1 (%2)").arg(sizeText(kMaxBody), curlText));
    if (result != CURLE_OK)
        throw fail(curlText);

    long status = 0;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Not QSaveFile: the file is a cache, made again at every connect, and QSaveFile's sync to disk
    // cost a journal commit per account (about 1.7 ms each on ext4). A write that fails leaves no
    // part of the body behind.
    QFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw OrvelleError(QStringLiteral("Couldn't create %1: %2").arg(targetPath, file.errorString()));
    if (file.write(sink.body) != sink.body.size() || !file.flush()) {
        const QString why = file.errorString();
        file.remove();
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(targetPath, why));
    }
    return status;
}
