// The four-character codes by which the engine tells codecs and stills
// apart, each the 32-bit number whose bytes, most significant first, are the
// four characters, unless said otherwise.
#pragma once

namespace SXMediaPlayerFourCC {

constexpr unsigned int kSXHD = 0x53584844;         // "SXHD", the intermediate codec
constexpr unsigned int kSXHDSwapped = 0x44485853;  // "SXHD" read in the opposite byte order
constexpr unsigned int kSxhdSwapped = 0x64687873;  // "sxhd" read in the opposite byte order
constexpr unsigned int kAVC1 = 0x61766331;         // "avc1", H.264
constexpr unsigned int kJPEG = 0x6A706567;         // "jpeg"
constexpr unsigned int kPNG = 0x706E6720;          // "png "

// True for the two forms of "SXHD" under which a node's importer user data
// travels with its import request.
constexpr bool CarriesImporterUserData(unsigned int code) {
    return code == kSXHD || code == kSXHDSwapped;
}

}  // namespace SXMediaPlayerFourCC
