// The file and folder names that the maker's cameras write on a memory card,
// extension tests, and the flattening of a mixed list of files and folders
// into a sorted list of camera media in which each photo-sequence run stands
// as one entry.
//
// Ownership: results are new values owned by the caller.
// Threading: no shared state; every operation may run on any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/fileutils/KavroFileURL.h"

namespace kavro::camwatch {

// One item handed to filterAndFlattenURLs(): a location (the text of any
// URL; only file URLs are used), a path, or something else (skipped).
struct MediaItem {
    enum class Kind { Location, Path, Other };
    Kind kind = Kind::Other;
    std::string text;

    static MediaItem Location(std::string urlText) { return MediaItem{Kind::Location, std::move(urlText)}; }
    static MediaItem Location(const KavroFileURL& url) { return MediaItem{Kind::Location, url.AbsoluteString()}; }
    static MediaItem Path(std::string path) { return MediaItem{Kind::Path, std::move(path)}; }
    static MediaItem Other() { return MediaItem{}; }
};

class PV_MediaHelperFileName {
public:
    // Name tests on bare names (last path components). Lengths count
    // characters; prefixes and extensions are compared ignoring case. A null
    // name gives false.
    // Returns: true for KVRO*, K00*, 3D_L*, 3D_R* and PV/3L/3R followed by a
    // number, 12 characters, extension "mp4".
    static bool isKavroVideoFileName(const char* name);
    static bool isKavroVideoFileName(const std::string& name);
    // Returns: true for KVRO*, 3D_L*, 3D_R*, 12 characters, extension "jpg".
    static bool isKavroPhotoFileName(const char* name);
    static bool isKavroPhotoFileName(const std::string& name);
    // Returns: true for K, L or R followed by a number, 12 characters,
    // extension "jpg".
    static bool isKavroPhotoSequenceFileName(const char* name);
    static bool isKavroPhotoSequenceFileName(const std::string& name);
    // Returns: true for "0x00010001" and for 8 characters made of a number
    // from 100 to 999 and one of the suffixes "KAVRO", "M3D_R", "S3D_L",
    // "K3D_R", "K3D_L" (both case-sensitive).
    static bool isKavroFolderName(const char* name);
    static bool isKavroFolderName(const std::string& name);

    // Returns: true when the location's extension equals one of
    // `extensions` (given without the dot) ignoring case; false for an empty
    // list or a null location.
    static bool fileURLHasExtension(const KavroFileURLRef& url, const std::vector<std::string>& extensions);

    // Files of the items whose extension is listed: folders are walked down
    // to 6 levels below them (hidden entries skipped), files and missing
    // paths are taken as they are, other items are skipped. The list is
    // sorted in media order and each photo-sequence run is reduced to its
    // first file.
    // Returns: the new list, or null for an empty item list.
    static std::unique_ptr<std::vector<KavroFileURLRef>> filterAndFlattenURLs(
        const std::vector<MediaItem>& items, const std::vector<std::string>& extensions);

    // Sorts in media order: by extension; MP4 files by folder, then a
    // recording's first file before its chapters in chapter order; other
    // files by path. Ignores case; a total order.
    static void sortInMediaOrder(std::vector<KavroFileURLRef>& urls);
    // Drops every JPG that follows a kept JPG of the same folder whose name
    // starts with the same four characters (both names 9 characters or
    // more). Expects a list in media order.
    static void collapsePhotoSequences(std::vector<KavroFileURLRef>& urls);
};

}  // namespace kavro::camwatch
