#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace velmora::bench {

// Folder holding skills.json, trending.json and x-trending.json of the synthetic
// catalog with `count` skills; generated on first use.
QString catalogFolder(int count);
QByteArray readCatalogFile(int count, const char* fileName);

// Resident set size now and at its peak, in kibibytes (from /proc/self/status).
long currentRssKiB();
long peakRssKiB();
// Resident set size of another process (a web engine renderer), 0 when unknown.
long rssKiBOf(long long pid);

// The fixed query set of the per-keystroke benchmarks: one word, two and three
// words, two-letter words, stop words only, words that match thousands and words
// that match nothing, then the prefixes of queries typed one key at a time.
QStringList keystrokeQueries();

// A temporary HOME and XDG folders, no catalog server, README requests to a
// closed port on this machine, and the synthetic catalog of `count` skills as
// the built-in one, for as long as the object lives.
class BenchHome {
public:
    explicit BenchHome(int count);
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Runs the event loop for about this long.
void processEventsFor(int milliseconds);

// Called before the application object of a benchmark that shows widgets and
// web pages: offscreen unless a platform is named, the web engine without its
// sandbox when run as root, and shared GL contexts.
void prepareOffscreenWebEngine();

struct Distribution {
    double median = 0;
    double p99 = 0;
    double max = 0;
};
// Median, 99th percentile and maximum of samples (any unit).
Distribution distribution(std::vector<double> samples);

}  // namespace velmora::bench
