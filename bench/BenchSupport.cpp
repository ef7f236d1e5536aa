/*
 * Shared helpers for the benchmark programs: a synthetic catalog folder generated once per skill
 * count and reused across runs, resident memory read from /proc status files, the per-keystroke
 * query set, a nearest-rank summary of timing samples, an event-loop wait, and process setup for
 * isolated and offscreen runs. BenchHome points the home and XDG variables at its temporary
 * folder, reloads Settings and makes catalogFolder's output the built-in catalog, so it must exist
 * before the code under test reads settings or the catalog. prepareOffscreenWebEngine must run
 * before the application object is constructed.
 */
#include "BenchSupport.h"

#include "CatalogGenerator.h"
#include "DataFolder.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace velmora::bench {

QString catalogFolder(int count) {
    const QString dir = QStringLiteral(VELMORA_BENCH_DATA_DIR) + QStringLiteral("/catalog-%1-v2").arg(count);
    // skills.json is written last. A folder left half written by an interrupted run, or one where
    // skills.json could not be written, is generated again on the next call, and Truncate
    // overwrites the other two files.
    if (!QFileInfo::exists(dir + QStringLiteral("/skills.json"))) {
        QDir().mkpath(dir);
        const GeneratedCatalog catalog = generateCatalog(count);
        auto write = [&](const char* name, const QByteArray& bytes) {
            QFile file(dir + QLatin1Char('/') + QLatin1String(name));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
        };
        write("trending.json", catalog.trending);
        write("x-trending.json", catalog.xTrending);
        write("skills.json", catalog.skills);  // last: its presence marks a complete folder
    }
    return dir;
}

QByteArray readCatalogFile(int count, const char* fileName) {
    QFile file(catalogFolder(count) + QLatin1Char('/') + QLatin1String(fileName));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Returns the number after the first line that starts with key, or -1 when the file cannot be
// opened or no line matches. atol skips the spaces after the colon and stops at the unit, so
// "VmRSS:   12345 kB" gives 12345.
static long statusField(const char* key, const char* file = "/proc/self/status") {
    FILE* f = std::fopen(file, "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLength) == 0) {
            value = std::atol(line + keyLength);
            break;
        }
    }
    std::fclose(f);
    return value;
}

long currentRssKiB() { return statusField("VmRSS:"); }
long peakRssKiB() { return statusField("VmHWM:"); }
// A pid of zero or less gives 0 at once. A process with no status file makes statusField return
// -1, which max also turns into 0.
long rssKiBOf(long long pid) {
    if (pid <= 0) return 0;
    const std::string file = "/proc/" + std::to_string(pid) + "/status";
    return std::max(0L, statusField("VmRSS:", file.c_str()));
}

// Fourteen fixed queries followed by every prefix of three typed phrases (21, 17 and 14
// characters), 66 queries in all.
QStringList keystrokeQueries() {
    QStringList queries = {"pdf",         "react testing", "deploy docker kubernetes", "ui",   "go ci",
                           "claude code", "skills",        "data",                     "the",  "api",
                           "zzqxv",       "qqqq wwww",     "app store screenshots",    "security audit"};
    for (const QString& typed : {QStringLiteral("kubernetes deployment"), QStringLiteral("write react tests"),
                                QStringLiteral("pdf merge tool")}) {
        for (qsizetype i = 1; i <= typed.size(); ++i) queries.append(typed.left(i));
    }
    return queries;
}

// Takes samples by value because it sorts them. Each quantile is the element at q·(n−1) rounded to
// nearest: with 14 samples the median is index 7 (0.5·13+0.5) and p99 is index 13, the maximum.
// Empty input gives all zeros.
Distribution distribution(std::vector<double> samples) {
    Distribution d;
    if (samples.empty()) return d;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        const std::size_t i = std::min(samples.size() - 1, std::size_t(q * double(samples.size() - 1) + 0.5));
        return samples[i];
    };
    d.median = at(0.5);
    d.p99 = at(0.99);
    d.max = samples.back();
    return d;
}

// Each processEvents call may run up to 10 ms, so the wait can overshoot by about that much.
void processEventsFor(int milliseconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// m_dir exists before this body runs, so every variable points into it. They are set before
// Settings::reload and the built-in override, and catalogFolder may generate this count's catalog
// here on first use.
BenchHome::BenchHome(int count) {
    qputenv("HOME", (m_dir.path() + "/home").toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").toUtf8());
    qputenv("VELMORA_CATALOG_SERVER", "");
    qputenv("VELMORA_RAW_HOST", "http://127.0.0.1:9");
    Settings::reload();
    builtin::setOverrideDirectoryForTesting(catalogFolder(count));
}

// Each variable is set only when empty, so a platform or sandbox choice from the caller's
// environment is kept. Qt only honours AA_ShareOpenGLContexts when it is set before the
// application object exists.
void prepareOffscreenWebEngine() {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace velmora::bench
