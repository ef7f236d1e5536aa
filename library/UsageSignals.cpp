/*
 * Keeps one process-wide sink behind a mutex and hands every usage signal to it.
 * RecordingUsageSink logs each send and each flush as an entry, in call order, under its own
 * mutex. Its readers return copies filtered from that log.
 */
#include "UsageSignals.h"

#include <QStringList>

namespace velmora {

namespace {
QMutex g_sinkMutex;
std::shared_ptr<UsageSink> g_sink;
}  // namespace

namespace usage {

void setSink(std::shared_ptr<UsageSink> s) {
    QMutexLocker lock(&g_sinkMutex);
    g_sink = std::move(s);
}

std::shared_ptr<UsageSink> sink() {
    QMutexLocker lock(&g_sinkMutex);
    return g_sink;
}

void sendNow(const QString& name, const UsageParameters& parameters) {
    // sink() returns a copy of the shared pointer, so the sink stays alive through send and flush
    // even if setSink replaces it meanwhile. The global mutex is not held during these calls.
    if (auto s = sink()) {
        s->send(name, parameters);
        s->flush();
    }
}

}  // namespace usage

void RecordingUsageSink::send(const QString& name, const UsageParameters& parameters) {
    QMutexLocker lock(&m_mutex);
    m_log.append(Entry{name, parameters, false});
}

void RecordingUsageSink::flush() {
    QMutexLocker lock(&m_mutex);
    m_log.append(Entry{QString(), {}, true});
}

QList<RecordingUsageSink::Signal> RecordingUsageSink::signalsSent() const {
    QMutexLocker lock(&m_mutex);
    QList<Signal> out;
    for (const Entry& e : m_log)
        if (!e.flush) out.append(Signal{e.name, e.parameters});
    return out;
}

QStringList RecordingUsageSink::names() const {
    QStringList out;
    // signalsSent() takes the lock itself, so names() takes none.
    for (const Signal& s : signalsSent()) out.append(s.name);
    return out;
}

QList<RecordingUsageSink::Entry> RecordingUsageSink::log() const {
    QMutexLocker lock(&m_mutex);
    return m_log;
}

void RecordingUsageSink::clear() {
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

}  // namespace velmora
