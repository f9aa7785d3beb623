// The audible importer manager's class-level questions: which audio tracks a
// file has (sample rate, length in sample frames and data format of each),
// and which data formats the engine imports.
//
// MOV and MP4 files whose audio tracks all run at 48000 Hz are described
// track by track by the engine's movie reader, AVI files by the AVI reader;
// anything else by the header parser as one track of data format 'deft'.
//
// The functions hold no state and take no lock; any thread.
#pragma once

#include <string>

#include "kavro/player/SXMediaPlayerFileInfoAudio.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImporterAudibleManager {
public:
    // Data formats, first character in the most significant byte.
    static constexpr unsigned int kDataFormatLPCM = 0x6C70636D;     // "lpcm"
    static constexpr unsigned int kDataFormatSowt = 0x736F7774;     // "sowt"
    static constexpr unsigned int kDataFormatTwos = 0x74776F73;     // "twos"
    static constexpr unsigned int kDataFormatDefault = 0x64656674;  // "deft"
    // The rate at which the movie reader's own description is trusted.
    static constexpr unsigned int kReaderSampleRate = 48000;

    // Empties the record's track list and appends one track per audio track
    // of the file. Returns 0 (an empty list when the file has no audio
    // track); 2 for a null record; the header parser's failure (5 when the
    // file cannot be opened; the list is then empty).
    static SXMediaPlayerError::Type GetFileInfo(const std::string& fileName, SXMediaPlayerFileInfoAudio* info);
    // True for every format.
    static bool SupportsDataFormat(unsigned int format);
    // Nothing to set up or tear down. Return 0.
    static SXMediaPlayerError::Type AcquireStatics();
    static SXMediaPlayerError::Type ReleaseStatics();
};
