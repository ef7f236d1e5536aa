#pragma once

// The usage-analytics client: configured once with the application identifier
// (a secret setting, never built in) and a namespace, it queues the signals it
// is given and sends the queue to the analytics service when asked to flush.
//
// Wire form: one POST of JSON to the service address per flush:
//   {"appID": "...", "namespace": "com.velmora", "sessionID": "...",
//    "signals": [{"type": "app.launched", "payload": {...}, "sentAt": "<ISO 8601>"}]}
// The identifier only ever travels in that body, over HTTPS (plain HTTP is
// accepted for a service on this machine only); it is never printed.
// Signals go out in the order they were given: one request at a time per
// client, a flush during a running send joining the queue that the running send
// posts next. Send times strictly increase within a client.
// Failures stay inside the client: a batch that did not go out is kept (up to
// kMaxQueued signals) and rides along with the next flush.

#include "UsageSignals.h"

#include <QDateTime>
#include <QMutex>
#include <QUrl>

#include <memory>

namespace velmora {

class AnalyticsClient : public UsageSink, public std::enable_shared_from_this<AnalyticsClient> {
public:
    struct Configuration {
        QString appId;
        QString serviceAddress;
        QString signalNamespace;
    };

    static constexpr int kMaxQueued = 500;

    // A client for this configuration, or nullptr when signals must be dropped:
    // no identifier, or no usable service address.
    static std::shared_ptr<AnalyticsClient> create(const Configuration& configuration);
    // True for an https address, or an http address on the loopback interface.
    static bool isAcceptableServiceAddress(const QUrl& address);

    void send(const QString& name, const UsageParameters& parameters) override;
    void flush() override;

    // Signals queued and not yet handed to a send.
    int pendingCount() const;
    // True while a request to the service runs.
    bool isSending() const;

private:
    AnalyticsClient(Configuration configuration, QUrl address);
    struct Queued {
        QString name;
        UsageParameters parameters;
        QDateTime sentAt;
    };
    QByteArray encode(const QList<Queued>& batch) const;
    // Posts `batch`, then whatever was flushed meanwhile, one request at a
    // time; runs on a pool thread.
    void sendInOrder(QList<Queued> batch);

    const Configuration m_configuration;
    const QUrl m_address;
    const QString m_sessionId;
    mutable QMutex m_mutex;
    QList<Queued> m_queue;
    QDateTime m_lastSentAt;
    bool m_sending = false;
    bool m_flushPending = false;
};

}  // namespace velmora
