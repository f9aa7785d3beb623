#include "kavro/quicktime/HeaderAtoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "AtomBytes.h"

using namespace SorvexQuickTime64Atom;
using namespace atombytes;

namespace {

Bytes Matrix(Bytes b) {
    return b.u32(0x00010000).u32(0).u32(0).u32(0).u32(0x00010000).u32(0).u32(0).u32(0).u32(0x40000000);
}

Bytes MovieHeader(uint8_t version = 0) {
    Bytes p;
    p.u32(100).u32(200).u32(600).u32(6000).u32(0x00018000).u16(0x00FF).text("0123456789");
    p = Matrix(p);
    p.u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7);
    return FullAtom("mvhd", version, 0, p);
}

Bytes TrackHeader() {
    Bytes p;
    p.u32(100).u32(200).u32(3).text("RSV1").u32(6000).text("RESERVD2").u16(1).u16(2).u16(0x0100).text("R3");
    p = Matrix(p);
    p.u32(1920u << 16).u32(1080u << 16);
    return FullAtom("tkhd", 0, 0x00000F, p);
}

Bytes Handler(const std::string& subtype, const Bytes& name) {
    Bytes p;
    p.text("mhlr").text(subtype).text("appl").u32(0).u32(0).add(name);
    return FullAtom("hdlr", 0, 0, p);
}

Bytes TimeCodeInfo(const Bytes& name, uint16_t reserved = 0) {
    Bytes p;
    p.u16(21).u16(0).u16(10).u16(reserved).u16(0).u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).add(name);
    return FullAtom("tcmi", 0, 1, p);
}

Bytes BaseMediaInfo() {
    return FullAtom("gmin", 0, 0, Bytes().u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000).u16(0).u16(0));
}

Bytes DataReferences(uint32_t count, const Bytes& entries) {
    return FullAtom("dref", 0, 0, Bytes().u32(count).add(entries));
}

template <class T>
QuickTimeAtom* Make() {
    return new T;
}

TEST(HeaderAtoms, EveryKindRoundTripsByteForByte) {
    struct Case {
        const char* what;
        std::function<QuickTimeAtom*()> make;
        Bytes bytes;
    };
    const Bytes courier = Bytes().u8(7).text("Courier");
    const std::vector<Case> cases = {
        {"movie header", Make<MovieHeaderAtom>, MovieHeader()},
        {"track header with reserved bytes", Make<TrackHeaderAtom>, TrackHeader()},
        {"media header", Make<MediaHeaderAtom>,
         FullAtom("mdhd", 0, 0, Bytes().u32(1).u32(2).u32(48000).u32(96000).u16(0x55C4).u16(0))},
        // Named handlers: see the handler test.
        {"handler without name", Make<HandlerReferenceAtom>, Handler("meta", Bytes().u8(0))},
        {"video header", Make<VideoMediaInformationHeaderAtom>,
         FullAtom("vmhd", 0, 1, Bytes().u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000))},
        {"sound header", Make<SoundMediaInformationHeaderAtom>, FullAtom("smhd", 0, 0, Bytes().u16(0xFF00).u16(0))},
        {"time-code info", Make<TimeCodeMediaInformationAtom>, TimeCodeInfo(courier, 0x0102)},
        {"time-code info without name", Make<TimeCodeMediaInformationAtom>, TimeCodeInfo(Bytes())},
        {"time-code handler", Make<TimeCodeMediaHandlerAtom>, Atom("tmcd", TimeCodeInfo(courier))},
        {"base header with time code", Make<BaseMediaInformationHeaderAtom>,
         Atom("gmhd", BaseMediaInfo().add(Atom("tmcd", TimeCodeInfo(courier))))},
        {"base header without time code", Make<BaseMediaInformationHeaderAtom>, Atom("gmhd", BaseMediaInfo())},
        {"data information", Make<DataInformationAtom>,
         Atom("dinf",
              DataReferences(2, FullAtom("url ", 0, 1, Bytes()).add(FullAtom("alis", 0, 0, Bytes().text("path")))))},
        {"empty data references", Make<DataReferenceAtom>, DataReferences(0, Bytes())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QuickTimeAtom> atom(c.make());
        ExpectRoundTrip(*atom, c.bytes);
        // Copies are deep and write the same bytes.
        std::unique_ptr<QuickTimeAtom> copy(c.make());
        FileBuffer again;
        Load(again, c.bytes);
        ASSERT_EQ(copy->Read(again), 0u);
        EXPECT_EQ(CatText(*copy), CatText(*atom));
    }
}

TEST(HeaderAtoms, FreshHeadersCarryTheirDefaults) {
    QuickTimeAtomStandardToModificationTime::SetUnixClock([]() -> int64_t { return 0; });
    TrackHeaderAtom tkhd(2);
    MovieHeaderAtom mvhd;
    MediaHeaderAtom mdhd;
    QuickTimeAtomStandardToModificationTime::SetUnixClock(nullptr);
    EXPECT_EQ(tkhd.creationTime, 2082844800u);
    EXPECT_EQ(mvhd.modificationTime, 2082844800u);
    EXPECT_EQ(mdhd.creationTime, 2082844800u);

    Bytes p;
    p.u32(2082844800).u32(2082844800).u32(2).u32(0).u32(0).u32(0).u32(0).u16(0).u16(0).u16(0x0100).u16(0);
    p = Matrix(p).u32(0).u32(0);
    EXPECT_EQ(Written(tkhd), FullAtom("tkhd", 0, 0x00000F, p));

    Bytes m;
    m.u32(2082844800).u32(2082844800).u32(0).u32(0).u32(0x00010000).u16(0x0100).add(Bytes(10, 0));
    m = Matrix(m).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(1);
    EXPECT_EQ(Written(mvhd), FullAtom("mvhd", 0, 0, m));
    EXPECT_EQ(mdhd.Size(), 32u);

    VideoMediaInformationHeaderAtom vmhd;
    EXPECT_EQ(Written(vmhd), FullAtom("vmhd", 0, 1, Bytes().u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000)));
    SoundMediaInformationHeaderAtom smhd;
    EXPECT_EQ(smhd.Size(), 16u);
    BaseMediaInfoAtom gmin;
    EXPECT_EQ(Written(gmin), BaseMediaInfo());
    HandlerReferenceAtom hdlr;
    EXPECT_EQ(Written(hdlr), Handler("vide", Bytes().u8(0)));
}

TEST(HeaderAtoms, MovieHeaderVersionOneKeepsTheShortLayout) {
    // Version 1's fields come out shifted, but the atom is still skipped whole.
    Bytes bytes = MovieHeader(1);
    bytes.add(Bytes(8, 0xAA));
    bytes = WithSize(bytes, static_cast<uint32_t>(bytes.size()));
    bytes.add(Atom("free", Bytes()));
    MovieHeaderAtom mvhd;
    FileBuffer in;
    Load(in, bytes);
    ASSERT_EQ(mvhd.Read(in), 0u);
    EXPECT_EQ(mvhd.version, 1);
    EXPECT_EQ(mvhd.timeScale, 600u);
    EXPECT_EQ(in.position, static_cast<int64_t>(bytes.size() - 8));
    EXPECT_EQ(QuickTimeAtom::GetFourccOfCurrentAtom(in), FourCC("free"));
}

TEST(HeaderAtoms, HandlerNamesAreHeldAsReadAndWrittenAsTheFileCallsFor) {
    // No name: 33 bytes with a single 0 byte, written back the same.
    HandlerReferenceAtom empty;
    ExpectRoundTrip(empty, Handler("soun", Bytes().u8(0)));
    EXPECT_EQ(empty.ComponentName(), nullptr);

    // A counted name is held with its length byte and written back as it
    // came: one length byte, the characters.
    HandlerReferenceAtom counted;
    const Bytes qt = Handler("meta", Bytes().u8(9).text("Kavro MET"));
    ASSERT_EQ(qt.size(), 42u);
    ExpectRoundTrip(counted, qt);
    EXPECT_EQ(std::string(counted.ComponentName()), "\tKavro MET");
    EXPECT_EQ(HandlerReferenceAtom::NameText(counted.ComponentName()), "Kavro MET");
    EXPECT_EQ(counted.componentSubtype, FourCC("meta"));
    EXPECT_EQ(counted.Size(), 42u);

    // An MP4-style zero-terminated name is held as text; written the MP4
    // way it comes back byte for byte, written counted it takes the same
    // room.
    HandlerReferenceAtom mp4;
    mp4.nameStyle = HandlerNameStyle::kZeroTerminated;
    const Bytes iso = Handler("vide", Bytes().text("VideoHandler").u8(0));
    ExpectRoundTrip(mp4, iso);
    EXPECT_STREQ(mp4.ComponentName(), "VideoHandler");
    EXPECT_EQ(HandlerReferenceAtom::NameText(mp4.ComponentName()), "VideoHandler");
    mp4.nameStyle = HandlerNameStyle::kCounted;
    EXPECT_EQ(Written(mp4), Handler("vide", Bytes().u8(12).text("VideoHandler")));
    // And a counted name written the MP4 way loses its length byte.
    counted.nameStyle = HandlerNameStyle::kZeroTerminated;
    EXPECT_EQ(Written(counted), Handler("meta", Bytes().text("Kavro MET").u8(0)));

    // Long names are cut at 255 characters.
    HandlerReferenceAtom longName;
    longName.SetComponentName(std::string(300, 'x').c_str());
    EXPECT_EQ(longName.Size(), 32u + 1 + 255);
    const Bytes written = Written(longName);
    EXPECT_EQ(written.size(), 32u + 1 + 255);
    EXPECT_EQ(written[32], 255);
    HandlerReferenceAtom copy(longName);
    longName.SetComponentName(nullptr);
    EXPECT_EQ(strlen(copy.ComponentName()), 300u);
    EXPECT_EQ(longName.Size(), 33u);
}

TEST(HeaderAtoms, MalformedAtomsEndWithTheirCodes) {
    Bytes shortHeader = MovieHeader();
    shortHeader.resize(50);
    const Bytes url = FullAtom("url ", 0, 1, Bytes());
    const std::vector<MalformedCase> cases = {
        {"movie header cut short", Make<MovieHeaderAtom>, WithSize(shortHeader, 50), 4},
        {"movie header beyond the buffer", Make<MovieHeaderAtom>, WithSize(MovieHeader(), 200), 4},
        {"track header below its fields", Make<TrackHeaderAtom>, WithSize(TrackHeader(), 40), 4},
        {"media header of another type", Make<MediaHeaderAtom>, MovieHeader(), 4},
        {"media header of size 0", Make<MediaHeaderAtom>, WithSize(FullAtom("mdhd", 0, 0, Bytes(20, 0).u32(0)), 0), 4},
        {"handler below its fixed fields", Make<HandlerReferenceAtom>, WithSize(Handler("vide", Bytes()), 28), 4},
        {"handler name beyond the buffer", Make<HandlerReferenceAtom>,
         WithSize(Handler("vide", Bytes().u8(3).text("abc")), 80), 4},
        {"video header cut short", Make<VideoMediaInformationHeaderAtom>, FullAtom("vmhd", 0, 1, Bytes().u16(1)), 4},
        {"time-code info cut short", Make<TimeCodeMediaInformationAtom>, FullAtom("tcmi", 0, 1, Bytes().u16(1)), 4},
        {"base header without gmin first", Make<BaseMediaInformationHeaderAtom>,
         Atom("gmhd", Atom("tmcd", TimeCodeInfo(Bytes())).add(BaseMediaInfo())), 4},
        {"base header with a broken handler", Make<BaseMediaInformationHeaderAtom>,
         Atom("gmhd", BaseMediaInfo().add(Atom("tmcd", Bytes(4, 0)))), 4},
        {"time-code handler poking out of its parent", Make<BaseMediaInformationHeaderAtom>,
         WithSize(Atom("gmhd", BaseMediaInfo().add(Atom("tmcd", TimeCodeInfo(Bytes())))), 8 + 24 + 12), 4},
        {"data references count 2 with one entry", Make<DataReferenceAtom>, DataReferences(2, url), 4},
        {"data references count beyond the atom", Make<DataReferenceAtom>, DataReferences(0xFFFFFFFF, url), 4},
        {"data reference of unknown type", Make<DataReferenceAtom::DataReference>, FullAtom("abcd", 0, 1, Bytes()), 6},
        {"data reference below version and flags", Make<DataReferenceAtom::DataReference>,
         Bytes().u32(10).text("url ").u8(0).u8(0).u8(0).u8(1), 4},
        {"data reference with an unknown entry", Make<DataReferenceAtom>,
         DataReferences(1, FullAtom("abcd", 0, 1, Bytes())), 4},
        {"data information without list", Make<DataInformationAtom>, Atom("dinf", Bytes()), 4},
    };
    ExpectMalformedReads(cases);
}

TEST(HeaderAtoms, TrailingReservedWordsMayBeLeftOut) {
    // Some muxers end "gmin" and "smhd" before their reserved word: the atom
    // reads with the word at 0 and writes back with the size it was read with.
    const Bytes gmin22 = FullAtom("gmin", 0, 0, Bytes().u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000).u16(0xFF00));
    const Bytes smhd14 = FullAtom("smhd", 0, 0, Bytes().u16(0x0100));
    ASSERT_EQ(gmin22.size(), 22u);
    ASSERT_EQ(smhd14.size(), 14u);

    SoundMediaInformationHeaderAtom smhd;
    smhd.reserved = 7;
    ExpectRoundTrip(smhd, smhd14);
    EXPECT_TRUE(smhd.trimmed);
    EXPECT_EQ(smhd.balance, 0x0100);
    EXPECT_EQ(smhd.reserved, 0);

    // Inside "gmhd", before a time-code handler, the whole container comes
    // back byte for byte.
    const Bytes courier = Bytes().u8(7).text("Courier");
    BaseMediaInformationHeaderAtom gmhd;
    ExpectRoundTrip(gmhd, Atom("gmhd", Bytes(gmin22).add(Atom("tmcd", TimeCodeInfo(courier)))));
    ASSERT_NE(gmhd.timeCodeMediaHandler, nullptr);
    EXPECT_EQ(gmhd.baseMediaInfo.balance, -256);
    EXPECT_EQ(gmhd.baseMediaInfo.reserved, 0);
    EXPECT_TRUE(gmhd.baseMediaInfo.trimmed);
    EXPECT_EQ(gmhd.baseMediaInfo.Size(), 22u);
    BaseMediaInformationHeaderAtom copy(gmhd);
    EXPECT_EQ(copy.Size(), gmhd.Size());

    // Read again from a full atom, the reserved word is back.
    ExpectRoundTrip(gmhd, Atom("gmhd", BaseMediaInfo()));
    EXPECT_FALSE(gmhd.baseMediaInfo.trimmed);
    EXPECT_EQ(gmhd.baseMediaInfo.Size(), 24u);

    // A field the system needs, or a field cut in the middle, is still refused.
    const std::vector<MalformedCase> cases = {
        {"gmin without balance", Make<BaseMediaInformationHeaderAtom>,
         Atom("gmhd", FullAtom("gmin", 0, 0, Bytes().u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000))), 4},
        {"gmin cut inside its reserved word", Make<BaseMediaInformationHeaderAtom>,
         Atom("gmhd", FullAtom("gmin", 0, 0, Bytes().u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000).u16(0).u8(0))), 4},
        {"smhd without balance", Make<SoundMediaInformationHeaderAtom>, FullAtom("smhd", 0, 0, Bytes()), 4},
        {"smhd cut inside its balance", Make<SoundMediaInformationHeaderAtom>, FullAtom("smhd", 0, 0, Bytes().u8(1)),
         4},
    };
    ExpectMalformedReads(cases);
}

TEST(HeaderAtoms, DataReferencesAndTimeCodePreparation) {
    DataReferenceAtom dref;
    EXPECT_EQ(dref.SetDataReference(static_cast<DataReferenceAtom::DataReferenceTypeIndex>(4), nullptr, 0), 1u);
    EXPECT_EQ(dref.numberOfEntries, 0u);
    EXPECT_EQ(dref.SetDataReference(DataReferenceAtom::DataReferenceTypeAlias, nullptr, 0), 0u);
    const unsigned char url[] = "file:///x";
    EXPECT_EQ(dref.SetDataReference(DataReferenceAtom::DataReferenceTypeURL, url, 9), 0u);
    EXPECT_EQ(
        Written(dref),
        DataReferences(2, FullAtom("alis", 0, 1, Bytes()).add(FullAtom("url ", 0, 1, Bytes().text("file:///x")))));
    dref.numberOfEntries = 3;
    uint32_t result = 0;
    EXPECT_TRUE(Written(dref, 4096, &result).empty());
    EXPECT_EQ(result, 5u);

    DataReferenceAtom::DataReference entry;
    ExpectRoundTrip(entry, FullAtom("url ", 0, 1, Bytes()));
    EXPECT_TRUE(entry.data.empty());
    EXPECT_EQ(entry.Size(), 12u);

    BaseMediaInformationHeaderAtom gmhd;
    EXPECT_EQ(gmhd.PrepareForTimeCode(), 0u);
    EXPECT_EQ(gmhd.PrepareForTimeCode(), 8u);
    EXPECT_EQ(gmhd.Size(), 8u + 24 + 8 + 40);
    BaseMediaInformationHeaderAtom copy(gmhd);
    gmhd.timeCodeMediaHandler.reset();
    ASSERT_NE(copy.timeCodeMediaHandler, nullptr);
    EXPECT_EQ(copy.timeCodeMediaHandler->timeCodeMediaInformation.textFont, 21);
}

TEST(HeaderAtoms, DumpsShowTheirFields) {
    QuickTimeAtomStandardToModificationTime::SetUnixClock([]() -> int64_t { return 0; });
    MediaHeaderAtom mdhd;
    QuickTimeAtomStandardToModificationTime::SetUnixClock(nullptr);
    mdhd.timeScale = 48000;
    mdhd.duration = 96000;
    mdhd.language = 21956;
    Written(mdhd);
    const std::string expected =
        "***** MediaHeaderAtom Begin\n"
        "|\tSize: 32\n"
        "|\tType: mdhd\n"
        "|\tVersion: 0\n"
        "|\tFlags: 00 00 00\n"
        "|\tCreation Time: 2082844800\n"
        "|\tModification Time: 2082844800\n"
        "|\tTimeScale: 48000\n"
        "|\tDuration: 96000\n"
        "|\tLanguage: 21956\n"
        "|\tQuality: 0\n"
        "***** MediaHeaderAtom End\n";
    EXPECT_EQ(CatText(mdhd), expected);
    EXPECT_EQ(PrintText(mdhd), expected);

    MovieHeaderAtom mvhd;
    FileBuffer in;
    Load(in, MovieHeader());
    ASSERT_EQ(mvhd.Read(in), 0u);
    const std::string movie = CatText(mvhd, 1);
    EXPECT_NE(movie.find("|\t|\tPreferredRate: 1.500000\n"), std::string::npos);
    EXPECT_NE(movie.find("|\t|\tPreferredVolume: 0.996094\n"), std::string::npos);
    EXPECT_NE(movie.find("|\t|\tReserved: 48 49 50 51 52 53 54 55 56 57\n"), std::string::npos);
    EXPECT_NE(movie.find("|\t|\tMatrix: 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
                         "1.000000\n"),
              std::string::npos);
    EXPECT_NE(movie.find("|\t|\tNextTrackNumber: 7\n|\t***** MovieHeaderAtom End\n"), std::string::npos);

    TrackHeaderAtom tkhd;
    Load(in, TrackHeader());
    ASSERT_EQ(tkhd.Read(in), 0u);
    const std::string track = CatText(tkhd);
    EXPECT_NE(track.find("|\tWidth: 1920.000000\n|\tHeight: 1080.000000\n"), std::string::npos);
    EXPECT_NE(track.find("|\tVolume: 256\n"), std::string::npos);

    HandlerReferenceAtom hdlr;
    Load(in, Handler("meta", Bytes().text("Kavro MET")));
    ASSERT_EQ(hdlr.Read(in), 0u);
    EXPECT_NE(CatText(hdlr).find("|\tComponentType: mhlr\n|\tComponentSubype: meta\n|\tComponentManufacturer: appl\n"
                                 "|\tComponentFlags: 0\n|\tComponentFlagsMask: 0\n|\tComponentName: Kavro MET\n"),
              std::string::npos);

    TimeCodeMediaInformationAtom tcmi;
    EXPECT_EQ(tcmi.Size(), 40u);
    const std::string tc = CatText(tcmi);
    EXPECT_NE(tc.find("|\tTextFont: 21\n|\tTextFace: 0\n|\tTextSize: 10\n|\tTextColor: 0 0 0\n"
                      "|\tBackgroundColor: 65535 65535 65535\n|\tName: Courier\n"),
              std::string::npos);
    EXPECT_EQ(PrintText(tcmi), tc);

    // A length byte larger than the name shows only what is held.
    TimeCodeMediaInformationAtom odd;
    Load(in, TimeCodeInfo(Bytes().u8(200).text("ab")));
    ASSERT_EQ(odd.Read(in), 0u);
    EXPECT_NE(CatText(odd).find("|\tName: ab\n"), std::string::npos);

    DataInformationAtom dinf;
    dinf.dataReference.SetDataReference(DataReferenceAtom::DataReferenceTypeURL,
                                        reinterpret_cast<const unsigned char*>("abc"), 3);
    Written(dinf);
    const std::string refs = CatText(dinf);
    EXPECT_NE(refs.find("|\t***** DataReferenceAtom Begin\n"), std::string::npos);
    EXPECT_NE(refs.find("|\t|\tNumberOfEntries: 1\n|\t|\tDataReferences: \n|\t|\t|\t***** DataReference Begin\n"),
              std::string::npos);
    EXPECT_NE(refs.find("|\t|\t|\t|\tData: \n|\t|\t|\t|\t|\tabc\n|\t|\t|\t***** DataReference End\n"),
              std::string::npos);
    EXPECT_EQ(PrintText(dinf), refs);

    BaseMediaInformationHeaderAtom gmhd;
    gmhd.PrepareForTimeCode();
    const std::string base = CatText(gmhd);
    EXPECT_NE(base.find("|\t***** BaseMediaInfoAtom Begin\n"), std::string::npos);
    EXPECT_NE(base.find("|\t|\tGraphicsMode: 64\n|\t|\tOpColor: 32768 32768 32768\n|\t|\tBalance: 0\n"),
              std::string::npos);
    EXPECT_NE(base.find("|\t***** TimeCodeMediaHandlerAtom Begin\n|\t|\tSize: 0\n|\t|\tType: tmcd\n"
                        "|\t|\t***** TimeCodeMediaInformationAtom Begin\n"),
              std::string::npos);
}

}  // namespace
