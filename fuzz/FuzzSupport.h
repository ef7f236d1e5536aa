#pragma once

// Shared by the fuzz targets: a private environment set up once (so that no
// user setting or file takes part), input conversions and invariant checks that
// abort with a message, which libFuzzer reports as a crash with the input.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace velmora::fuzz {

// HOME and the XDG folders in a fresh temporary folder; the settings take their
// defaults (code host github.com). Returns the folder.
inline const QString& privateEnvironment() {
    static const QString root = [] {
        static QTemporaryDir dir;  // kept for the process
        dir.setAutoRemove(true);
        const QByteArray path = QFile::encodeName(dir.path());
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, path + "/" + name);
        for (const char* name : {"VELMORA_CODE_HOST", "VELMORA_RAW_HOST", "VELMORA_CATALOG_SERVER"}) qunsetenv(name);
        return dir.path();
    }();
    return root;
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

[[noreturn]] inline void violated(const char* invariant, const QString& detail) {
    std::fprintf(stderr, "invariant violated: %s\n  %s\n", invariant, detail.toUtf8().constData());
    std::abort();
}

}  // namespace velmora::fuzz

#define VELMORA_FUZZ_CHECK(condition, detail) \
    do {                                      \
        if (!(condition)) ::velmora::fuzz::violated(#condition, (detail)); \
    } while (0)
