// The catalog decoders: skills.json and x-trending.json (lists of skills) and
// trending.json. Either the whole file decodes or it fails with a description.

#include "CatalogDecoder.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    const QByteArray input = fuzz::bytes(data, size);
    const auto skills = catalog::decodeSkills(input);
    if (!skills) VELMORA_FUZZ_CHECK(!skills.error().isEmpty(), QStringLiteral("a failure without a description"));
    const auto entries = catalog::decodeTrendingEntries(input);
    if (!entries) VELMORA_FUZZ_CHECK(!entries.error().isEmpty(), QStringLiteral("a failure without a description"));
    return 0;
}
