// The platform's extended audio files, as far as the engine's audio
// importers call them: open a file, read its length in sample frames
// ('#frm') and its own format ('ffmt'), set the format the caller wants
// ('cfmt'), then read the audio converted to that format, frame by frame,
// and seek. libavformat demuxes, libavcodec decodes, libswresample converts
// sample format, channel count and rate (with its default settings, so a
// sequential read equals what the ffmpeg program makes of the same file).
//
// Client formats: interleaved signed 16-bit linear PCM ('lpcm'), any rate,
// any channel count from 1 to 16. A file's channels are delivered in
// libavcodec's order (5.1: FL FR FC LFE SL SR); another channel count is
// down- or up-mixed by libswresample.
//
// Positions: reads continue where the last one ended. ExtAudioFileSeek
// takes a frame of the file's rate; ExtAudioFileSeekClientFrame, this
// layer's own, a frame of the client rate, which stays exact when the two
// rates differ. Both decode from a little before the position so that the
// frames delivered equal those of a read from the start.
//
// Ownership: an opened file is closed with ExtAudioFileDispose.
// Threading: one thread at a time per file.
#pragma once

#include <cstdint>

#include "kavro/compat/audiotoolbox/AudioCodec.h"

namespace kavro::audiotoolbox {

struct OpaqueExtAudioFile;
using ExtAudioFileRef = OpaqueExtAudioFile*;
using ExtAudioFilePropertyID = uint32_t;

constexpr ExtAudioFilePropertyID kExtAudioFileProperty_FileDataFormat = FourCC("ffmt");    // ASBD, 40 bytes
constexpr ExtAudioFilePropertyID kExtAudioFileProperty_ClientDataFormat = FourCC("cfmt");  // ASBD, 40 bytes
constexpr ExtAudioFilePropertyID kExtAudioFileProperty_FileLengthFrames = FourCC("#frm");  // int64_t, 8 bytes

constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;
constexpr uint32_t kAudioFormatFlagIsPacked = 8;

// Results beyond kNoErr.
constexpr OSStatus kAudioFileUnspecifiedError = FourCC("wht?");
constexpr OSStatus kAudioFileInvalidFileError = FourCC("dta?");
constexpr OSStatus kAudioFileUnsupportedPropertyError = FourCC("pty?");
constexpr OSStatus kAudioFileBadPropertySizeError = FourCC("!siz");
constexpr OSStatus kExtAudioFileError_InvalidDataFormat = -66410;
constexpr OSStatus kExtAudioFileError_InvalidSeek = -66568;
constexpr OSStatus kExtAudioFileError_InvalidOperationOrder = -66567;
constexpr OSStatus kParamErr = -50;

struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};

// Opens the file at the path (the file-system path of the caller's URL).
// Returns kNoErr with *file set; kParamErr for null arguments;
// kAudioFileInvalidFileError when the file cannot be opened, has no audio
// stream or no decoder for it.
OSStatus ExtAudioFileOpenURL(const char* path, ExtAudioFileRef* file);
// Closes the file. Returns kNoErr; kParamErr for null.
OSStatus ExtAudioFileDispose(ExtAudioFileRef file);
// '#frm' (8 bytes), 'ffmt' and 'cfmt' (40 bytes each); *ioSize must be at
// least the property's size and becomes it. Returns kNoErr;
// kAudioFileBadPropertySizeError; kAudioFileUnsupportedPropertyError.
OSStatus ExtAudioFileGetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, uint32_t* ioSize, void* out);
// Only 'cfmt'. Returns kNoErr; kExtAudioFileError_InvalidDataFormat for a
// format this layer cannot deliver (see above) or inconsistent sizes.
OSStatus ExtAudioFileSetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, uint32_t size,
                                 const void* data);
// Reads up to *ioFrames client frames into the first buffer (no more than
// its byte size holds); *ioFrames becomes the frames delivered, 0 at the
// end of the file. Returns kNoErr; kExtAudioFileError_InvalidOperationOrder
// before a client format was set; kAudioFileUnspecifiedError when decoding
// fails.
OSStatus ExtAudioFileRead(ExtAudioFileRef file, uint32_t* ioFrames, AudioBufferList* data);
// Positions the next read at a frame of the file's rate (converted to the
// client rate, rounded to the nearest frame). Returns kNoErr;
// kExtAudioFileError_InvalidSeek for a negative frame; the order error
// before a client format was set.
OSStatus ExtAudioFileSeek(ExtAudioFileRef file, int64_t fileFrame);
OSStatus ExtAudioFileSeekClientFrame(ExtAudioFileRef file, int64_t clientFrame);

}  // namespace kavro::audiotoolbox
