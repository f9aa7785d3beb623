// Per-clip data handed to an importer with each import request (the
// intermediate codec's look, for one): polymorphic, owned by whoever holds
// it (an import request, then the sample buffer the request was read into)
// and deleted through the virtual destructor. Not synchronized.
#pragma once

#include <cstdint>

class SXMediaPlayerImporterUserData {
public:
    SXMediaPlayerImporterUserData() = default;
    SXMediaPlayerImporterUserData(const SXMediaPlayerImporterUserData&) = delete;
    SXMediaPlayerImporterUserData& operator=(const SXMediaPlayerImporterUserData&) = delete;
    virtual ~SXMediaPlayerImporterUserData() = default;

    // Returns the codec's four-character code as a big-endian number.
    virtual uint32_t GetSubtype() const = 0;
};
