// Four-character codes of the movie-file format: atom types, handler and
// media kinds, sample formats and the camera's own atoms, each named once
// here. A code is a 32-bit number whose first character is the most
// significant byte. Compile-time constants only; safe from any thread.
#pragma once

#include <cstdint>

namespace SorvexQuickTime64Atom {

// The code of four characters.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    // Each character goes through uint8_t first because char may be signed: a character of 0x80 or
    // above would otherwise sign-extend and set the bits of the characters before it. Widening to
    // uint32_t before the shift keeps a high first character out of the sign bit of an int. For
    // example, "moov" becomes 0x6D6F6F76.
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}
// The code of a four-character literal, such as FourCC("moov").
constexpr uint32_t FourCC(const char (&s)[5]) {
    // The parameter type accepts only arrays of five chars, four characters and the terminator, so
    // a literal of another length does not compile. The terminator is not part of the code.
    return MakeFourCC(s[0], s[1], s[2], s[3]);
}

// The list is sorted by name without regard to case. Being constexpr, the values can serve as case
// labels, and each source file that includes the header gets its own copy without a link conflict.
constexpr uint32_t kAlis = FourCC("alis");
constexpr uint32_t kAppl = FourCC("appl");
constexpr uint32_t kAvc1 = FourCC("avc1");
// The capital C matters: this is 0x61766343, while "avc1" is 0x61766331.
constexpr uint32_t kAvcC = FourCC("avcC");
constexpr uint32_t kCAME = FourCC("CAME");
constexpr uint32_t kCios = FourCC("cios");
constexpr uint32_t kClap = FourCC("clap");
// The variant of "stco" with 64-bit chunk offsets, for data that lies beyond the reach of 32 bits.
constexpr uint32_t kCo64 = FourCC("co64");
constexpr uint32_t kColr = FourCC("colr");
constexpr uint32_t kCtts = FourCC("ctts");
constexpr uint32_t kDhlr = FourCC("dhlr");
constexpr uint32_t kDinf = FourCC("dinf");
constexpr uint32_t kDref = FourCC("dref");
constexpr uint32_t kEdts = FourCC("edts");
constexpr uint32_t kElst = FourCC("elst");
constexpr uint32_t kEnda = FourCC("enda");
constexpr uint32_t kEsds = FourCC("esds");
constexpr uint32_t kFiel = FourCC("fiel");
constexpr uint32_t kFIRM = FourCC("FIRM");
constexpr uint32_t kFree = FourCC("free");
constexpr uint32_t kFrma = FourCC("frma");
constexpr uint32_t kFtyp = FourCC("ftyp");
constexpr uint32_t kGama = FourCC("gama");
constexpr uint32_t kGmhd = FourCC("gmhd");
constexpr uint32_t kGmin = FourCC("gmin");
constexpr uint32_t kHdlr = FourCC("hdlr");
constexpr uint32_t kKORI = FourCC("KORI");
constexpr uint32_t kKUSI = FourCC("KUSI");
constexpr uint32_t kLENS = FourCC("LENS");
// Differs from kLENS only in case, yet is a separate code: 0x4C656E73 against 0x4C454E53.
constexpr uint32_t kLens = FourCC("Lens");
constexpr uint32_t kMdat = FourCC("mdat");
constexpr uint32_t kMdhd = FourCC("mdhd");
constexpr uint32_t kMdia = FourCC("mdia");
constexpr uint32_t kMeta = FourCC("meta");
constexpr uint32_t kMhlr = FourCC("mhlr");
constexpr uint32_t kMinf = FourCC("minf");
constexpr uint32_t kMoov = FourCC("moov");
constexpr uint32_t kMUID = FourCC("MUID");
constexpr uint32_t kMvhd = FourCC("mvhd");
constexpr uint32_t kName = FourCC("name");
constexpr uint32_t kPasp = FourCC("pasp");
constexpr uint32_t kPvmd = FourCC("pvmd");
// The two trailing spaces belong to the code, 0x71742020.
constexpr uint32_t kQt = FourCC("qt  ");
constexpr uint32_t kRsrc = FourCC("rsrc");
constexpr uint32_t kSdtp = FourCC("sdtp");
constexpr uint32_t kSETT = FourCC("SETT");
constexpr uint32_t kSmhd = FourCC("smhd");
constexpr uint32_t kSMMT = FourCC("SMMT");
constexpr uint32_t kSorv = FourCC("sorv");
constexpr uint32_t kSoun = FourCC("soun");
// Little-endian 16-bit audio; "twos" is the big-endian counterpart.
constexpr uint32_t kSowt = FourCC("sowt");
constexpr uint32_t kStbl = FourCC("stbl");
constexpr uint32_t kStco = FourCC("stco");
constexpr uint32_t kStsc = FourCC("stsc");
constexpr uint32_t kStsd = FourCC("stsd");
constexpr uint32_t kStss = FourCC("stss");
constexpr uint32_t kStsz = FourCC("stsz");
constexpr uint32_t kStts = FourCC("stts");
constexpr uint32_t kSXHD = FourCC("SXHD");
constexpr uint32_t kTcmi = FourCC("tcmi");
constexpr uint32_t kText = FourCC("text");
constexpr uint32_t kTkhd = FourCC("tkhd");
// The same value names a media kind, a track reference type and an atom inside "gmhd", so the
// place where it is found decides its meaning.
constexpr uint32_t kTmcd = FourCC("tmcd");
constexpr uint32_t kTrak = FourCC("trak");
constexpr uint32_t kTref = FourCC("tref");
constexpr uint32_t kTwos = FourCC("twos");
constexpr uint32_t kUdta = FourCC("udta");
// Padded with one space to four characters, 0x75726C20.
constexpr uint32_t kUrl = FourCC("url ");
constexpr uint32_t kVide = FourCC("vide");
constexpr uint32_t kVmhd = FourCC("vmhd");
constexpr uint32_t kWave = FourCC("wave");
constexpr uint32_t kWide = FourCC("wide");

}  // namespace SorvexQuickTime64Atom
