// The one table of the media files the engine opens: each accepted name
// ending, the reader that opens it, and whether a file's first bytes may
// overrule its ending. The engine's file typing, the media-folder indexing
// and the host's import dialog all read this table, so a file is offered
// only where the engine can play it.
//
// The table depends on nothing of the engine and is safe to call from any
// thread (it keeps no state). Classifying a file reads at most its first
// bytes, from a regular file only (a FIFO or a device is never opened for
// reading).
#pragma once

#include <string>
#include <vector>

namespace kavro::media_kinds {

// What a file holds, as its first bytes tell it.
enum class Container {
    Unknown,   // unreadable, too short, or none of those below
    IsoBmff,   // a QuickTime / ISO base media file (ftyp, moov, mdat, ... box first)
    Avi,       // RIFF ... "AVI "
    Jpeg,      // FF D8 FF
    Png,       // the PNG signature
    Matroska,  // the EBML header (Matroska and WebM)
    MpegTs,    // 188-byte transport packets, or the 192-byte packets of .m2ts
};

// The engine's kinds of accepted files. The values are the engine's file
// types (SXMediaPlayerEnums::FileType) of the same names.
enum class Kind { None = 0, Mov = 1, Avi = 2, Mp4 = 3, Jpeg = 8, Png = 9 };

struct Entry {
    const char* ending;    // lower case, without the dot
    Kind kind;             // the engine's type of a file with this ending
    Container container;   // what a file of this kind holds
    bool contentRequired;  // the ending alone says too little: the first bytes must show the container
};

// The accepted endings, in the order the import dialog lists them.
const std::vector<Entry>& Table();

// The entry of the file name's ending (the part after the last "/" and its
// last "."), without regard to case; null when the ending is not accepted.
const Entry* EntryOfName(const std::string& path);

// The container the bytes start with (Unknown for fewer bytes than its
// signature needs).
Container Sniff(const unsigned char* bytes, size_t size);
// The container of the file's first bytes; Unknown when it is not a regular
// file or cannot be read.
Container SniffFile(const std::string& path);

// The kind of the file at path: by its ending, unless its first bytes show
// another container than the ending's (a ".mp4" holding Matroska: None), or
// the ending needs its content and the bytes do not show it (a ".m4v" that
// is not an ISO base media file, or cannot be read: None). A file whose
// content is not recognised keeps its ending's kind, so that a missing or
// broken file reaches its reader, which reports the failure. Kind::None for
// an ending not in the table.
Kind KindOfFile(const std::string& path);

// The import dialog's name patterns: every ending in lower and upper case,
// "*.mov *.MOV *.mp4 *.MP4 ...", separated by single spaces.
std::string DialogPatterns();

}  // namespace kavro::media_kinds
