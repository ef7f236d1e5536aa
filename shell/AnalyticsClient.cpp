/*
 * Buffers usage signals in a bounded queue and posts them as one JSON body per batch. send and
 * flush may come from any thread. They share the queue, the last send time and two flags under one
 * mutex. flush hands the whole queue to a background task, and sendInOrder keeps posting whatever
 * was flushed while it ran, so one request per client is in flight at a time.
 */
#include "AnalyticsClient.h"

#include "Async.h"
#include "HttpClient.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace velmora {

std::shared_ptr<AnalyticsClient> AnalyticsClient::create(const Configuration& configuration) {
    if (configuration.appId.trimmed().isEmpty()) return nullptr;
    // The address is trimmed and parsed strictly, and the client keeps that parsed form. The
    // identifier is checked after trimming but stored as given.
    const QUrl address(configuration.serviceAddress.trimmed(), QUrl::StrictMode);
    if (!isAcceptableServiceAddress(address)) return nullptr;
    return std::shared_ptr<AnalyticsClient>(new AnalyticsClient(configuration, address));
}

bool AnalyticsClient::isAcceptableServiceAddress(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = address.host().toLower();
    if (host == QLatin1String("localhost")) return true;
    // Any other http host must be a literal loopback IP address. A host name other than localhost
    // gives a null QHostAddress and is refused.
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

AnalyticsClient::AnalyticsClient(Configuration configuration, QUrl address)
    : m_configuration(std::move(configuration)),
      m_address(std::move(address)),
      m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

void AnalyticsClient::send(const QString& name, const UsageParameters& parameters) {
    QMutexLocker lock(&m_mutex);
    // With 500 signals waiting, the oldest is dropped before the new one is added.
    if (m_queue.size() >= kMaxQueued) m_queue.removeFirst();
    // Send times strictly increase, so that the service can order the
    // signals of a session even when several fall within one millisecond.
    QDateTime sentAt = QDateTime::currentDateTimeUtc();
    // For example, two sends at the same millisecond t get t and t+1 ms. A clock that steps back
    // also continues from the last time plus 1 ms.
    if (m_lastSentAt.isValid() && sentAt <= m_lastSentAt) sentAt = m_lastSentAt.addMSecs(1);
    m_lastSentAt = sentAt;
    m_queue.append(Queued{name, parameters, sentAt});
}

int AnalyticsClient::pendingCount() const {
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

QByteArray AnalyticsClient::encode(const QList<Queued>& batch) const {
    QJsonArray items;
    for (const Queued& q : batch) {
        QJsonObject payload;
        for (auto it = q.parameters.cbegin(); it != q.parameters.cend(); ++it) payload.insert(it.key(), it.value());
        items.append(QJsonObject{{QStringLiteral("type"), q.name},
                                 {QStringLiteral("payload"), payload},
                                 {QStringLiteral("sentAt"), q.sentAt.toString(Qt::ISODateWithMs)}});
    }
    const QJsonObject body{{QStringLiteral("appID"), m_configuration.appId},
                           {QStringLiteral("namespace"), m_configuration.signalNamespace},
                           {QStringLiteral("sessionID"), m_sessionId},
                           {QStringLiteral("signals"), items}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void AnalyticsClient::flush() {
    QList<Queued> batch;
    {
        QMutexLocker lock(&m_mutex);
        if (m_sending) {
            // The running send picks the queue up when it is done, so that
            // batches reach the service one after another, in order.
            m_flushPending = true;
            return;
        }
        if (m_queue.isEmpty()) return;
        batch.swap(m_queue);
        m_sending = true;
    }
    // One send at a time per client; the client stays alive while it runs
    // (shared ownership).
    async::runBlocking([self = shared_from_this(), batch = std::move(batch)]() mutable {
        self->sendInOrder(std::move(batch));
    });
}

void AnalyticsClient::sendInOrder(QList<Queued> batch) {
    for (;;) {
        http::Request request;
        request.url = m_address;
        request.timeoutMs = 10000;
        request.maxBytes = 64 * 1024;
        // The mutex is not held during the request, so send and flush keep queueing meanwhile.
        // encode reads only constant members.
        const http::Response response = http::post(request, encode(batch), "application/json");

        QMutexLocker lock(&m_mutex);
        if (!response.isSuccess()) {
            // Kept ahead of anything queued since; it rides along with the
            // next flush. No retry here.
            QList<Queued> merged = batch + m_queue;
            while (merged.size() > kMaxQueued) merged.removeFirst();
            m_queue = std::move(merged);
            m_flushPending = false;
            m_sending = false;
            return;
        }
        // Without a flush request during the request, signals sent meanwhile stay queued for the
        // next flush.
        if (!m_flushPending || m_queue.isEmpty()) {
            m_flushPending = false;
            m_sending = false;
            return;
        }
        m_flushPending = false;
        batch.clear();
        batch.swap(m_queue);
    }
}

bool AnalyticsClient::isSending() const {
    QMutexLocker lock(&m_mutex);
    return m_sending;
}

}  // namespace velmora
