#pragma once

// Deterministic synthetic catalogs for benchmarks: realistic names (up to 64
// characters), descriptions (up to 1024 characters, about 150 on average), up to
// five tags, star counts with a long tail, install commands and addresses of the
// catalog's own form.

#include <QByteArray>

#include <cstdint>

namespace velmora::bench {

struct GeneratedCatalog {
    QByteArray skills;     // skills.json
    QByteArray trending;   // trending.json (ids of the catalog)
    QByteArray xTrending;  // x-trending.json
};

GeneratedCatalog generateCatalog(int count, std::uint64_t seed = 20261214);

}  // namespace velmora::bench
