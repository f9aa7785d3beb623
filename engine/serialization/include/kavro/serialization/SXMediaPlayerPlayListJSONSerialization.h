// The playlist document's reader and writer. The reader turns the
// "playlist" object of a page's JSON document into a storyboard playlist
// filled with engine entries: videos, still-image sets, solid colours and
// titles (styled through the font lookup table) on the video tracks, with
// their clip audio or silences, and standalone audio and silences on the
// audio tracks; a clip's look and codec metadata travel in its effects. The
// file cache lends already opened media entries to later documents. The
// writer turns a playlist back into such a "playlist" object.
//
// Ownership: the reader returns a new storyboard that the caller owns (null
// on any failure; the half-built one is destroyed). The writer returns a new
// JSON tree that the caller frees with cJSON_Delete (null on any failure;
// the playlist is not changed). The file cache is owned by the caller; it
// keeps its own copies of entries and every lookup returns a new copy owned
// by the caller.
//
// Threading: reader and writer keep no state between calls beyond the key
// tables, which are built at load time and only read; both run on the
// caller's thread, the writer taking only the playlist's and its entries'
// own locks. A file cache has no lock: one thread at a time, and not from
// another thread while a document is read with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerPlayList;
class SXMediaPlayerPlayListEntryVisual;
class SXMediaPlayerPlayListEntryAudible;

class SXMediaPlayerPlayListJSONSerialization {
public:
    // A cached pair: the visual entry and its audible partner, each may be
    // null; both owned by the cache.
    struct FileCacheObject {
        SXMediaPlayerPlayListEntryVisual* visual = nullptr;
        SXMediaPlayerPlayListEntryAudible* audible = nullptr;
    };

    // Opened media entries keyed by file path (byte-wise comparison): a
    // video under its file name, a still-image set under its first path, a
    // standalone audio alone under its file name.
    class FileCache {
    public:
        FileCache() = default;
        ~FileCache();
        FileCache(const FileCache&) = delete;
        FileCache& operator=(const FileCache&) = delete;

        // A new copy of the video or still-image set stored under the path;
        // null when absent or the record holds no visual.
        SXMediaPlayerPlayListEntryVisual* EntryVisual(const std::string& path);
        // A new copy of the still-image set stored under the first path
        // whose own path list equals `paths`; null otherwise (also for an
        // empty list).
        SXMediaPlayerPlayListEntryVisual* EntryVisual(const std::vector<std::string>& paths);
        // A new copy of the clip audio, standalone audio or silence stored
        // under the path; null otherwise.
        SXMediaPlayerPlayListEntryAudible* EntryAudible(const std::string& path);
        // Stores copies of an entry and its partner under the entry's key,
        // replacing what was there. Returns: 0; 2 for neither given, a kind
        // that may not be stored or a pair that does not belong together; 5
        // for a still-image set without paths or an entry whose class does
        // not match its type; a key query's failure. A refused pair leaves
        // the cache unchanged.
        SXMediaPlayerError::Type AddEntries(SXMediaPlayerPlayListEntryVisual* visual,
                                            SXMediaPlayerPlayListEntryAudible* audible);
        // Destroys everything. Returns: 0.
        SXMediaPlayerError::Type Clear();
        // Destroys the record under the path. Returns: 0, also when absent.
        SXMediaPlayerError::Type Clear(const std::string& path);
        // Destroys the record under the first path when it holds no visual
        // or a still-image set of exactly these paths. Returns: 0 (also when
        // nothing matched); 2 for an empty list; the set's path query's
        // failure.
        SXMediaPlayerError::Type Clear(const std::vector<std::string>& paths);

        size_t Size() const { return map_.size(); }

    private:
        std::map<std::string, FileCacheObject> map_;
    };

    // The interpretation-method names.
    static const std::string playListInterpretationMethod_deserialize;
    static const std::string playListInterpretationMethod_reinterpret;
    static const std::string playListInterpretationMethod_templateEDLUser;
    static const std::string playListInterpretationMethod_templateEDLSource;
    // Where title fonts are looked up by default, and the table from font
    // names to files, built when the library is loaded. A table font whose
    // file is missing there is found through fontconfig by family and weight.
    static const std::string defaultFontFolder;
    static const std::map<std::string, std::string> fontLookupTableMap;
    // The table: "Arial-Black" and "Arial-BoldMT" in the folder that the
    // environment's KAVRO_FONT_FOLDER names, else in the default folder.
    static std::map<std::string, std::string> CreateFontLookupTableMap();

    // A buffer of at least `wantedSize` bytes: a new one (not cleared) when
    // `buffer` is null; a new cleared one holding the old bytes in front
    // (the old one freed) when `size` is smaller; else `buffer` itself.
    // `*outSize` is the size of what is returned: when a larger buffer
    // cannot be had, the old buffer comes back with `size`, and the caller
    // compares.
    static uint8_t* EnsureBufferSize(uint8_t* buffer, size_t size, size_t wantedSize, size_t* outSize);

    // Reads a document by the named method: "reinterpret" and
    // "template_edl_user" read it; "deserialize" and "template_edl_source"
    // are not implemented. Returns: the new storyboard; null for a null
    // object, an unknown method or any failure. With `verbose`, failures
    // are reported as lines on standard output.
    static SXMediaPlayerPlayList* CreatePlayList_CJSON(cJSON* playListObject, FileCache* fileCache, const char* method,
                                                       unsigned int width, unsigned int height, unsigned int rate,
                                                       unsigned int scale, unsigned int audioSampleRate,
                                                       double pixelAspectRatio, bool verbose);
    static SXMediaPlayerPlayList* CreatePlayList_reinterpret_CJSON(cJSON* playListObject, FileCache* fileCache,
                                                                   unsigned int width, unsigned int height,
                                                                   unsigned int rate, unsigned int scale,
                                                                   unsigned int audioSampleRate,
                                                                   double pixelAspectRatio, bool verbose);
    // Not implemented: print their line under `verbose`. Returns: null.
    static SXMediaPlayerPlayList* CreatePlayList_deserialize_CJSON(cJSON* playListObject, FileCache* fileCache,
                                                                   unsigned int width, unsigned int height,
                                                                   unsigned int rate, unsigned int scale,
                                                                   unsigned int audioSampleRate,
                                                                   double pixelAspectRatio, bool verbose);
    static SXMediaPlayerPlayList* CreatePlayList_templateEDLSource_CJSON(cJSON* playListObject, FileCache* fileCache,
                                                                         unsigned int width, unsigned int height,
                                                                         unsigned int rate, unsigned int scale,
                                                                         unsigned int audioSampleRate,
                                                                         double pixelAspectRatio, bool verbose);

    // Writes a playlist back as the "playlist" object of a document by the
    // named method: "reinterpret", "template_edl_user" and
    // "template_edl_source" write it alike; anything else gives null. A clip
    // path that begins with `pathBase` (when not empty) is written as "./"
    // and the rest of the path. Returns: the new object, owned by the
    // caller (cJSON_Delete); null for a null playlist, a layout the
    // document's track model cannot hold (attached audio on an audible
    // track of another index, a track mixing attached and free audio,
    // still-image sets, no audible track) or any failing getter. With
    // `verbose`, failures are reported as lines on standard output.
    static cJSON* CreateJSON_CJSON(SXMediaPlayerPlayList* playList, const char* method, const char* pathBase,
                                   bool verbose);
    static cJSON* CreateJSON_reinterpret_CJSON(SXMediaPlayerPlayList* playList, const char* method,
                                               const char* pathBase, bool verbose);
    static cJSON* CreateJSON_templateEDLSource_CJSON(SXMediaPlayerPlayList* playList, const char* method,
                                                     const char* pathBase, bool verbose);
};
