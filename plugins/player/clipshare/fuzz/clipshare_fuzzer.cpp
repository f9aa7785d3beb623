// Arbitrary text read as a save request (with the export description, the
// analytics information and the share list inside it) and as a share list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/player/clipshare/ClipShareTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const clipshare::ClipShareRequest request = clipshare::readClipShareRequest(text);
    const clipshare::ExportFacts facts = clipshare::readExportFacts(request.record.exportInfo);
    clipshare::durationText(facts.durationSeconds);
    clipshare::frameRateText(facts.frameRate, facts.frameScale);
    clipshare::megapixelText(facts.width, facts.height);
    clipshare::estimatedBytes(facts.durationSeconds, facts.videoBitRate);
    clipshare::readAnalyticsFacts(request.record.analyticsInfo);
    clipshare::readStorySources(request.record.analyticsInfo);
    clipshare::withSessionId(request.record.analyticsInfo, "session");
    clipshare::ShareRequest share;
    clipshare::readShareList(request.record.shareInfo, &share);
    clipshare::readShareList(text, &share);
    clipshare::readExportFacts(text);
    return 0;
}
