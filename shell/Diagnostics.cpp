#include "Diagnostics.h"

#include <cstdio>

namespace velmora::diagnostics {

void print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

bool verbose() {
    static const bool on = qEnvironmentVariable("VELMORA_DIAGNOSTICS") == QLatin1String("1");
    return on;
}

}  // namespace velmora::diagnostics
