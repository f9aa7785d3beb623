// Camera stills for the JPEG tests: ffmpeg-made JPEG bytes with an EXIF
// block of the test's own making (either byte order, any tags, a maker
// note), and the camera's two screennail layouts around them: the
// screennail split over APP2 segments, or appended to the file behind a
// Multi-Picture Format segment.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kavro/testing/Support.h"

namespace jpegfix {

namespace kt = kavro::testing;

// An ffmpeg-made still: the test source at the size, one frame at quality 3,
// with extra output options (a pixel format). Empty on failure.
inline std::string MakeStill(const kt::TempDir& dir, const std::string& name, const std::string& size,
                             const std::vector<std::string>& extra = {}, const std::string& source = "testsrc") {
    const std::string path = dir.file(name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", source + "=size=" + size, "-frames:v", "1", "-q:v", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    return kt::ffmpeg(args) ? kt::readFile(path) : std::string();
}

inline std::string BigEndian16(uint32_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An EXIF APP1 segment built tag by tag: IFD0, the Exif IFD and the GPS IFD
// (the pointer entries are added when those hold entries).
class ExifBuilder {
public:
    explicit ExifBuilder(bool bigEndian) : big_(bigEndian) {}

    enum Directory { kIFD0, kExif, kGPS };

    ExifBuilder& Ascii(Directory d, uint16_t tag, const std::string& text) {
        return Add(d, tag, 2, static_cast<uint32_t>(text.size() + 1), text + std::string(1, '\0'));
    }
    ExifBuilder& Short(Directory d, uint16_t tag, uint16_t value) { return Add(d, tag, 3, 1, U16(value)); }
    ExifBuilder& Long(Directory d, uint16_t tag, uint32_t value) { return Add(d, tag, 4, 1, U32(value)); }
    ExifBuilder& Rationals(Directory d, uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values) {
        std::string bytes;
        for (const auto& v : values)
            bytes += U32(v.first) + U32(v.second);
        return Add(d, tag, 5, static_cast<uint32_t>(values.size()), bytes);
    }
    ExifBuilder& Undefined(Directory d, uint16_t tag, const std::string& bytes) {
        return Add(d, tag, 7, static_cast<uint32_t>(bytes.size()), bytes);
    }
    // An entry as it stands (to make faulty blocks).
    ExifBuilder& Raw(Directory d, uint16_t tag, uint16_t type, uint32_t count, const std::string& bytes) {
        return Add(d, tag, type, count, bytes);
    }

    // The TIFF block ("MM" or "II", 42, IFD0 at 8).
    std::string Tiff() const {
        std::vector<Entry> dirs[3] = {entries_[0], entries_[1], entries_[2]};
        if (!dirs[kExif].empty())
            dirs[kIFD0].push_back({34665, 4, 1, U32(0)});
        if (!dirs[kGPS].empty())
            dirs[kIFD0].push_back({34853, 4, 1, U32(0)});
        uint32_t at[3];
        uint32_t offset = 8;
        for (int d = 0; d < 3; ++d) {
            at[d] = offset;
            if (d == 0 || !dirs[d].empty())
                offset += static_cast<uint32_t>(2 + 12 * dirs[d].size() + 4);
        }
        for (Entry& e : dirs[kIFD0]) {
            if (e.tag == 34665)
                e.bytes = U32(at[kExif]);
            else if (e.tag == 34853)
                e.bytes = U32(at[kGPS]);
        }
        std::string head = big_ ? "MM" : "II";
        head += U16(42) + U32(8);
        std::string tables, data;
        for (int d = 0; d < 3; ++d) {
            if (d != 0 && dirs[d].empty())
                continue;
            std::sort(dirs[d].begin(), dirs[d].end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
            tables += U16(static_cast<uint16_t>(dirs[d].size()));
            for (const Entry& e : dirs[d]) {
                tables += U16(e.tag) + U16(e.type) + U32(e.count);
                if (e.bytes.size() <= 4) {
                    tables += e.bytes + std::string(4 - e.bytes.size(), '\0');
                } else {
                    tables += U32(offset + static_cast<uint32_t>(data.size()));
                    data += e.bytes;
                    if (data.size() % 2)
                        data += '\0';
                }
            }
            tables += U32(0);
        }
        return head + tables + data;
    }

    // FF E1, the length, "Exif\0\0" and the TIFF block.
    std::string Segment() const {
        const std::string body = std::string("Exif\0\0", 6) + Tiff();
        return "\xFF\xE1" + BigEndian16(static_cast<uint32_t>(body.size() + 2)) + body;
    }

    std::string U16(uint16_t v) const {
        return big_ ? BigEndian16(v) : std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    }
    std::string U32(uint32_t v) const {
        return big_ ? U16(static_cast<uint16_t>(v >> 16)) + U16(static_cast<uint16_t>(v))
                    : U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
    }

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::string bytes;
    };
    ExifBuilder& Add(Directory d, uint16_t tag, uint16_t type, uint32_t count, const std::string& bytes) {
        entries_[d].push_back({tag, type, count, bytes});
        return *this;
    }

    bool big_;
    std::vector<Entry> entries_[3];
};

// The segments placed right after the still's SOI.
inline std::string InsertAfterSOI(const std::string& jpeg, const std::string& segments) {
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// The screennail split into APP2 segments of at most `part` payload bytes.
inline std::string APP2Parts(const std::string& screennail, size_t part = 65533) {
    std::string out;
    for (size_t at = 0; at < screennail.size(); at += part) {
        const std::string payload = screennail.substr(at, part);
        out += "\xFF\xE2" + BigEndian16(static_cast<uint32_t>(payload.size() + 2)) + payload;
    }
    return out;
}

// A still from a fourth-generation camera: EXIF, then an MPF APP2 segment
// whose word at byte 86 names the file offset of the screennail appended
// after the still.
inline std::string WithMPFScreennail(const std::string& still, const std::string& exif, const std::string& screennail) {
    std::string mpf = "\xFF\xE2" + BigEndian16(90) + std::string("MPF\0", 4) + std::string(84, '\0');
    std::string out = InsertAfterSOI(still, exif + mpf);
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const size_t word = 2 + exif.size() + 86;
    out[word] = static_cast<char>(offset >> 24);
    out[word + 1] = static_cast<char>(offset >> 16);
    out[word + 2] = static_cast<char>(offset >> 8);
    out[word + 3] = static_cast<char>(offset);
    return out + screennail;
}

// exiftool's numeric values ("-n") of the tags, by tag name, for each file
// in order; one exiftool run for all ("-" for a tag a file lacks).
inline std::vector<std::map<std::string, std::string>> ExiftoolValues(const std::vector<std::string>& paths,
                                                                      const std::vector<std::string>& tags) {
    std::vector<std::string> args = {"exiftool", "-n", "-T", "-q"};
    for (const std::string& t : tags)
        args.push_back("-" + t);
    args.insert(args.end(), paths.begin(), paths.end());
    const kt::ProcessResult r = kt::run(args);
    std::vector<std::map<std::string, std::string>> files;
    size_t start = 0;
    while (start < r.out.size() && files.size() < paths.size()) {
        size_t end = r.out.find('\n', start);
        if (end == std::string::npos)
            end = r.out.size();
        std::map<std::string, std::string> values;
        size_t field = start;
        for (const std::string& t : tags) {
            size_t tab = r.out.find('\t', field);
            if (tab == std::string::npos || tab > end)
                tab = end;
            values[t] = r.out.substr(field, tab - field);
            field = tab + 1;
        }
        files.push_back(values);
        start = end + 1;
    }
    files.resize(paths.size());
    return files;
}

// Runs exiftool once over a chain of commands (each an argument list ending
// with its file), joined with -execute. Returns its exit code.
inline int ExiftoolWrite(const std::vector<std::vector<std::string>>& commands) {
    std::vector<std::string> args = {"exiftool"};
    for (size_t i = 0; i < commands.size(); ++i) {
        if (i)
            args.push_back("-execute");
        args.insert(args.end(), commands[i].begin(), commands[i].end());
    }
    return kt::run(args).exitCode;
}

}  // namespace jpegfix
