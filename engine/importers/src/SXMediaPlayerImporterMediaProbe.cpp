// The importers' answers to the model's questions about media files.
#include "kavro/entries/SXMediaPlayerMediaProbe.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"

namespace {

// Holds no state, so one instance can serve each caller. The overrides pass their arguments
// through unchanged and hand back the manager's own status or answer, which keeps the model's side
// dependent on the SXMediaPlayerMediaProbe interface alone.
class ImporterProbe final : public SXMediaPlayerMediaProbe {
public:
    Status FileType(const std::string& path, SXMediaPlayerEnums::FileType* type) override {
        return SXMediaPlayerImporterManager::GetFileType(path, type);
    }
    Status VideoFileInfo(const std::string& path, SXMediaPlayerFileInfoVideoEx* info) override {
        return SXMediaPlayerImporterManager::GetFileInfoEx(path, info);
    }
    bool VideoFourccSupported(unsigned int code) override { return SXMediaPlayerImporterManager::SupportsFourcc(code); }
    // Audio questions go to the audible manager; file type, video and thumbnail questions go to
    // SXMediaPlayerImporterManager.
    Status AudioFileInfo(const std::string& path, SXMediaPlayerFileInfoAudio* info) override {
        return SXMediaPlayerImporterAudibleManager::GetFileInfo(path, info);
    }
    bool AudioDataFormatSupported(unsigned int format) override {
        return SXMediaPlayerImporterAudibleManager::SupportsDataFormat(format);
    }
    Status Thumbnail(const std::string& path, unsigned int sourceFrame, unsigned int width, unsigned int height,
                     SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
                     SXMediaPlayerImporterUserData* userData, SXMediaPlayerImage* image) override {
        return SXMediaPlayerImporterManager::GetThumbnail(path, sourceFrame, width, height, colorSpace, bitDepth,
                                                          userData, image);
    }
};

}  // namespace

// Gives the model its way to reach the importers. The function-local static is built on the first
// call, even when threads race to it, so a repeated call installs the same object again.
void SXMediaPlayerImporterManager::InstallMediaProbe() {
    // Never destroyed: an entry may still ask while the process exits.
    static ImporterProbe* const probe = new ImporterProbe;
    SXMediaPlayerMediaProbe::Install(probe);
}
