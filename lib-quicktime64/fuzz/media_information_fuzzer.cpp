// Reads arbitrary bytes as a media information atom, a sample table or a
// sample description list (the first byte picks which, and the track kind),
// then dumps it, copies it, writes it back and asks every sample query. A
// write that succeeds stays inside the bytes Size() promised and fills
// exactly the bytes Size() reports afterwards (an atom read with a 64-bit
// header that no longer needs one is written with a 32-bit header).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/MediaInformationAtoms.h"

using namespace SorvexQuickTime64Atom;

namespace {

// One byte picks both the parser and the track kind: its value modulo 15 falls into three groups
// of five, and the place within the group indexes this array. The other bytes are parsed, and a
// failed Read ends the run before any query. What parsed goes through AskMinf, AskTable or the
// description getters, and then through WriteBack. Sample tables and descriptions are written from
// a copy, which puts their copy constructors under the same size check.
const uint32_t kKinds[5] = {FourCC("vide"), FourCC("soun"), FourCC("tmcd"), FourCC("text"), FourCC("meta")};

// Size() is asked twice on purpose. The first answer sizes the buffer; the second is taken after
// Write, which may have settled on a 32-bit header of 8 bytes where the first answer counted a
// 64-bit one of 16.
template <class Atom>
void WriteBack(Atom& atom) {
    std::string text;
    atom.Cat(&text, 1);
    const uint64_t size = atom.Size();
    if (size > (1u << 26))
        return;
    FileBuffer out;
    if (out.Alloc(size == 0 ? 1 : size, 0, 1) != 0)
        return;
    // An empty atom still gets a one-byte allocation, so the usable length is set back to the real
    // size here; otherwise Write would see one byte of room that Size() never promised.
    out.length = out.remaining = int64_t(size);
    if (atom.Write(out) == 0 && static_cast<uint64_t>(out.position) != atom.Size())
        __builtin_trap();
}

// Every query runs whatever kind the table was built with, so audio lookups also meet video tables
// and the reverse. Results are ignored and the output variables are reused.
void AskTable(SampleTableAtom& t) {
    uint64_t a = 0, b = 0;
    uint32_t c = 0, d = 0, e = 0;
    uint8_t key = 0, fps = 0;
    char reel[8];
    std::vector<unsigned long> sizes;
    for (uint64_t i : {0ull, 1ull, 2ull, 7ull, 100ull, 0xFFFFFFFFull}) {
        t.GetVideoSampleRetrievalInformationFromSampleIndex(i, &a, &c, &b, &d);
        t.GetVideoSampleRetrievalInformationFromSampleIndex(i, &a, &d);
        // The index is widened before the multiplication: 0xFFFFFFFF * 100 is 429,496,729,500, a
        // time that needs more than 32 bits.
        t.GetVideoSampleRetrievalInformationFromSampleTime(int64_t(i) * 100, &a, &c, &b, &d);
        t.GetAudioFrameRetrievalInformationFromFrameIndex(i, &a, &c, &b, &d);
        t.GetAudioFrameRetrievalInformationFromChunkIndex(0, i, &a, &c, &e, &sizes);
        t.GetAudioSampleRetrievalInformationFromSampleIndex(0, i, &a, &d);
        t.IsKeyFrame(uint32_t(i), &key);
        t.GetVideoSampleSize(uint32_t(i), &c);
    }
    t.GetTimeCodeRetrievalInformation(&a, &c, &b, &d);
    t.GetTimeCodeCalculationInformation(&c, &d, &fps, reel, sizeof reel);
    t.GetSampleDuration(&c);
}

void AskMinf(MediaInformationAtom& m) {
    uint64_t a = 0, b = 0;
    uint32_t c = 0, d = 0;
    uint16_t x = 0, y = 0, z = 0;
    int64_t time = 0;
    std::set<uint32_t> numbers;
    std::vector<MediaInformationAtom::CompositionOffsetsTableEntry> offsets;
    std::vector<uint8_t> deps;
    std::vector<MediaInformationAtom::TimeToSampleTableEntry> runs;
    m.GetContentsOfSyncSampleTable(&numbers);
    m.GetContentsOfCompositionOffsetTable(&offsets);
    m.GetContentsOfSampleDependenciesTable(&deps);
    m.GetContentsOfTimeToSampleTable(&runs);
    for (uint32_t i : {0u, 1u, 9u}) {
        m.GetTextSampleRetrievalInformationFromSampleIndex(i, &a, &c, &b, &d);
        m.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(i, &a, &d);
        m.SampleIndex(int64_t(i) * 1000, &c);
        m.SampleTime(i, &time);
    }
    m.GetMinimumAndMaximumDuration(&c, &d);
    m.GetColorMatrix(&x, &y, &z);
    m.GetPixelAspectRatio(&c, &d);
    m.GetAudioSampleRate(&c);
    m.GetAudioBytesPerSample(&c);
    m.GetAudioEndian(&x);
    m.HasSampleTableAtom();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1)
        return 0;
    // For example, a first byte of 127 gives 127 % 15 = 7: the group from 5 to 9 means a sample
    // table, and 7 % 5 = 2 makes its kind "tmcd".
    const uint8_t pick = bytes[0] % 15;
    const uint32_t kind = kKinds[pick % 5];
    FileBuffer in;
    if (in.Alloc(size - 1 == 0 ? 1 : size - 1, 0, 1) != 0)
        return 0;
    // With only the selector byte present the allocation is one byte but the length is 0, so Read
    // sees an empty input.
    in.length = in.remaining = int64_t(size - 1);
    if (size > 1)
        memcpy(in.Begin(), bytes + 1, size - 1);

    if (pick < 5) {
        std::unique_ptr<MediaInformationAtom> minf;
        uint32_t r;
        if (kind == FourCC("vide")) {
            minf = std::make_unique<VideoMediaInformationAtom>();
            r = minf->Read(in);
        } else if (kind == FourCC("soun")) {
            minf = std::make_unique<SoundMediaInformationAtom>();
            r = minf->Read(in);
        } else {
            // The "tmcd", "text" and "meta" kinds share this class, so its Read has to be told the
            // kind; the video and sound classes are read without it.
            minf = std::make_unique<BaseMediaInformationAtom>();
            r = minf->Read(in, kind);
        }
        if (r != 0)
            return 0;
        AskMinf(*minf);
        WriteBack(*minf);
    } else if (pick < 10) {
        SampleTableAtom stbl(kind);
        if (stbl.Read(in) != 0)
            return 0;
        AskTable(stbl);
        SampleTableAtom copy(stbl);
        WriteBack(copy);
    } else {
        SampleDescriptionAtom stsd(kind);
        if (stsd.Read(in) != 0)
            return 0;
        uint32_t c = 0;
        uint16_t x = 0;
        uint64_t length = 0;
        // GetVideoCodecName receives no capacity, so what it writes has to fit in these 32 bytes.
        char name[32];
        stsd.GetFrameDimensions(&c, &c);
        stsd.GetVideoCodecName(name);
        stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), nullptr, 0, &length);
        stsd.GetNumAudioChannels(&c);
        stsd.GetAudioSampleRate(&c);
        stsd.GetAudioBitsPerSample(&x);
        stsd.GetSoundSampleDescriptionExtension(FourCC("esds"), nullptr, 0, &length);
        stsd.GetTimeCodeReelName();
        SampleDescriptionAtom copy(stsd);
        WriteBack(copy);
    }
    return 0;
}
