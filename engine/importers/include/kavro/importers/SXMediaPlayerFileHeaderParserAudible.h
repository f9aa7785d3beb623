// Describes the audio of a file that the engine's own movie and AVI readers
// cannot: the file's first audio stream, as the platform's extended audio
// files see it (the same layer the default audio importer decodes with).
//
// SXMediaPlayerFileHeaderParserAudible is the abstract base over the
// readers' audio property interface;
// SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport is the parser
// the audible importer manager uses.
//
// Ownership: the parser owns its open file and closes it on Close or
// destruction. Threading: none; one thread at a time.
#pragma once

#include <string>

#include "kavro/compat/audiotoolbox/ExtAudioFile.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/playlist/SXMediaPlayerError.h"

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
    SXMediaPlayerError::Type GetAudioBitsPerSample(unsigned int track, uint16_t* bits) override;
    SXMediaPlayerError::Type GetAudioFrameSize(unsigned int track, unsigned int* bytes) override;
    SXMediaPlayerError::Type GetAudioNumberOfChannels(unsigned int track, unsigned int* channels) override;
    // Always 1.
    SXMediaPlayerError::Type GetAudioNumberOfTracks(unsigned int* tracks) override;
    // Whole hertz.
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int track, unsigned int* rate) override;
    // The file format's identifier ('lpcm' for PCM, 'aac ' for AAC, else the
    // container's four-character code, first character most significant).
    SXMediaPlayerError::Type GetAudioDataFormat(unsigned int track, unsigned int* format) override;
    // The stream's length in sample frames, low 32 bits.
    SXMediaPlayerError::Type GetAudioDuration(unsigned int track, unsigned int* frames) override;
    // Always 1.
    SXMediaPlayerError::Type GetAudioEndian(unsigned int track, AudioEndian* endian) override;

    std::string OpenedFile() override { return fileName_; }
    bool IsOpenedFile(const std::string& fileName) override { return !fileName_.empty() && fileName_ == fileName; }
    // Returns 0; 1 when not valid; 7 while a file is open; 5 when the file
    // cannot be opened or has no audio stream.
    SXMediaPlayerError::Type Open(const std::string& fileName) override;
    // Returns 0 (also when nothing is open); 1 when not valid.
    SXMediaPlayerError::Type Close() override;

private:
    // Runs the query on the file's format; 1 when not valid, 4 when no
    // file is open, 2 for a null output.
    template <typename Out, typename Query>
    SXMediaPlayerError::Type Ask(Out* out, Query query);

    kavro::audiotoolbox::ExtAudioFileRef file_ = nullptr;
    kavro::audiotoolbox::AudioStreamBasicDescription format_{};  // of the open file
    uint64_t frames_ = 0;                                        // '#frm' of the open file
    std::string fileName_;                                       // empty while closed
    bool valid_ = true;
};
