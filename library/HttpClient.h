#pragma once

// The one HTTP client of the application (libcurl). Requests block their thread,
// so they run off the main thread (async::runBlocking). Only http and https are
// spoken, redirects included (an https request is never redirected to http).
// There is no local response cache: every request goes to the server.

#include "Async.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora::http {

struct Request {
    QUrl url;
    // Gives up when connecting takes longer, or when no byte arrives for this long.
    int timeoutMs = 30000;
    // Gives up when the whole request takes longer than this, however steadily
    // bytes arrive (0: no such limit). Reported as a timeout.
    qint64 deadlineMs = 0;
    // Stops the download as soon as the body grows beyond this many bytes
    // (negative: no limit).
    qint64 maxBytes = -1;
    // Checked while the request runs; a cancelled request ends with
    // Outcome::Cancelled.
    std::optional<CancelToken> cancel;
    // When set, the body is handed over here piece by piece, as it arrives,
    // instead of being kept in Response::body. Returning false stops the
    // transfer (Outcome::TransportError with sinkError as its description).
    std::function<bool(const char* data, qint64 size)> sink;
    QString sinkError = QStringLiteral("The download could not be stored");
};

struct Response {
    enum class Outcome {
        Completed,       // an HTTP response arrived (any status)
        TransportError,  // no connection, timeout, protocol error...
        TooLarge,        // the body exceeded maxBytes; receivedBytes says how far it got
        Cancelled,       // the cancel token fired
    };
    Outcome outcome = Outcome::TransportError;
    int status = 0;             // HTTP status when Completed
    QByteArray body;            // the whole body when Completed (empty with a sink)
    qint64 receivedBytes = 0;   // bytes of body received (also when it stopped early)
    QString error;              // description when not Completed

    bool completed() const { return outcome == Outcome::Completed; }
    bool isSuccess() const { return completed() && status >= 200 && status <= 299; }
};

// Sends a GET request with no body and no extra header and waits for the answer.
Response get(const Request& request);

// Sends a POST request with `body` and the given Content-Type header and waits
// for the answer (same rules as get()).
Response post(const Request& request, const QByteArray& body, const QByteArray& contentType);

}  // namespace velmora::http
