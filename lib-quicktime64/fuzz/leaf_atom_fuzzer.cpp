// Reads arbitrary bytes as one of the leaf atoms (the first byte picks the
// kind), then dumps it, writes it back and runs the table queries. A write
// that succeeds must fill exactly the bytes Size() promised.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kavro/quicktime/EditAtoms.h"
#include "kavro/quicktime/HeaderAtoms.h"
#include "kavro/quicktime/SampleTableChildAtoms.h"
#include "kavro/quicktime/UserDataAtoms.h"

using namespace SorvexQuickTime64Atom;

namespace {

// The first input byte selects an atom type and the remaining bytes are what that atom parses.
// Exercise then dumps the parsed atom, asks for its size and writes it into a buffer of that size,
// trapping when a successful write ends anywhere else. Table queries follow on the same object;
// Exercise reports nothing back, so they also run on an atom whose Read failed.
// SampleDependenciesAtom takes its own path and gets no queries.
template <class Atom>
void Exercise(Atom& atom, FileBuffer& in) {
    if (atom.Read(in) != 0)
        return;
    std::string text;
    atom.Cat(&text, 1);
    const uint64_t size = atom.Size();
    // The limit is 67,108,864 bytes. An atom that reports more has already been dumped but is not
    // written, so a huge size never turns into an allocation.
    if (size > (1u << 26))
        return;
    FileBuffer out;
    if (out.Alloc(size, 0, 1) != 0)
        return;
    if (atom.Write(out) == 0 && static_cast<uint64_t>(out.position) != size)
        __builtin_trap();
}

// The caller owns the returned object. Remainders 0 to 18 give an atom, for example 45 % 20 = 5
// gives CompositionOffsetsAtom; 19 gives null, so the caller has to deal with it first.
QuickTimeAtom* Make(uint8_t kind) {
    switch (kind % 20) {
        case 0:
            return new SampleSizeAtom;
        case 1:
            return new TimeToSampleAtom;
        case 2:
            return new SyncSampleAtom;
        case 3:
            return new SampleToChunkAtom;
        case 4:
            return new ChunkOffsetAtom;
        case 5:
            return new CompositionOffsetsAtom;
        case 6:
            return new MovieHeaderAtom;
        case 7:
            return new TrackHeaderAtom;
        case 8:
            return new MediaHeaderAtom;
        case 9:
            return new HandlerReferenceAtom;
        case 10:
            return new VideoMediaInformationHeaderAtom;
        case 11:
            return new SoundMediaInformationHeaderAtom;
        case 12:
            return new BaseMediaInformationHeaderAtom;
        case 13:
            return new TimeCodeMediaInformationAtom;
        case 14:
            return new DataInformationAtom;
        case 15:
            return new DataReferenceAtom;
        case 16:
            return new UserDataAtom;
        case 17:
            return new EditAtom;
        case 18:
            return new TrackReferenceAtom;
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t kind = bytes[0];
    FileBuffer in;
    if (in.Alloc(size - 1, 0, 1) != 0)
        return 0;
    if (size > 1)
        memcpy(in.Begin(), bytes + 1, size - 1);

    // This test must come before Make, which returns null for remainder 19 (a first byte of 19,
    // 39, 59 and so on), because the result of Make is dereferenced without a check.
    if (kind % 20 == 19) {
        SampleDependenciesAtom sdtp;
        Exercise(sdtp, in);
        return 0;
    }
    std::unique_ptr<QuickTimeAtom> atom(Make(kind));
    Exercise(*atom, in);

    // The queries over whatever was read.
    uint32_t a = 0, b = 0, c = 0;
    int64_t t = 0;
    if (auto* stts = dynamic_cast<TimeToSampleAtom*>(atom.get())) {
        for (int64_t time : {0, 1, 1000, 0x7FFFFFFF})
            stts->MapSampleTimeToSampleIndex(time, &a);
        for (uint32_t index : {0u, 1u, 5u, 0xFFFFFFFFu})
            stts->MapSampleIndexToSampleTime(index, &t);
        stts->GetMinimumAndMaximumSampleDuration(&a, &b);
    } else if (auto* stsc = dynamic_cast<SampleToChunkAtom*>(atom.get())) {
        // The last index is 2^40 - 1, which does not fit in 32 bits, so the lookup also meets a
        // sample number wider than its 32-bit outputs.
        for (uint64_t index : {0ull, 1ull, 1000ull, 0xFFFFFFFFFFull})
            stsc->MapSampleToChunk(index, &a, &b, &c);
        for (uint32_t chunk : {0u, 1u, 7u, 0xFFFFFFFFu}) {
            stsc->GetSamplesPerChunk(chunk, &a);
            stsc->GetNumberOfSamples(chunk, &a);
        }
    } else if (auto* tref = dynamic_cast<TrackReferenceAtom*>(atom.get())) {
        for (uint32_t index : {0u, 1u, 3u})
            tref->GetReferenceInfo(index, &a, &b);
    } else if (auto* udta = dynamic_cast<UserDataAtom*>(atom.get())) {
        std::set<uint32_t> tags;
        // The tag atom is held by pointer and can be null, so it is tested before use.
        if (udta->spotmarkTagAtom)
            udta->spotmarkTagAtom->GetTags(&tags);
        uint64_t length = 0;
        udta->GetUnparsedAtom(FourCC("meta"), nullptr, 0, &length);
    }
    return 0;
}
