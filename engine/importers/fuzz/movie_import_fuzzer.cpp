// Reads arbitrary bytes as a clip the way the media library takes one in:
// the file information, the sound tracks' description, the orientation,
// the movie or AVI reader's questions and first samples, and the first
// thumbnail. Bytes that begin as a RIFF file are named .avi, any others
// .mov. Nothing may crash, hang, read out of bounds or allocate by a size
// the file merely claims.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/entries/SXMediaPlayerFileInfoAudio.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerFileUtilities.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"

namespace E = SXMediaPlayerEnums;

namespace {

// The reader's questions, as the importers ask them before they play a
// clip, and a few of its samples and sound frames.
void AskReader(SXMediaPlayerFileReader& reader) {
    unsigned int a = 0, b = 0;
    reader.HasVideo();
    reader.HasAudio();
    reader.HasKavroMetadata();
    reader.IsSupportedKavroSourceFile();
    reader.GetVideoCodecType(&a);
    reader.GetVideoFrameDimensions(&a, &b);
    reader.GetVideoFrameRateAndScale(&a, &b);
    reader.GetVideoPixelAspectRatio(&a, &b);
    reader.GetSpotmarkTagCount(&a);
    std::set<unsigned int> sync;
    reader.GetVideoSyncFrameIndices(&sync);
    unsigned int frames = 0;
    reader.GetVideoNumberOfFrames(&frames);
    SXMediaPlayerSampleBuffer sample;
    for (unsigned int i = 0; i < frames && i < 8; ++i)
        reader.ReadVideoSampleAtSampleIndex(i, sample);
    unsigned int tracks = 0;
    reader.GetAudioNumberOfTracks(&tracks);
    for (unsigned int t = 0; t < tracks && t < 2; ++t) {
        SXMediaPlayerAudioChunk chunk;
        reader.ReadAudioFramesAtFrameIndex(t, 0, 1024, chunk);
        reader.ReadAudioFramesAtFrameIndex(t, 48000, 256, chunk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool riff = size >= 4 && data[0] == 'R' && data[1] == 'I' && data[2] == 'F' && data[3] == 'F';
    const std::string path =
        "/tmp/kavro_movie_import_fuzz_" + std::to_string(getpid()) + (riff ? ".avi" : ".mov");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    SXMediaPlayerFileInfoVideoEx video;
    const bool hasVideo = SXMediaPlayerImporterManager::GetFileInfoEx(path, &video) == SXMediaPlayerError::ERROR_OKAY;
    SXMediaPlayerFileInfoAudio audio;
    SXMediaPlayerImporterAudibleManager::GetFileInfo(path, &audio);
    E::Orientation orientation = E::ORIENTATION_NORMAL;
    SXMediaPlayerFileUtilities::MediaFiles::GetOrientation(path, &orientation);
    if (std::unique_ptr<SXMediaPlayerFileReader> reader = SXMediaPlayerImporterManager::MakeVideoFileReader(path);
        reader && reader->Open(path) == SXMediaPlayerError::ERROR_OKAY) {
        AskReader(*reader);
        reader->Close();
    }
    // The library's tile shows the clip's first frame.
    if (hasVideo && SXMediaPlayerImporterManager::SupportsFourccForThumbnailImport(video.codecFourCC)) {
        SXMediaPlayerImage thumbnail;
        SXMediaPlayerImporterManager::GetThumbnail(path, 0, 64, 36, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr,
                                                   &thumbnail);
    }
    std::remove(path.c_str());
    return 0;
}
