/*
 * Each diagnostic goes out as one UTF-8 line ending in a newline and is flushed at once, so it is
 * written before the call returns.
 */
#include "Diagnostics.h"

#include <cstdio>

namespace velmora::diagnostics {

namespace {
void writeLine(const QString& line, FILE* stream) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
}  // namespace

void print(const QString& line) { writeLine(line, stdout); }

void warn(const QString& line) { writeLine(line, stderr); }

bool verbose() {
    // Read once on first call; later changes to the variable are not seen.
    static const bool on = qEnvironmentVariable("VELMORA_DIAGNOSTICS") == QLatin1String("1");
    return on;
}

}  // namespace velmora::diagnostics
