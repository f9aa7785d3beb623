// The transport-stream demultiplexer and file reader of the SDK stand-in:
// 188- and 192-byte packets, PAT, PMT and PES. Each PES payload (without
// the 4-byte header of an LPCM packet) is written whole into its stream's
// writer bufstream and announced through that bufstream's auxinfo with
// MC_NOTIFY_WRITE and a 78-byte record whose second 32-bit word is the byte
// count. A payload the fifo cannot take whole is dropped and logged.
//
// Every reader of the file checks its bounds: malformed packets, sections
// with bad lengths or checksums, and PES headers that do not fit are
// skipped.
//
// Ownership: mpegDemuxNew / mpegInNew results are released with
// mpegDemuxFree / mpegInFree. Threading: one thread at a time per object;
// notifications run inside mpegDemuxPush on the caller's thread.
#pragma once

#include <stdint.h>

#include "kavro/compat/mcsdk/mcsdk.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { MC_NOTIFY_WRITE = 0xD1000, MC_NOTIFY_WRITE_SIZE = 78 };

// Format codes of the stream information.
enum {
    MC_FORMAT_OTHER = 0,  // also the second view of a 3D recording (type 0x20)
    MC_FORMAT_VIDEO = 1,
    MC_FORMAT_MPEG_AUDIO = 2,
    MC_FORMAT_AC3 = 3,
    MC_FORMAT_UNHANDLED = 4,  // AAC and every type without a code of its own
    MC_FORMAT_LPCM = 9,
    MC_FORMAT_GRAPHICS = 10,  // 0x90 … 0x92 give 10 … 12
};

typedef struct mpgdmux mpgdmux_tt;

typedef struct mpgdmux_settings {
    uint8_t reserved[140];
} mpgdmux_settings;

typedef struct mpgdmux_file_info {
    uint32_t program_count;
    uint32_t packet_size;  // 188 or 192
    uint64_t file_size;
} mpgdmux_file_info;

typedef struct mpgdmux_program_info {
    uint32_t program_number;
    uint32_t pmt_pid;
    uint32_t pcr_pid;
    uint32_t stream_count;  // byte 12
} mpgdmux_program_info;

typedef struct mpgdmux_stream_info {
    uint32_t stream_type;  // the PMT's type
    uint32_t format;       // MC_FORMAT_*
    uint32_t pid;
} mpgdmux_stream_info;

typedef struct mpgdmux_parser_settings {
    uint32_t flags;  // 0x20000
    uint8_t reserved[76];
} mpgdmux_parser_settings;

// The write notification.
typedef struct mpgdmux_write_notice {
    uint32_t stream;
    uint32_t bytes;  // second word: bytes just written
    uint8_t reserved[70];
} __attribute__((packed)) mpgdmux_write_notice;

// Returns: a new demultiplexer, or null.
mpgdmux_tt* mpegDemuxNew(mc_get_rc_t get_rc, void* reserved, const mpgdmux_settings* settings);
// Opens a file and reads its PAT and PMTs. Returns: 0, or nonzero when the
// file cannot be read or is not a transport stream.
int32_t mpegDemuxOpen(mpgdmux_tt* demux, void* reserved, const char* path);
// Returns: 0 with the record filled, nonzero without an open file.
int32_t mpegDemuxGetFileInfo(mpgdmux_tt* demux, mpgdmux_file_info* info);
int32_t mpegDemuxGetProgramInfo(mpgdmux_tt* demux, mpgdmux_program_info* info, int32_t program);
int32_t mpegDemuxGetStreamInfo(mpgdmux_tt* demux, mpgdmux_stream_info* info, int32_t program, int32_t stream);
// Returns: a parser number above 0, or 0.
int32_t mpegDemuxNewParser(mpgdmux_tt* demux, const mpgdmux_parser_settings* settings);
// Routes a stream (program and stream index of the settings) to the
// settings' bufstream. Returns: 0, or nonzero for an unknown stream.
int32_t mpegDemuxAddStream(mpgdmux_tt* demux, int32_t parser, const mpgdmux_stream_settings* settings);
// Moves the parser to a byte position (a packet boundary at or after it).
// Returns: the position, or -1.
int64_t mpegDemuxSeek(mpgdmux_tt* demux, int32_t parser, int64_t position);
// Reads the next packets and writes completed payloads. Returns: the bytes
// read (nonzero), or 0 at the end of the file (pending payloads written).
int32_t mpegDemuxPush(mpgdmux_tt* demux, int32_t parser);
void mpegDemuxClose(mpgdmux_tt* demux);
void mpegDemuxFree(mpgdmux_tt* demux);

// The file reader: counts the frames (PES packets) of the first video
// stream of a transport stream file.
typedef struct mpegin {
    uint8_t reserved[40];
    uint32_t frame_count;  // byte 40
    uint32_t flags;
} mpegin_tt;

mpegin_tt* mpegInNew(mc_get_rc_t get_rc, void* reserved);
// Returns: 1 when the file was opened and counted, else 0.
int32_t mpegInOpen(mpegin_tt* reader, const char* path);
void mpegInClose(mpegin_tt* reader);
void mpegInFree(mpegin_tt* reader);

#ifdef __cplusplus
}
#endif
