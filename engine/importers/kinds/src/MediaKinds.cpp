/*
 * Decides which media files the engine accepts by weighing a name's ending against the file's
 * first bytes. KindOfFile leads the way: EntryOfName finds the row in the table, SniffFile reads a
 * small prefix, and Sniff compares it with the known signatures. DialogPatterns builds its text
 * from the same rows, so a new row reaches the dialog and the typing together. The one shared
 * state is the constant table, built on first use.
 */
#include "kavro/importers/MediaKinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kavro::media_kinds {

namespace {

// Enough for two transport packets of 192 bytes.
constexpr size_t kSniffBytes = 2 * 192 + 8;
constexpr size_t kTsPacket = 188;
constexpr size_t kM2tsPacket = 192;

bool StartsWith(const unsigned char* bytes, size_t size, const char* signature, size_t length) {
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

// A box starts with a big-endian 32-bit size and a four-character type, so 8 bytes are the least
// that can be judged. Bytes 00 00 00 18 and "ftyp" give a size of 24 and match; a size of 5 could
// not even cover the header and is refused.
bool IsIsoBmff(const unsigned char* bytes, size_t size) {
    if (size < 8)
        return false;
    const unsigned long boxSize =
        (static_cast<unsigned long>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    // 0: the box runs to the end of the file; 1: a 64-bit size follows.
    if (boxSize != 0 && boxSize != 1 && boxSize < 8)
        return false;
    static const char* const kFirstBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    return std::any_of(std::begin(kFirstBoxes), std::end(kFirstBoxes),
                       [&](const char* type) { return std::memcmp(bytes + 4, type, 4) == 0; });
}

// Two sync bytes a packet apart, from the first packet on.
bool IsTransportStream(const unsigned char* bytes, size_t size, size_t offset, size_t packet) {
    // The strict comparison keeps the second index inside the buffer: plain packets need 189 bytes
    // (indexes 0 and 188), the 192-byte ones need 197 (indexes 4 and 196).
    return size > offset + packet && bytes[offset] == 0x47 && bytes[offset + packet] == 0x47;
}

}  // namespace

const std::vector<Entry>& Table() {
    // The intermediate codec's clips are MOV files. Transport streams (.mts,
    // .m2ts) and Matroska have no reader in the engine and are left out.
    static const std::vector<Entry> kTable = {
        {"mov", Kind::Mov, Container::IsoBmff, false}, {"mp4", Kind::Mp4, Container::IsoBmff, false},
        {"m4v", Kind::Mp4, Container::IsoBmff, true},  {"avi", Kind::Avi, Container::Avi, false},
        {"jpg", Kind::Jpeg, Container::Jpeg, false},   {"jpeg", Kind::Jpeg, Container::Jpeg, false},
        {"png", Kind::Png, Container::Png, false},
    };
    return kTable;
}

// Returns a pointer into the static table, so the caller must not free it. "/a.b/clip" gives null
// because its last dot lies before the last slash, and "clip." gives null because no row has an
// empty ending.
const Entry* EntryOfName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    std::string ending = path.substr(dot + 1);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Entry& entry : Table()) {
        if (ending == entry.ending)
            return &entry;
    }
    return nullptr;
}

Container Sniff(const unsigned char* bytes, size_t size) {
    if (IsIsoBmff(bytes, size))
        return Container::IsoBmff;
    // Bytes 4 to 7 hold the RIFF length, which varies from file to file, so they are skipped and
    // the form type at byte 8 is compared.
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "AVI ", 4) == 0)
        return Container::Avi;
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3))
        return Container::Jpeg;
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8))
        return Container::Png;
    if (StartsWith(bytes, size, "\x1A\x45\xDF\xA3", 4))
        return Container::Matroska;
    if (IsTransportStream(bytes, size, 0, kTsPacket) || IsTransportStream(bytes, size, 4, kM2tsPacket))
        return Container::MpegTs;
    return Container::Unknown;
}

Container SniffFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Container::Unknown;
    unsigned char bytes[kSniffBytes];
    size_t size = 0;
    struct stat st {};
    // The type is checked on the open descriptor, so it describes the very file that is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A read may return fewer bytes than asked for, so it repeats until the buffer is full,
        // the file ends or a read fails. Whatever has arrived by then is still judged.
        while (size < sizeof bytes) {
            const ssize_t got = ::read(fd, bytes + size, sizeof bytes - size);
            if (got <= 0)
                break;
            size += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    return Sniff(bytes, size);
}

Kind KindOfFile(const std::string& path) {
    const Entry* entry = EntryOfName(path);
    if (entry == nullptr)
        return Kind::None;
    const Container found = SniffFile(path);
    // The ending picks the kind among those that share a container: ISO media named "a.mov" is
    // Mov, and named "a.mp4" is Mp4.
    if (found == entry->container)
        return entry->kind;
    if (found == Container::Unknown && !entry->contentRequired)
        return entry->kind;
    return Kind::None;
}

std::string DialogPatterns() {
    std::string patterns;
    for (const Entry& entry : Table()) {
        std::string upper(entry.ending);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        for (const std::string& ending : {std::string(entry.ending), upper})
            patterns += (patterns.empty() ? "*." : " *.") + ending;
    }
    return patterns;
}

}  // namespace kavro::media_kinds
