// Describes the audio of a file that the engine's own movie and AVI readers
// cannot: the file's first audio stream, as the platform's audio-file layer
// sees it. On Linux libavformat stands in for that layer.
//
// SXMediaPlayerFilePropertyAccesserAudible and SXMediaPlayerFileHeaderParserAudible
// are the abstract bases; SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport
// is the parser the audible importer manager uses.
//
// Ownership: the parser owns its open file and closes it on Close or
// destruction. Threading: none; one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerFilePropertyAccesserAudible {
public:
    virtual ~SXMediaPlayerFilePropertyAccesserAudible() = default;

    // The queries take a track index that single-stream parsers ignore.
    // Each returns 0; 1 when not valid; 4 when no file is open; 2 for a
    // null output.
    virtual bool HasAudio() = 0;
    virtual SXMediaPlayerError::Type GetAudioSampleSize(unsigned int track, unsigned int* bytes) = 0;
    virtual SXMediaPlayerError::Type GetAudioBitsPerSample(unsigned int track, unsigned int* bits) = 0;
    virtual SXMediaPlayerError::Type GetAudioFrameSize(unsigned int track, unsigned int* bytes) = 0;
    virtual SXMediaPlayerError::Type GetAudioNumberOfChannels(unsigned int track, unsigned int* channels) = 0;
    virtual SXMediaPlayerError::Type GetAudioNumberOfTracks(unsigned int* tracks) = 0;
    virtual SXMediaPlayerError::Type GetAudioSampleRate(unsigned int track, unsigned int* rate) = 0;
    virtual SXMediaPlayerError::Type GetAudioDataFormat(unsigned int track, unsigned int* format) = 0;
    virtual SXMediaPlayerError::Type GetAudioDuration(unsigned int track, unsigned int* frames) = 0;
    virtual SXMediaPlayerError::Type GetAudioEndian(unsigned int track, unsigned int* endian) = 0;
};

class SXMediaPlayerFileHeaderParserAudible : public SXMediaPlayerFilePropertyAccesserAudible {
public:
    virtual std::string OpenedFile() = 0;
    virtual bool IsOpenedFile(const std::string& fileName) = 0;
    virtual SXMediaPlayerError::Type Open(const std::string& fileName) = 0;
    virtual SXMediaPlayerError::Type Close() = 0;
};

class SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport : public SXMediaPlayerFileHeaderParserAudible {
public:
    SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport();
    ~SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport() override;
    SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport(
        const SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport&) = delete;
    SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport& operator=(
        const SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport&) = delete;

    bool HasAudio() override;
    SXMediaPlayerError::Type GetAudioSampleSize(unsigned int track, unsigned int* bytes) override;
    // 5 above 65535 bits.
    SXMediaPlayerError::Type GetAudioBitsPerSample(unsigned int track, unsigned int* bits) override;
    SXMediaPlayerError::Type GetAudioFrameSize(unsigned int track, unsigned int* bytes) override;
    SXMediaPlayerError::Type GetAudioNumberOfChannels(unsigned int track, unsigned int* channels) override;
    // Always 1.
    SXMediaPlayerError::Type GetAudioNumberOfTracks(unsigned int* tracks) override;
    // Whole hertz.
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int track, unsigned int* rate) override;
    // The stream's four-character code (first character most significant),
    // 0 when the container names none.
    SXMediaPlayerError::Type GetAudioDataFormat(unsigned int track, unsigned int* format) override;
    // The stream's length in sample frames, low 32 bits.
    SXMediaPlayerError::Type GetAudioDuration(unsigned int track, unsigned int* frames) override;
    // Always 1.
    SXMediaPlayerError::Type GetAudioEndian(unsigned int track, unsigned int* endian) override;

    std::string OpenedFile() override { return fileName_; }
    bool IsOpenedFile(const std::string& fileName) override { return !fileName_.empty() && fileName_ == fileName; }
    // Returns 0; 1 when not valid; 7 while a file is open; 5 when the file
    // cannot be opened or has no audio stream.
    SXMediaPlayerError::Type Open(const std::string& fileName) override;
    // Returns 0 (also when nothing is open); 1 when not valid.
    SXMediaPlayerError::Type Close() override;

private:
    struct Stream;
    template <typename Query>
    SXMediaPlayerError::Type Ask(unsigned int* out, Query query);

    std::unique_ptr<Stream> stream_;  // the open file's audio description
    std::string fileName_;            // empty while closed
    bool valid_ = true;
};
