// Parses arbitrary bytes as an avcC record and makes a session from what it
// held. Nothing may read past the record, crash or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the record is caught.
    std::vector<uint8_t> record(data, data + size);
    SXVideoToolboxMediaAssetReader reader;
    reader.setValuesLite(64, 48, 10, 1001, 30000);
    reader.parseAvcCBufferValues(record.data(), record.size());
    if (reader.getNumberOfSPS() > 0 && reader.getNumberOfPPS() > 0)
        reader.createDecompressionSession();
    return 0;
}
