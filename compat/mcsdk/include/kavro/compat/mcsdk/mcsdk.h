// The transport-stream SDK the AVCHD frameworks are written against: the
// bufstream record through which compressed bytes and requests pass, the
// records the decoders fill (sequence parameters, audio frame headers,
// frame descriptors), the request codes and state flags, and the functions
// that open the decoders. Pictures and audio are decoded with libavcodec and
// converted with libswscale / libswresample.
//
// Ownership: a decoder is a bufstream returned by its open function; the
// caller ends it with done(bs, 0) and then its release slot. Pointers the
// decoder hands out through requests (SEQ_Params, aud_frame_hdr) stay valid
// until the decoder is released.
// Threading: one thread at a time per decoder.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct bufstream bufstream_tt;

// Resource lookup handed to every decoder, demultiplexer and file reader:
// returns the function registered under a name ("malloc", "free",
// "err_printf", ...), or null.
typedef void* (*mc_get_rc_t)(const char* name);

// A byte stream with nine operation slots, then the driver's fields.
struct bufstream {
    uint32_t (*usable_bytes)(bufstream_tt* bs);
    uint8_t* (*request)(bufstream_tt* bs, uint32_t numbytes);
    uint32_t (*confirm)(bufstream_tt* bs, uint32_t numbytes);
    uint32_t (*copybytes)(bufstream_tt* bs, uint8_t* ptr, uint32_t numbytes);
    uint32_t (*chunksize)(bufstream_tt* bs);
    uint32_t (*auxinfo)(bufstream_tt* bs, uint32_t offs, uint32_t info_ID, void* info_ptr, uint32_t info_size);
    void* (*split)(bufstream_tt* bs);
    void (*done)(bufstream_tt* bs, int32_t abort);
    void (*free)(bufstream_tt* bs);
    void* drive_struct;
    uint32_t (*drive_ptr)(bufstream_tt* bs);
    uint32_t flags;
    uint32_t (*io_ptr)(bufstream_tt* bs);
    void* impl_stream;
};

// Request codes (the auxinfo info_ID).
enum {
    MC_REQ_INIT = 0x10000,               // start-up; for the audio decoder: expect AC-3
    MC_REQ_SET_OUTPUT = 0x10001,         // video: frame_tt descriptor; audio: mc_out_area
    MC_REQ_SEEK_INIT = 0x10002,          // start-up, sent once
    MC_REQ_PARSE_STATE = 0x10003,        // video: state flags; audio: 1 once a header was parsed
    MC_REQ_GET_SEQ_PARAMS = 0x10004,     // pointer slot receives SEQ_Params*
    MC_REQ_GET_AUDIO_HDR = 0x10006,      // pointer slot receives aud_frame_hdr*
    MC_REQ_GET_PICTURE = 0x10007,        // copies the ready picture into a frame_tt
    MC_REQ_UNIT_PARSED = 0x1000F,        // acknowledges a parsed unit
    MC_REQ_STATE = 0x10010,              // state flags
    MC_REQ_GET_SEQ_PARAMS_EX = 0x10014,  // pointer slot receives SEQ_ParamsEx* (H.264, MVC)
    MC_REQ_HEADER_CHECK = 0x10202,       // 0 when a sequence / audio header is known
    MC_REQ_MVC_VIEW = 0x10303,           // nonzero: the ready picture is the second view
    MC_REQ_HEADER_RESET = 0x10FFF,       // audio: before a header push
    MC_REQ_SEQ_START = 0x101B3,          // start-up, sent once
    MC_REQ_SEQ_EXTENSION = 0x101B5,      // start-up, sent once
};

// Video state flags.
enum {
    MC_STATE_UNIT_PARSED = 0x1,
    MC_STATE_SEQ_HEADER = 0x100,
    MC_STATE_SEQ_EXTENDED = 0x800,
    MC_STATE_PICTURE_READY = 0x400000,
};

// Four-character codes, first character in the lowest byte.
#define MC_FOURCC(a, b, c, d)                                                                  \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
     ((uint32_t)(uint8_t)(d) << 24))
#define MC_FOURCC_YV12 MC_FOURCC('Y', 'V', '1', '2')
#define MC_FOURCC_I420 MC_FOURCC('I', '4', '2', '0')
#define MC_FOURCC_UYVY MC_FOURCC('U', 'Y', 'V', 'Y')
#define MC_FOURCC_YUY2 MC_FOURCC('Y', 'U', 'Y', '2')
#define MC_FOURCC_BGRA MC_FOURCC('B', 'G', 'R', 'A')

// Where a decoder writes a picture. plane[0] holds the whole image; planar
// 4:2:0 formats lay out their planes one after another in it (luma rows of
// the width rounded up to 16, then V and U for YV12, U and V for I420).
typedef struct frame_tt {
    uint32_t width;
    uint32_t height;
    uint32_t four_cc;
    uint32_t state;
    uint8_t* plane[4];
    int32_t stride[4];
    uint32_t done;
    uint32_t ext_cc;
    uint32_t reserved2;
    uint32_t reserved3;
} frame_tt;

// Sequence parameters (MPEG-2 sequence header; H.264 SPS without VUI detail).
typedef struct SEQ_Params {
    uint32_t horizontal_size;
    uint32_t vertical_size;
    uint32_t aspect_ratio_information;  // MPEG-2 aspect code, H.264 aspect_ratio_idc
    uint32_t bit_rate;
} SEQ_Params;

// Extended sequence parameters (H.264 and MVC).
typedef struct SEQ_ParamsEx {
    uint32_t width;
    uint32_t height;
    uint32_t aspect_ratio_idc;
    uint32_t bit_rate;
    uint32_t sar_width;
    uint32_t sar_height;
    uint32_t frame_rate_num;  // time_scale
    uint32_t frame_rate_den;  // 2 × num_units_in_tick
} SEQ_ParamsEx;

// Audio frame header as the MPEG audio decoder reports it.
typedef struct aud_frame_hdr {
    uint32_t sample_rate;
    uint32_t bits_per_sample;
    uint32_t bytes_per_sample;  // one sample of every channel
    uint32_t channels;
    uint32_t samples_per_frame;
} aud_frame_hdr;

// The audio decoder's output area: bfr_size is the capacity when handed
// over and the number of bytes produced after a push.
typedef struct mc_out_area {
    uint8_t* bfr;
    uint32_t bfr_size;
} mc_out_area;

// A demultiplexer's output settings for one stream: where its bytes go.
typedef struct mpgdmux_stream_settings {
    int32_t program;
    int32_t stream;
    bufstream_tt* bs;  // the writer side of the stream's fifo pair
    uint8_t reserved[64];
} mpgdmux_stream_settings;

// Decoders. Each returns a bufstream (copybytes pushes compressed bytes,
// auxinfo serves the requests above), or null.
bufstream_tt* open_h264in_Video_stream_ex(mc_get_rc_t get_rc, long reserved1, long reserved2);
bufstream_tt* open_MVCin_Video_stream_ex(mc_get_rc_t get_rc, long reserved1, long reserved2);
bufstream_tt* open_MPEGin_Video_stream_ex(mc_get_rc_t get_rc, long reserved1, long reserved2);
bufstream_tt* open_MPEGin_Audio_stream_ex(mc_get_rc_t get_rc, long reserved1, long reserved2);

#ifdef __cplusplus
}
#endif
