/*
 * Answers questions about a sound file's format through Apple's ExtAudioFile calls. Open reads the
 * data format and the frame count once and keeps them beside the file handle; the getters then
 * work from those stored values without touching the file again. Each getter goes through Ask,
 * which checks the object, the open file and the output pointer before a small lambda picks its
 * value out of the format. A second Open needs a Close first.
 */
#include "kavro/importers/SXMediaPlayerFileHeaderParserAudible.h"

using namespace SXMediaPlayerError;
namespace at = kavro::audiotoolbox;
using Parser = SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport;
using Format = at::AudioStreamBasicDescription;

Parser::SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport() = default;

Parser::~SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport() {
    Close();
}

SXMediaPlayerError::Type Parser::Open(const std::string& fileName) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // An open file is not replaced: the caller gets ERROR_FILE_IO and the first file stays in use.
    if (file_)
        return ERROR_FILE_IO;
    at::ExtAudioFileRef file = nullptr;
    if (at::ExtAudioFileOpenURL(fileName.c_str(), &file) != at::kNoErr)
        return ERROR_OP_FAILED;
    uint32_t size = sizeof(format_);
    int64_t frames = 0;
    uint32_t framesSize = sizeof(frames);
    // The handle stays local until both properties are read, so a failure disposes of it here and
    // leaves file_ null. format_ may already be overwritten by then, but Ask refuses to read it
    // without a file.
    if (at::ExtAudioFileGetProperty(file, at::kExtAudioFileProperty_FileDataFormat, &size, &format_) != at::kNoErr ||
        at::ExtAudioFileGetProperty(file, at::kExtAudioFileProperty_FileLengthFrames, &framesSize, &frames) !=
            at::kNoErr) {
        at::ExtAudioFileDispose(file);
        return ERROR_OP_FAILED;
    }
    file_ = file;
    frames_ = frames > 0 ? static_cast<uint64_t>(frames) : 0;
    fileName_ = fileName;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Parser::Close() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Closing with no file open is still a success, so the destructor can call this at any time.
    if (file_)
        at::ExtAudioFileDispose(file_);
    file_ = nullptr;
    fileName_.clear();
    return ERROR_OKAY;
}

bool Parser::HasAudio() {
    return valid_ && file_ != nullptr;
}

template <typename Out, typename Query>
SXMediaPlayerError::Type Parser::Ask(Out* out, Query query) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!file_)
        return ERROR_INVALID_OP;
    if (!out)
        return ERROR_INVALID_ARG;
    return query(format_, out);
}

SXMediaPlayerError::Type Parser::GetAudioSampleSize(unsigned int, unsigned int* bytes) {
    // A 4-byte frame of 2 channels gives 2; a format with no channels gives 0 instead of a
    // division by zero.
    return Ask(bytes, [](const Format& f, unsigned int* out) {
        *out = f.mChannelsPerFrame ? f.mBytesPerFrame / f.mChannelsPerFrame : 0;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioBitsPerSample(unsigned int, uint16_t* bits) {
    return Ask(bits, [](const Format& f, uint16_t* out) {
        if (f.mBitsPerChannel > 65535)
            return ERROR_OP_FAILED;
        *out = static_cast<uint16_t>(f.mBitsPerChannel);
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioFrameSize(unsigned int, unsigned int* bytes) {
    return Ask(bytes, [](const Format& f, unsigned int* out) {
        *out = f.mBytesPerFrame;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioNumberOfChannels(unsigned int, unsigned int* channels) {
    return Ask(channels, [](const Format& f, unsigned int* out) {
        *out = f.mChannelsPerFrame;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioNumberOfTracks(unsigned int* tracks) {
    return Ask(tracks, [](const Format&, unsigned int* out) {
        *out = 1;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioSampleRate(unsigned int, unsigned int* rate) {
    // The rate is a double: 44100.5 becomes 44100, while zero, negative, NaN or values too large
    // for 32 bits become 0.
    return Ask(rate, [](const Format& f, unsigned int* out) {
        *out = f.mSampleRate > 0 && f.mSampleRate < 4294967296.0 ? static_cast<unsigned int>(f.mSampleRate) : 0;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioDataFormat(unsigned int, unsigned int* format) {
    return Ask(format, [](const Format& f, unsigned int* out) {
        *out = f.mFormatID;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioDuration(unsigned int, unsigned int* frames) {
    // Copied for the lambda because Ask hands a query only the format.
    const uint64_t length = frames_;
    return Ask(frames, [length](const Format&, unsigned int* out) {
        *out = static_cast<unsigned int>(length & 0xFFFFFFFFull);
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioEndian(unsigned int, AudioEndian* endian) {
    return Ask(endian, [](const Format&, AudioEndian* out) {
        *out = AUDIOENDIAN_LITTLE;
        return ERROR_OKAY;
    });
}
