/*
 * Holds a whole file or block in memory and reads it as a stream of bit fields, decoded into typed
 * Values. The reading place is a byte position plus a bit offset of 0 to 7. window() and the Get
 * methods only peek, while Item() moves the place on by the field's width. Both let
 * BufferBitShift() align the bytes, and Item() then hands them to decode(). An init method has to
 * supply the data first, and it clears whatever an earlier one left. Fields that run past the end
 * come back short or filled with zeros.
 */
#include "kavro/Avscope/AAA_AnalyzerBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "kavro/Avscope/AvscopeLog.h"
#include "kavro/fileutils/KavroFileURL.h"

namespace kavro::avscope {

namespace {

std::string format(const char* fmt, unsigned a, unsigned b, unsigned c, unsigned d) {
    char text[32];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}

std::string hexByte(const char* fmt, unsigned b) {
    char text[32];
    std::snprintf(text, sizeof text, fmt, b);
    return text;
}

const char* characterSetName(uint8_t code) {
    static const char* const isoParts[] = {"ISO 8859-1", "ISO 8859-2", "ISO 8859-3", "ISO 8859-4", "ISO 8859-5",
                                           "ISO 8859-6", "ISO 8859-7", "ISO 8859-8", "ISO 8859-9"};
    switch (code) {
        case 0x01:
            return "UTF-8";
        case 0x02:
            return "UTF-16 Big Endian";
        case 0x03:
            return "Shift JIS";
        case 0x04:
            return "EUC-KR";
        case 0x05:
            return "GB18030-2000";
        case 0x06:
            return "CN-GB";
        case 0x07:
            return "BIG5";
        case 0x81:
            return "ISDB";
        case 0x90:
            return "ASCII";
        default:
            return code >= 0x91 && code <= 0x99 ? isoParts[code - 0x91] : "unknown";
    }
}

// The high nibble counts tens and the low nibble units, so 0x59 gives 59. Nibbles above 9 are not
// rejected: 0x1F gives 25.
int bcd(uint8_t b) {
    return 10 * (b >> 4) + (b & 0x0F);
}

// Seven BCD bytes as a calendar time in the process's time zone.
Value dateOf(const std::vector<uint8_t>& b) {
    auto at = [&](size_t i) { return i < b.size() ? b[i] : uint8_t{0}; };
    struct tm t {};
    // The first two bytes are century and year: 0x20 0x11 gives 2011, stored as 111 because
    // tm_year counts from 1900. Months count from 0 in tm_mon, hence the 1 taken off below.
    t.tm_year = 100 * bcd(at(0)) + bcd(at(1)) - 1900;
    t.tm_mon = bcd(at(2)) - 1;
    t.tm_mday = bcd(at(3));
    t.tm_hour = bcd(at(4));
    t.tm_min = bcd(at(5));
    t.tm_sec = bcd(at(6));
    // A negative value lets mktime() work out whether daylight saving time applied; 0 would shift
    // summer times by an hour in zones that use it.
    t.tm_isdst = -1;
    return Value::Date(static_cast<int64_t>(mktime(&t)));
}

// `n` is the field's width in bits, but `b` may hold fewer bytes when the data ended early; at()
// then supplies zeros for the lacking ones.
Value decode(AAA_AnalyzerBase::ItemType type, uint64_t n, std::vector<uint8_t> b) {
    auto at = [&](size_t i) { return i < b.size() ? b[i] : uint8_t{0}; };
    const uint8_t b0 = at(0);
    using T = AAA_AnalyzerBase;
    switch (type) {
        case T::Raw:
            return Value::Data(std::move(b));
        case T::BigEndian:
            if (n == 16) {
                return Value::Int(at(0) * 256 + at(1));
            }
            if (n == 32) {
                const uint32_t v = (uint32_t{at(0)} << 24) | (uint32_t{at(1)} << 16) | (uint32_t{at(2)} << 8) | at(3);
                // The cast makes 32-bit fields signed: FF FF FF FF gives -1, not 4294967295. The
                // 16-bit case above stays unsigned.
                return Value::Int(static_cast<int32_t>(v));
            }
            // A width of up to 8 bits sits in one aligned byte. Widths without a case here, such
            // as 24, give -1.
            return Value::Int(n <= 8 ? b0 : -1);
        case T::Timecode:
            // The bytes run from frames up to hours, and the masks strip the flag bits above the
            // BCD digits. Printing BCD as hex shows its decimal digits: 12 34 56 01 gives
            // "01:56:34:12".
            return Value::Text(format("%02x:%02x:%02x:%02x", at(3) & 0x3F, at(2) & 0x7F, at(1) & 0x7F, b0 & 0x3F));
        case T::TimeZone: {
            // Bit 0 adds half an hour, bits 1 to 4 are the hours, bit 5 is the minus sign and bit
            // 6 marks DST. 0x52 gives "+9:00 DST"; 0x13 gives "+9:30 ", with the space kept.
            const int h = (b0 >> 1) & 0x0F;
            if (h == 15) {
                return Value::Text("UNDEFINED");
            }
            return Value::Text(std::string((b0 & 0x20) != 0 ? "-" : "+") + std::to_string(h) + ":" +
                               ((b0 & 0x01) != 0 ? "30" : "00") + " " + ((b0 & 0x40) != 0 ? "DST" : ""));
        }
        case T::CharacterSet:
            return Value::Text(characterSetName(b0));
        case T::DateTime:
            return dateOf(b);
        case T::PulldownType:
            return Value::Text(b0 == 0 ? "no pulldown" : b0 == 1 ? "2:2" : b0 == 2 ? "3:2" : hexByte("0x%02x", b0));
        case T::HorizontalSize: {
            static const int sizes[] = {0, 1920, 1440, 1280, 720};
            // Codes 1 to 4 select a width; any other code is returned as it stands, so a result of
            // 7 is a code and not a width.
            return Value::Int(b0 >= 1 && b0 <= 4 ? sizes[b0] : b0);
        }
        case T::PlayListAttribute:
            return Value::Text(b0 == 1   ? "Real Playlist"
                               : b0 == 2 ? "Virtual Playlist"
                                         : hexByte("reserved (%02x)", b0));
        case T::BinaryGroup:
            if (n != 32 || (at(0) == 0xFF && at(1) == 0xFF && at(2) == 0xFF && at(3) == 0xFF)) {
                return Value::Text("UNDEFINED");
            }
            return Value::Text(format("%02x:%02x:%02x:%02x", b0, at(1), at(2), at(3)));
        case T::ProTimecode:
            return Value::Text(b0 == 1 ? "Increment" : b0 == 2 ? "UnIncrement" : b0 == 3 ? "NoTC" : "reserved");
        case T::FrameRate: {
            // This start value serves code 1 and also every code without a case below. The rates
            // are computed as float and widened on return, so 23.976 here is not bit-equal to the
            // double 24000.0 / 1001.0.
            float rate = 24000.0f / 1001.0f;
            switch (b0) {
                case 2:
                    rate = 24.0f;
                    break;
                case 3:
                    rate = 25.0f;
                    break;
                case 4:
                    rate = 30000.0f / 1001.0f;
                    break;
                case 5:
                    rate = 50.0f;
                    break;
                case 6:
                case 7:
                    rate = 60000.0f / 1001.0f;
                    break;
                default:
                    break;
            }
            return Value::Real(rate);
        }
        case T::SamplingFrequency:
            if (b0 == 1) {
                return Value::Real(48000.0);
            }
            if (b0 == 4) {
                return Value::Real(96000.0);
            }
            if (b0 == 5) {
                return Value::Real(192000.0);
            }
            // Codes without a known frequency stay Int, so the value's kind tells a frequency
            // (Real) from a bare code.
            return Value::Int(b0);
        case T::VideoFormat: {
            static const char* const formats[] = {"reserved", "480i", "576i", "480p", "1080i", "720p", "1080p"};
            return Value::Text(b0 <= 6 ? formats[b0] : "reserved");
        }
        case T::AspectRatio:
            return Value::Text(b0 == 2 ? "4:3" : b0 == 3 ? "16:9" : hexByte("0x%02x", b0));
        default:
            return Value();
    }
}

}  // namespace

// Uses the first four bytes. Lacking ones count as zeros at the low end, so the single byte 0x12
// gives 0x12000000.
uint32_t NumberFromDataBE(const std::vector<uint8_t>& data) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        v = (v << 8) | (i < data.size() ? data[i] : 0);
    }
    return v;
}

uint16_t NumberFromData16BE(const std::vector<uint8_t>& data) {
    const unsigned hi = !data.empty() ? data[0] : 0;
    const unsigned lo = data.size() > 1 ? data[1] : 0;
    return static_cast<uint16_t>((hi << 8) | lo);
}

// Aligns a field of `n` bits that starts `k` bits into the buffer, so that its last bit becomes
// the lowest bit of the last byte. Works in place and lowers `*length` when the first byte falls
// away.
void BufferBitShift(uint8_t* buffer, uint64_t n, uint32_t k, size_t* length) {
    size_t len = *length;
    // Clear the first k bits.
    for (uint32_t i = 0; i < k && i / 8 < len; ++i) {
        buffer[i / 8] = static_cast<uint8_t>(buffer[i / 8] & ~(0x80u >> (i % 8)));
    }
    const uint32_t s = static_cast<uint32_t>((n + k) % 8);
    if (s == 0) {
        return;
    }
    const uint32_t shift = 8 - s;
    if (len > 0) {
        // Runs from the last byte to the first, because each byte takes its carry from the still
        // unshifted byte before it.
        for (size_t i = len; i-- > 0;) {
            const unsigned carry = i > 0 ? static_cast<unsigned>(buffer[i - 1]) << (8 - shift) : 0;
            buffer[i] = static_cast<uint8_t>((buffer[i] >> shift) | (carry & 0xFF));
        }
    }
    // Here no field bits are left in the first byte, so it is dropped. Eight bits at offset 4 of
    // AB CD become 0B CD, then 00 BC, then BC.
    if (shift + k >= 8 && len > 0) {
        std::memmove(buffer, buffer + 1, len - 1);
        --len;
    }
    *length = len;
}

const char* AAA_AnalyzerBase::ItemTypeName(ItemType type) {
    // Indexed by the enum's value, so the order of the names has to follow the order of ItemType.
    static const char* const names[kItemTypeCount] = {
        "Raw",          "BigEndian", "Padding",           "String",         "Timecode",         "Timezone",
        "CharacterSet", "DateTime",  "Pulldown",          "HorizontalSize", "PlaylistAttribte", "BinaryGroup",
        "PROTimecode",  "Framerate", "SamplingFrequency", "VideoFormat",    "AspectRatio"};
    return type >= 0 && type < kItemTypeCount ? names[type] : "";
}

AAA_AnalyzerBase::AAA_AnalyzerBase() = default;
AAA_AnalyzerBase::~AAA_AnalyzerBase() = default;

void AAA_AnalyzerBase::reset() {
    readBuffer_.reset();
    position_ = 0;
    positionBitOffset_ = 0;
    filePath_.clear();
    hasFilePath_ = false;
    loggedEnd_ = false;
    cardDictionary_ = Value();
}

void AAA_AnalyzerBase::initWithURL(const std::string& url) {
    reset();
    KavroFileURLRef location = KavroFileURL::URLWithString(url);
    if (!location) {
        return;
    }
    // The path is kept even if reading fails below, so a known path does not mean that there is
    // data.
    filePath_ = location->Path();
    hasFilePath_ = true;
    std::ifstream in(filePath_, std::ios::binary);
    if (!in) {
        return;
    }
    auto bytes =
        std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.bad()) {
        readBuffer_ = std::move(bytes);
    }
}

void AAA_AnalyzerBase::initWithPath(const std::string& path) {
    KavroFileURLRef location = KavroFileURL::FileURLWithPath(path);
    if (!location) {
        reset();
        return;
    }
    initWithURL(location->AbsoluteString());
}

void AAA_AnalyzerBase::initWithData(std::shared_ptr<const std::vector<uint8_t>> data) {
    reset();
    readBuffer_ = std::move(data);
}

// Copies the bytes that the next `n` bits touch, without moving the place. Twelve bits at offset 6
// touch (6 + 12 + 7) / 8 = 3 bytes and come back aligned in 2.
std::vector<uint8_t> AAA_AnalyzerBase::window(uint64_t n) {
    const uint64_t want = (positionBitOffset_ + n + 7) / 8;
    const uint64_t length = dataLength();
    const uint64_t have = position_ < length ? std::min(want, length - position_) : 0;
    // The window beyond the data is zeros; it is never larger than what
    // remains plus the few bytes of the widest peek.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(want, have + 8)), 0);
    if (have > 0) {
        std::memcpy(buf.data(), readBuffer_->data() + position_,
                    static_cast<size_t>(std::min<uint64_t>(have, buf.size())));
    }
    size_t len = buf.size();
    BufferBitShift(buf.data(), n, positionBitOffset_, &len);
    buf.resize(len);
    return buf;
}

uint32_t AAA_AnalyzerBase::GetIndicator() {
    return NumberFromDataBE(window(32));
}

uint32_t AAA_AnalyzerBase::ReadIndicator() {
    const uint32_t v = GetIndicator();
    position_ += 4;
    return v;
}

// Returns the first aligned byte: the whole field for up to 8 bits, only its top part for wider
// ones.
uint8_t AAA_AnalyzerBase::GetTagID(uint64_t n) {
    const std::vector<uint8_t> b = window(n);
    return b.empty() ? 0 : b[0];
}

std::vector<uint8_t> AAA_AnalyzerBase::GetValue(uint64_t n, ItemType) {
    return window(n);
}

Value AAA_AnalyzerBase::Item(uint64_t n, ItemType type) {
    const uint64_t p = position_;
    const uint32_t o = positionBitOffset_;
    uint64_t count = (o + n + 7) / 8;
    // The place moves by the full width before the length is checked, so a field cut short by the
    // end still counts as consumed. Twelve bits at offset 6 move it 2 bytes on, to offset 2.
    position_ = p + (o + n) / 8;
    positionBitOffset_ = static_cast<uint32_t>((o + n) % 8);
    // Padding is skipped without touching the data, so it never logs an underflow.
    if (type == Padding) {
        return Value();
    }
    const uint64_t length = dataLength();
    if (p + count > length) {
        Log("Read item underflow (%llu.%llu) %llu", static_cast<unsigned long long>(p),
            static_cast<unsigned long long>(count), static_cast<unsigned long long>(length));
        count = p < length ? length - p : 0;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(count), 0);
    if (count > 0) {
        std::memcpy(buf.data(), readBuffer_->data() + p, static_cast<size_t>(count));
    }
    size_t len = buf.size();
    BufferBitShift(buf.data(), n, o, &len);
    buf.resize(len);
    return decode(type, n, std::move(buf));
}

// Consumes the whole field of `n` bits whatever `length` says, which keeps the next item in place.
// A `length` beyond the field is cut to the bytes read.
std::string AAA_AnalyzerBase::ItemString(uint64_t n, uint64_t length) {
    const Value raw = Item(n, Raw);
    const std::vector<uint8_t>& b = raw.asBytes();
    const size_t take = static_cast<size_t>(std::min<uint64_t>(length, b.size()));
    std::string text;
    text.reserve(take);
    for (size_t i = 0; i < take; ++i) {
        text += b[i] < 0x80 ? static_cast<char>(b[i]) : '?';
    }
    return text;
}

// Moves forward only. An address behind the place, or at or past the end of the data, is refused
// and leaves the place unchanged.
bool AAA_AnalyzerBase::JumpTo(uint64_t address) {
    if (address < position_ || address >= dataLength()) {
        return false;
    }
    Item((address - position_) * 8, Padding);
    return true;
}

bool AAA_AnalyzerBase::StopAtEnd(const char* what) {
    if (!AtEnd()) {
        return false;
    }
    // Logged once per loaded input, however many loops stop here; reset() rearms it.
    if (!loggedEnd_) {
        loggedEnd_ = true;
        Log("%s stops at the end of the data", what);
    }
    return true;
}

}  // namespace kavro::avscope
