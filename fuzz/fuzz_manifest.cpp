// The manifest and metadata.json decoders. A metadata file that decodes writes
// back to bytes that decode to the same records.

#include "DataRefreshService.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    const QByteArray input = fuzz::bytes(data, size);
    const auto manifest = DataRefreshService::decodeManifest(input);
    if (!manifest) VELMORA_FUZZ_CHECK(!manifest.error().isEmpty(), QStringLiteral("a failure without a description"));

    const DataRefreshService::Metadata metadata = DataRefreshService::decodeMetadata(input);
    const QByteArray written = DataRefreshService::encodeMetadata(metadata);
    VELMORA_FUZZ_CHECK(DataRefreshService::encodeMetadata(DataRefreshService::decodeMetadata(written)) == written,
                       QString::fromUtf8(written));
    return 0;
}
