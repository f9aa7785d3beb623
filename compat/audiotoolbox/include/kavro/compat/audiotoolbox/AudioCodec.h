// The platform's audio codec component interface, as far as the AVCHD
// frameworks call it: finding and opening a decoder component by type and
// subtype, initialising it with input and output descriptions, appending
// packets and producing output. One component is installed: the AC-3
// decoder ('adec' / 'ac-3'), libavcodec's AC-3 decoder behind these calls,
// which delivers interleaved 32-bit float stereo (downmixed with
// libswresample) whatever output description it is given. Its input format
// ('ifmt') reports the last frame's size as bytes per packet and, once audio
// is decoded, the stream's sample rate with the 2 delivered channels.
//
// KAVRO_AUDIO_COMPONENTS_DISABLED (read at each search) lists subtypes,
// comma-separated, that count as not installed.
//
// Ownership: an opened instance is closed with CloseComponent.
// Threading: one thread at a time per instance.
#pragma once

#include <cstdint>

namespace kavro::audiotoolbox {

using OSType = uint32_t;
using OSStatus = int32_t;

constexpr OSType FourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

constexpr OSType kAudioDecoderComponentType = FourCC("adec");
constexpr OSType kAudioFormatAC3 = FourCC("ac-3");
constexpr OSType kAudioFormatLinearPCM = FourCC("lpcm");
constexpr OSType kAudioCodecInputFormatProperty = FourCC("ifmt");

// Results.
constexpr OSStatus kNoErr = 0;
constexpr OSStatus kAudioCodecUnspecifiedError = FourCC("what");
constexpr OSStatus kAudioCodecUnknownPropertyError = FourCC("who?");
constexpr OSStatus kAudioCodecBadPropertySizeError = FourCC("!siz");
constexpr OSStatus kAudioCodecStateError = FourCC("!stt");
constexpr OSStatus kBadComponentInstance = -2147450879;

// Produce statuses.
constexpr uint32_t kProduceFailure = 1;
constexpr uint32_t kProduceSuccess = 2;         // everything decoded so far was delivered
constexpr uint32_t kProduceSuccessHasMore = 3;  // more output is waiting

struct AudioStreamBasicDescription {
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};

struct AudioStreamPacketDescription {
    int64_t mStartOffset;
    uint32_t mVariableFramesInPacket;
    uint32_t mDataByteSize;
};

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

struct ComponentRecord;
using Component = const ComponentRecord*;
struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;
using AudioCodec = ComponentInstance;

// Returns: the next installed component after `previous` (null: the first)
// matching type and subtype (0 matches any), or null.
Component FindNextComponent(Component previous, const ComponentDescription* description);
// Returns: kNoErr with a new instance, or an error.
OSStatus OpenComponent(Component component, ComponentInstance* instance);
OSStatus CloseComponent(ComponentInstance instance);

OSStatus AudioCodecInitialize(AudioCodec codec, const AudioStreamBasicDescription* input,
                              const AudioStreamBasicDescription* output, const void* magicCookie,
                              uint32_t magicCookieSize);
// Only kAudioCodecInputFormatProperty (40 bytes) is known.
OSStatus AudioCodecGetProperty(AudioCodec codec, uint32_t property, uint32_t* ioSize, void* out);
// Takes the bytes into the codec; *ioSize becomes the count taken.
OSStatus AudioCodecAppendInputData(AudioCodec codec, const void* data, uint32_t* ioSize, uint32_t* ioPackets,
                                   const AudioStreamPacketDescription* packets);
// Decodes the whole frames appended so far and writes up to *ioSize bytes of
// output (whole stereo float pairs); *ioSize becomes the bytes written.
OSStatus AudioCodecProduceOutputPackets(AudioCodec codec, void* out, uint32_t* ioSize, uint32_t* ioPackets,
                                        AudioStreamPacketDescription* packets, uint32_t* status);

}  // namespace kavro::audiotoolbox
