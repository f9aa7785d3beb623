// Checks of the JPEG stills the single-JPEG writer makes, against outside
// readers: exiftool for the metadata, djpeg for the picture.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "kavro/testing/Support.h"

namespace stills {

namespace T = kavro::testing;

// exiftool's numeric reading of a file, keyed "Group:Tag" (e.g.
// "EXIF:Make"); empty when exiftool fails.
inline std::map<std::string, std::string> Exiftool(const std::string& path) {
    const T::ProcessResult r = T::run({"exiftool", "-G", "-s", "-n", path});
    std::map<std::string, std::string> tags;
    if (r.exitCode != 0)
        return tags;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t close = line.find(']'), colon = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
            continue;
        std::istringstream name(line.substr(close + 1, colon - close - 1));
        std::string tag;
        name >> tag;
        tags[line.substr(1, close - 1) + ":" + tag] = line.substr(colon + 3);
    }
    return tags;
}

// Whether any tag of the group is there.
inline bool HasGroup(const std::map<std::string, std::string>& tags, const std::string& group) {
    for (const auto& tag : tags)
        if (tag.first.compare(0, group.size() + 1, group + ":") == 0)
            return true;
    return false;
}

// What exiftool reads differently from the writer's EXIF block (make
// "Kavro", orientation 1, sRGB, the size) or finds besides it (a JFIF
// group); empty when nothing.
inline std::string ExifProblem(const std::string& path, unsigned int width, unsigned int height) {
    const auto tags = Exiftool(path);
    const std::pair<const char*, std::string> expected[] = {{"EXIF:Make", "Kavro"},
                                                            {"EXIF:Orientation", "1"},
                                                            {"EXIF:ColorSpace", "1"},
                                                            {"EXIF:ExifImageWidth", std::to_string(width)},
                                                            {"EXIF:ExifImageHeight", std::to_string(height)}};
    std::string problems;
    for (const auto& tag : expected) {
        const auto found = tags.find(tag.first);
        if (found == tags.end() || found->second != tag.second)
            problems += std::string(tag.first) + " is " + (found == tags.end() ? "missing" : found->second) + "; ";
    }
    if (HasGroup(tags, "JFIF"))
        problems += "has a JFIF group";
    return problems;
}

// The still's layout: start of image, then one APP1 segment whose length
// field is big-endian, then the first table marker (FF DB). Empty when it
// holds, else what differs.
inline std::string LayoutProblem(const std::string& bytes) {
    auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (bytes.size() < 8 || at(0) != 0xFF || at(1) != 0xD8 || at(2) != 0xFF || at(3) != 0xE1)
        return "does not start FF D8 FF E1";
    const size_t after = 4 + (size_t(at(4)) << 8 | at(5));
    if (after + 2 > bytes.size())
        return "APP1 runs past the end";
    if (at(after) != 0xFF || at(after + 1) != 0xDB)
        return "APP1 is followed by something other than FF DB";
    return {};
}

// The PSNR of two 8-bit sample strings of one size; 99 when equal, 0 when
// the sizes differ.
inline double Psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// djpeg's RGB samples of the still; empty when it cannot decode it.
inline std::string DecodedRgb(const std::string& path, unsigned int* width = nullptr, unsigned int* height = nullptr) {
    T::DjpegImage image;
    if (!T::djpeg(path, &image) || image.components != 3)
        return {};
    if (width != nullptr)
        *width = image.width;
    if (height != nullptr)
        *height = image.height;
    return image.samples;
}

}  // namespace stills
