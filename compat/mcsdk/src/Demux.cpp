#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "kavro/compat/mcsdk/FrameHeaders.h"
#include "kavro/compat/mcsdk/mcdemux.h"

namespace {

constexpr uint32_t kScanLimit = 16u << 20;  // bytes looked at for the PAT and PMTs
constexpr uint32_t kPacketsPerPush = 32;

struct Stream {
    uint32_t type = 0;
    uint32_t format = 0;
    uint32_t pid = 0;
};

struct Program {
    uint32_t number = 0;
    uint32_t pmtPid = 0;
    uint32_t pcrPid = 0;
    bool found = false;
    std::vector<Stream> streams;
};

struct Route {
    bufstream_tt* bs = nullptr;
    uint32_t streamIndex = 0;
    bool lpcm = false;
    bool started = false;
    uint32_t expected = 0;  // payload bytes the PES header announced, 0 when open-ended
    std::vector<uint8_t> payload;
};

uint32_t FormatOf(uint32_t type) {
    switch (type) {
        case 0x1B:
        case 0x02:
            return MC_FORMAT_VIDEO;
        case 0x03:
        case 0x04:
            return MC_FORMAT_MPEG_AUDIO;
        case 0x81:
            return MC_FORMAT_AC3;
        case 0x80:
            return MC_FORMAT_LPCM;
        case 0x20:
            return MC_FORMAT_OTHER;
        case 0x90:
        case 0x91:
        case 0x92:
            return MC_FORMAT_GRAPHICS + (type - 0x90);
        default:
            return MC_FORMAT_UNHANDLED;
    }
}

// One transport packet's fields.
struct Packet {
    uint32_t pid = 0;
    bool start = false;
    const uint8_t* payload = nullptr;
    size_t size = 0;
};

bool ParsePacket(const uint8_t* p, Packet& out) {
    if (p[0] != 0x47 || (p[1] & 0x80)) {
        return false;  // no sync, or transport error
    }
    out.pid = ((p[1] & 0x1F) << 8) | p[2];
    out.start = (p[1] & 0x40) != 0;
    const int control = (p[3] >> 4) & 3;
    size_t at = 4;
    if (control & 2) {
        at += 1 + size_t(p[4]);
    }
    if (!(control & 1) || at >= 188) {
        out.size = 0;
        return true;
    }
    out.payload = p + at;
    out.size = 188 - at;
    return true;
}

// A section that starts in this packet's payload (after the pointer
// field), checked for length and checksum. Returns: false when unusable.
bool Section(const Packet& pk, const uint8_t*& section, size_t& length) {
    if (!pk.start || pk.size < 1) {
        return false;
    }
    const size_t at = 1 + size_t(pk.payload[0]);
    if (at + 3 > pk.size) {
        return false;
    }
    const uint8_t* s = pk.payload + at;
    length = 3 + (((s[1] & 0x0F) << 8) | s[2]);
    if (at + length > pk.size || length < 12 || kavro::mcsdk::Crc32Mpeg(s, length) != 0) {
        return false;
    }
    section = s;
    return true;
}

}  // namespace

struct mpgdmux {
    FILE* file = nullptr;
    uint64_t size = 0;
    uint32_t packetSize = 188;
    uint64_t position = 0;
    bool haveTables = false;
    std::vector<Program> programs;
    std::map<uint32_t, Route> routes;  // by PID

    ~mpgdmux() { close(); }
    void close() {
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
        routes.clear();
    }
    // Reads the packet at `pos`; false at the end.
    bool packetAt(uint64_t pos, uint8_t* out) {
        if (pos + packetSize > size || std::fseek(file, long(pos), SEEK_SET) != 0) {
            return false;
        }
        return std::fread(out, 1, packetSize, file) == packetSize;
    }
    void readTables();
    void deliver(Route& r);
    void packet(const Packet& pk);
};

void mpgdmux::readTables() {
    uint8_t buf[192];
    bool havePat = false;
    const uint64_t limit = size < kScanLimit ? size : kScanLimit;
    for (uint64_t pos = 0; pos + packetSize <= limit; pos += packetSize) {
        if (!packetAt(pos, buf)) {
            break;
        }
        Packet pk;
        if (!ParsePacket(buf + (packetSize - 188), pk)) {
            continue;
        }
        const uint8_t* s = nullptr;
        size_t length = 0;
        if (!Section(pk, s, length)) {
            continue;
        }
        if (!havePat && pk.pid == 0 && s[0] == 0x00) {
            for (size_t i = 8; i + 4 <= length - 4; i += 4) {
                const uint32_t number = (s[i] << 8) | s[i + 1];
                if (number != 0) {
                    Program p;
                    p.number = number;
                    p.pmtPid = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
                    programs.push_back(p);
                }
            }
            havePat = true;
            continue;
        }
        if (!havePat || s[0] != 0x02) {
            continue;
        }
        bool all = true;
        for (Program& p : programs) {
            if (!p.found && p.pmtPid == pk.pid && uint32_t((s[3] << 8) | s[4]) == p.number) {
                p.pcrPid = ((s[8] & 0x1F) << 8) | s[9];
                size_t i = 12 + (((s[10] & 0x0F) << 8) | s[11]);
                while (i + 5 <= length - 4) {
                    Stream st;
                    st.type = s[i];
                    st.pid = ((s[i + 1] & 0x1F) << 8) | s[i + 2];
                    st.format = FormatOf(st.type);
                    p.streams.push_back(st);
                    i += 5 + (((s[i + 3] & 0x0F) << 8) | s[i + 4]);
                }
                p.found = true;
            }
            all = all && p.found;
        }
        if (all) {
            break;
        }
    }
    haveTables = havePat;
}

void mpgdmux::deliver(Route& r) {
    if (!r.started) {
        return;
    }
    r.started = false;
    size_t skip = r.lpcm ? 4 : 0;
    if (r.payload.size() <= skip) {
        r.payload.clear();
        return;
    }
    const uint32_t n = static_cast<uint32_t>(r.payload.size() - skip);
    if (r.bs->usable_bytes(r.bs) < n) {
        std::fprintf(stderr, "mpegDemux: stream %u payload of %u bytes dropped, its fifo is full\n", r.streamIndex, n);
    } else {
        const uint32_t written = r.bs->copybytes(r.bs, r.payload.data() + skip, n);
        mpgdmux_write_notice notice{};
        notice.stream = r.streamIndex;
        notice.bytes = written;
        r.bs->auxinfo(r.bs, 0, MC_NOTIFY_WRITE, &notice, MC_NOTIFY_WRITE_SIZE);
    }
    r.payload.clear();
}

void mpgdmux::packet(const Packet& pk) {
    auto it = routes.find(pk.pid);
    if (it == routes.end() || pk.size == 0) {
        return;
    }
    Route& r = it->second;
    const uint8_t* data = pk.payload;
    size_t size = pk.size;
    if (pk.start) {
        deliver(r);
        if (size < 9 || data[0] != 0 || data[1] != 0 || data[2] != 1) {
            return;
        }
        const uint32_t packetLength = (data[4] << 8) | data[5];
        const size_t header = 9 + size_t(data[8]);
        if (header > size || (packetLength != 0 && packetLength + 6 < header)) {
            return;
        }
        r.expected = packetLength == 0 ? 0 : static_cast<uint32_t>(packetLength + 6 - header);
        r.started = true;
        data += header;
        size -= header;
    }
    if (!r.started) {
        return;
    }
    r.payload.insert(r.payload.end(), data, data + size);
    if (r.expected != 0 && r.payload.size() >= r.expected) {
        r.payload.resize(r.expected);
        deliver(r);
    }
}

extern "C" {

mpgdmux_tt* mpegDemuxNew(mc_get_rc_t, void*, const mpgdmux_settings*) {
    return new (std::nothrow) mpgdmux;
}

int32_t mpegDemuxOpen(mpgdmux_tt* d, void*, const char* path) {
    if (!d || !path) {
        return 1;
    }
    d->close();
    d->programs.clear();
    d->file = std::fopen(path, "rb");
    if (!d->file) {
        return 1;
    }
    std::fseek(d->file, 0, SEEK_END);
    const long end = std::ftell(d->file);
    d->size = end > 0 ? uint64_t(end) : 0;
    uint8_t head[400] = {};
    std::fseek(d->file, 0, SEEK_SET);
    const size_t got = std::fread(head, 1, sizeof head, d->file);
    auto syncAt = [&](size_t first, size_t step) {
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = first + k * step;
            if (at < got && head[at] != 0x47) {
                return false;
            }
        }
        return first < got && head[first] == 0x47;
    };
    if (got >= 188 && syncAt(0, 188)) {
        d->packetSize = 188;
    } else if (got >= 192 && syncAt(4, 192)) {
        d->packetSize = 192;
    } else {
        d->close();
        return 1;
    }
    d->readTables();
    d->position = 0;
    return 0;
}

int32_t mpegDemuxGetFileInfo(mpgdmux_tt* d, mpgdmux_file_info* info) {
    if (!d || !info || !d->file || !d->haveTables) {
        return 1;
    }
    info->program_count = static_cast<uint32_t>(d->programs.size());
    info->packet_size = d->packetSize;
    info->file_size = d->size;
    return 0;
}

int32_t mpegDemuxGetProgramInfo(mpgdmux_tt* d, mpgdmux_program_info* info, int32_t program) {
    if (!d || !info || program < 0 || size_t(program) >= d->programs.size() || !d->programs[size_t(program)].found) {
        return 1;
    }
    const Program& p = d->programs[size_t(program)];
    info->program_number = p.number;
    info->pmt_pid = p.pmtPid;
    info->pcr_pid = p.pcrPid;
    info->stream_count = static_cast<uint32_t>(p.streams.size());
    return 0;
}

int32_t mpegDemuxGetStreamInfo(mpgdmux_tt* d, mpgdmux_stream_info* info, int32_t program, int32_t stream) {
    if (!d || !info || program < 0 || size_t(program) >= d->programs.size()) {
        return 1;
    }
    const Program& p = d->programs[size_t(program)];
    if (stream < 0 || size_t(stream) >= p.streams.size()) {
        return 1;
    }
    const Stream& s = p.streams[size_t(stream)];
    info->stream_type = s.type;
    info->format = s.format;
    info->pid = s.pid;
    return 0;
}

int32_t mpegDemuxNewParser(mpgdmux_tt* d, const mpgdmux_parser_settings*) {
    return d && d->file ? 1 : 0;
}

int32_t mpegDemuxAddStream(mpgdmux_tt* d, int32_t, const mpgdmux_stream_settings* s) {
    if (!d || !s || !s->bs || s->program < 0 || size_t(s->program) >= d->programs.size()) {
        return 1;
    }
    const Program& p = d->programs[size_t(s->program)];
    if (s->stream < 0 || size_t(s->stream) >= p.streams.size()) {
        return 1;
    }
    const Stream& st = p.streams[size_t(s->stream)];
    Route r;
    r.bs = s->bs;
    r.streamIndex = static_cast<uint32_t>(s->stream);
    r.lpcm = st.format == MC_FORMAT_LPCM;
    d->routes[st.pid] = std::move(r);
    return 0;
}

int64_t mpegDemuxSeek(mpgdmux_tt* d, int32_t, int64_t position) {
    if (!d || !d->file || position < 0) {
        return -1;
    }
    const uint64_t step = d->packetSize;
    d->position = (uint64_t(position) + step - 1) / step * step;
    for (auto& [pid, r] : d->routes) {
        r.payload.clear();
        r.started = false;
    }
    return static_cast<int64_t>(d->position);
}

int32_t mpegDemuxPush(mpgdmux_tt* d, int32_t) {
    if (!d || !d->file) {
        return 0;
    }
    uint8_t buf[192 * kPacketsPerPush];
    const uint64_t left = d->size > d->position ? d->size - d->position : 0;
    const uint64_t packets = std::min<uint64_t>(left / d->packetSize, kPacketsPerPush);
    if (packets == 0) {
        for (auto& [pid, r] : d->routes) {
            d->deliver(r);
        }
        return 0;
    }
    const size_t bytes = size_t(packets) * d->packetSize;
    if (std::fseek(d->file, long(d->position), SEEK_SET) != 0 || std::fread(buf, 1, bytes, d->file) != bytes) {
        d->position = d->size;
        return 1;
    }
    d->position += bytes;
    for (size_t i = 0; i < packets; ++i) {
        Packet pk;
        if (ParsePacket(buf + i * d->packetSize + (d->packetSize - 188), pk)) {
            d->packet(pk);
        }
    }
    return static_cast<int32_t>(bytes);
}

void mpegDemuxClose(mpgdmux_tt* d) {
    if (d) {
        d->close();
    }
}

void mpegDemuxFree(mpgdmux_tt* d) {
    delete d;
}

mpegin_tt* mpegInNew(mc_get_rc_t, void*) {
    return new (std::nothrow) mpegin_tt{};
}

int32_t mpegInOpen(mpegin_tt* reader, const char* path) {
    if (!reader) {
        return 0;
    }
    reader->frame_count = 0;
    mpgdmux d;
    if (mpegDemuxOpen(&d, nullptr, path) != 0 || !d.haveTables) {
        return 0;
    }
    uint32_t pid = 0x2000;
    for (const Program& p : d.programs) {
        for (const Stream& s : p.streams) {
            if (s.format == MC_FORMAT_VIDEO && pid == 0x2000) {
                pid = s.pid;
            }
        }
    }
    uint8_t buf[192];
    uint32_t count = 0;
    for (uint64_t pos = 0; d.packetAt(pos, buf); pos += d.packetSize) {
        Packet pk;
        if (ParsePacket(buf + (d.packetSize - 188), pk) && pk.pid == pid && pk.start) {
            ++count;
        }
    }
    reader->frame_count = count;
    reader->flags = 1;
    return 1;
}

void mpegInClose(mpegin_tt* reader) {
    if (reader) {
        reader->flags = 0;
    }
}

void mpegInFree(mpegin_tt* reader) {
    delete reader;
}

}  // extern "C"
