#pragma once

// The narrow interface through which every part of the system reports a usage
// signal: a dotted lower-case name and a map of text parameters, followed by a
// request to send pending signals at once. The analytics client (the shell's)
// and the in-memory recorder of the tests implement UsageSink. With no sink
// installed, signals are dropped. Safe to call from any thread.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

namespace velmora {

using UsageParameters = QMap<QString, QString>;

class UsageSink {
public:
    virtual ~UsageSink() = default;
    virtual void send(const QString& name, const UsageParameters& parameters) = 0;
    virtual void flush() = 0;
};

namespace usage {

// Installs the sink that receives every signal (nullptr: drop signals).
void setSink(std::shared_ptr<UsageSink> sink);
std::shared_ptr<UsageSink> sink();

// Sends one signal, then requests an immediate send.
void sendNow(const QString& name, const UsageParameters& parameters = {});

}  // namespace usage

// A sink that keeps every signal in memory, in order; for tests.
class RecordingUsageSink : public UsageSink {
public:
    struct Signal {
        QString name;
        UsageParameters parameters;
        bool operator==(const Signal&) const = default;
    };
    // Entries of the log: a signal, or a flush request (name empty, flush true).
    struct Entry {
        QString name;
        UsageParameters parameters;
        bool flush = false;
    };

    void send(const QString& name, const UsageParameters& parameters) override;
    void flush() override;

    QList<Signal> signalsSent() const;
    QStringList names() const;
    QList<Entry> log() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<Entry> m_log;
};

}  // namespace velmora
