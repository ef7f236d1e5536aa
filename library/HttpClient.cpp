/*
 * Sends HTTP GET and POST requests through libcurl and turns each transfer into a Response
 * carrying an outcome, status, body and error text. get and post both go to perform, which checks
 * the address and the cancel token, configures an easy handle that shares DNS answers, TLS
 * sessions and connections through the process-wide SharedClient, and drives it in a private multi
 * handle via runTransfer. The write and progress callbacks and runTransfer all update one Transfer
 * record: they count bytes, route them to the request's sink or the body, and set the flags that
 * stop a transfer. After the run, perform reads those flags in a fixed order to choose the
 * outcome.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <QElapsedTimer>

#include <array>
#include <mutex>

namespace velmora::http {

namespace {

// How long, in milliseconds, runTransfer waits on the sockets before it checks the cancel token
// again.
constexpr int kCancelPollMs = 25;

// One share handle for every request: DNS answers, TLS sessions and open
// connections are reused across threads.
class SharedClient {
public:
    // The first call builds the client; C++ runs that construction once, even when several threads
    // reach it together.
    static SharedClient& instance() {
        static SharedClient client;
        return client;
    }
    CURLSH* share() const { return m_share; }

private:
    // The lock callbacks are installed before any data kind is shared, so libcurl can guard the
    // shared caches when requests run on several threads; the userdata pointer lets the static
    // callbacks reach this object's mutexes.
    SharedClient() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &SharedClient::lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &SharedClient::unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    // Kept for the life of the process: requests may still run on pool threads
    // while static objects are destroyed.
    ~SharedClient() = default;

    // Each kind of shared data picks a mutex by its enum value modulo 16. Shared and exclusive
    // access take the same exclusive lock.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<SharedClient*>(user)->m_locks[std::size_t(data) % kLocks].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<SharedClient*>(user)->m_locks[std::size_t(data) % kLocks].unlock();
    }

    static constexpr std::size_t kLocks = 16;
    std::array<std::mutex, kLocks> m_locks;
    CURLSH* m_share = nullptr;
};

// Per-request state that lives on perform's stack and is passed to both callbacks. Each flag
// records one reason the transfer was stopped. lastProgress starts at -1 so that the first
// progress report, even at zero bytes, counts as movement and restarts the idle clock.
struct Transfer {
    const Request* request = nullptr;
    QByteArray body;
    qint64 received = 0;
    bool tooLarge = false;
    bool cancelled = false;
    bool idleTimedOut = false;
    bool deadlinePassed = false;
    bool sinkFailed = false;
    QElapsedTimer sinceStart;
    curl_off_t lastProgress = -1;
    QElapsedTimer sinceProgress;
};

// The chunk is counted before the limit check, so received includes the chunk that crossed it.
// With maxBytes 100 and 64-byte chunks, the second chunk brings the total to 128 and stops the
// transfer. A negative maxBytes means no limit. Returning less than size*count makes libcurl abort
// with a write error.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = qint64(size * count);
    t->received += n;
    if (t->request->maxBytes >= 0 && t->received > t->request->maxBytes) {
        t->tooLarge = true;
        return 0;  // stop the transfer
    }
    // When the request has a sink, the bytes go there and body stays empty.
    if (t->request->sink) {
        if (!t->request->sink(data, n)) {
            t->sinkFailed = true;
            return 0;
        }
        return size * count;
    }
    t->body.append(data, n);
    return size * count;
}

// A nonzero return aborts the transfer. The deadline is checked here as well as through
// CURLOPT_TIMEOUT_MS. The idle limit fires when downloaded plus uploaded has not changed for
// timeoutMs.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request->cancel && t->request->cancel->isCancelled()) {
        t->cancelled = true;
        return 1;
    }
    if (t->request->deadlineMs > 0 && t->sinceStart.elapsed() > t->request->deadlineMs) {
        t->deadlinePassed = true;
        return 1;
    }
    const curl_off_t progress = downloaded + uploaded;
    if (progress != t->lastProgress) {
        t->lastProgress = progress;
        t->sinceProgress.restart();
    } else if (t->sinceProgress.elapsed() > t->request->timeoutMs) {
        t->idleTimedOut = true;
        return 1;
    }
    return 0;
}

// Runs the transfer to its end, or until its cancel token fires: the token is
// looked at every kCancelPollMs also while no byte moves (the progress callback
// alone can wait a second), and a cancelled transfer is removed at once, which
// closes its connection.
CURLcode runTransfer(CURL* curl, Transfer& transfer) {
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_FAILED_INIT;
    curl_multi_add_handle(multi, curl);
    CURLcode code = CURLE_OK;
    bool done = false;
    const std::optional<CancelToken>& cancel = transfer.request->cancel;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // Only the DONE message for this handle carries a result code. If running drops to zero
        // without such a message, code stays CURLE_OK.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                code = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        if (cancel && cancel->isCancelled()) {
            transfer.cancelled = true;
            break;
        }
        // Waits for socket activity for at most kCancelPollMs, so a cancel is noticed within about
        // that time even on a stalled connection.
        if (curl_multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return code;
}

Response perform(const Request& request, const QByteArray* postBody, const QByteArray& contentType) {
    Response response;
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        response.error =
            QStringLiteral("Unsupported address: %1").arg(request.url.toDisplayString(QUrl::RemoveUserInfo));
        return response;
    }
    if (request.cancel && request.cancel->isCancelled()) {
        response.outcome = Response::Outcome::Cancelled;
        response.error = QStringLiteral("The request was cancelled");
        return response;
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = QStringLiteral("Cannot start an HTTP request");
        return response;
    }
    Transfer transfer;
    transfer.request = &request;
    transfer.sinceProgress.start();
    transfer.sinceStart.start();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray url = request.url.toEncoded();

    curl_easy_setopt(curl, CURLOPT_SHARE, SharedClient::instance().share());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_slist* headers = nullptr;
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS, so postBody must stay alive until runTransfer returns;
        // it does, because perform holds it for the whole call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        const QByteArray header = "Content-Type: " + contentType;
        headers = curl_slist_append(headers, header.constData());
        headers = curl_slist_append(headers, "Expect:");  // send the body at once
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect from an https address may only lead to https; a redirect from an http address may
    // lead to either.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme == QLatin1String("https") ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // An empty string accepts every encoding libcurl supports and decodes the body, so onWrite and
    // maxBytes see the decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "velmora/" VELMORA_VERSION);
    // timeoutMs bounds the connection phase and also serves as the idle limit in onProgress;
    // deadlineMs, when positive, bounds the whole transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeoutMs));
    if (request.deadlineMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.deadlineMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode code = runTransfer(curl, transfer);
    long status = 0;
    // The status must be read before curl_easy_cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    response.receivedBytes = transfer.received;
    // TooLarge is tested first because its write abort also leaves an error code. Only TooLarge
    // and Completed carry a status, and only Completed carries the body.
    if (transfer.tooLarge) {
        response.outcome = Response::Outcome::TooLarge;
        response.status = int(status);
        response.error = QStringLiteral("The response is larger than %1 bytes").arg(request.maxBytes);
    } else if (transfer.cancelled) {
        response.outcome = Response::Outcome::Cancelled;
        response.error = QStringLiteral("The request was cancelled");
    } else if (transfer.sinkFailed) {
        response.outcome = Response::Outcome::TransportError;
        response.error = request.sinkError;
    } else if (transfer.idleTimedOut || transfer.deadlinePassed || code == CURLE_OPERATION_TIMEDOUT) {
        response.outcome = Response::Outcome::TransportError;
        response.error = QStringLiteral("The request timed out");
    } else if (code != CURLE_OK) {
        response.outcome = Response::Outcome::TransportError;
        // libcurl fills errorBuffer on failure; the generic text for the code is used when the
        // buffer stays empty.
        response.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    } else {
        response.outcome = Response::Outcome::Completed;
        response.status = int(status);
        response.body = std::move(transfer.body);
    }
    return response;
}

}  // namespace

// A null body makes perform send a plain GET.
Response get(const Request& request) { return perform(request, nullptr, QByteArray()); }

Response post(const Request& request, const QByteArray& body, const QByteArray& contentType) {
    return perform(request, &body, contentType);
}

}  // namespace velmora::http
