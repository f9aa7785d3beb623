/*
 * Decodes one video stream into picture buffers with an MVC, H.264 or MPEG decoder. initWithStream
 * and openVideoDecode come first, then readVideoHeader sizes image_ and hands it to the decoder.
 * From there bytes reach the decoder either from the caller through readVideoPacket or from the
 * fifo through readVideo and drainVideo. A copied picture sets frameComplete_ or
 * MVCFrameComplete_, which holds back further pictures of that view until the flag is cleared, as
 * getVideoData and getMVCVideoData do when they copy the picture out. The getters for size and
 * timing prefer videoHeader_ and fall back to videoSequence_ or the defaults.
 */
#include "kavro/Decobridge/MCVideoStream.h"

#include <cstdio>
#include <cstring>

#include "kavro/Decobridge/DecobridgeLog.h"

namespace kavro::decobridge {

namespace {

// The five-char array reference accepts a four-letter literal plus its terminator and nothing
// longer or shorter. Being constexpr, the result can serve as a case label.
constexpr uint32_t Code(const char (&c)[5]) {
    return MC_FOURCC(c[0], c[1], c[2], c[3]);
}

// Largest image a stream may ask for: what a 32-bit size holds.
constexpr uint64_t kMaxImageBytes = INT32_MAX;
// Largest picture a stream may declare, in 16 x 16 macroblocks: the most any
// H.264 level allows (8192 x 4352), more than MPEG-2's high level. A few
// corrupt header bytes must not make the reader allocate gigabytes.
constexpr uint64_t kMaxPictureMacroblocks = 139264;

}  // namespace

// Serves buffer sizing rather than exact layout: I420 averages 1.5 bytes per pixel but counts as 3
// here, so its buffer is larger than the picture. Codes are case-sensitive, which is why YUY2 and
// YuYv are separate entries.
extern "C" int32_t PixelSize(uint32_t fourCC) {
    switch (fourCC) {
        case Code("I420"):
        case Code("YV12"):
        case Code("BGR3"):
        case Code("R24C"):
            return 3;
        case Code("YUY2"):
        case Code("R555"):
        case Code("R565"):
        case Code("YV16"):
        case Code("UYVY"):
        case Code("YuYv"):
        case Code("UyVy"):
            return 2;
        case Code("BGR4"):
        case Code("BGRA"):
        case Code("VUYA"):
        case Code("ARGB"):
        case Code("R32C"):
        case Code("AYUV"):
            return 4;
        // An unknown format gets the largest value of the switch, so imageGeometry reserves more
        // rather than less.
        default:
            return 6;
    }
}

MCVideoStream::~MCVideoStream() {
    Log("dealloc videoStream");
    // The base destructor closes the decoder as well; the second call finds a null pointer and
    // does nothing.
    closeDecoder();
}

void MCVideoStream::initWithStream(int32_t stream, int32_t program, fifo_buf_struct* fifo, int32_t type) {
    MainConceptStreamInfo::initWithStream(stream, program, fifo);
    // Must be known before openVideoDecode, which picks the decoder from it. Any type other than
    // 27 leads to the MPEG decoder unless isMVC_ is set.
    isAVC_ = type == 27;
}

// Stores the values used when the stream itself gives no size or rate. The rate becomes a
// fraction: 23.976 is below 24 and gives 24000/1001, while exactly 24 falls through to the next
// entry and gives 24000/1000.
void MCVideoStream::setDefaultWidth(int32_t width, int32_t height, double f) {
    defaultWidth_ = width;
    defaultHeight_ = height;
    struct Rate {
        double below;
        int32_t scale, units;
    };
    // Must stay sorted by rising bound, because the first entry above f wins.
    static const Rate kRates[] = {{24, 24000, 1001}, {24.01, 24000, 1000}, {25.01, 25, 1},    {30, 30000, 1001},
                                  {30.01, 30, 1},    {50.01, 50, 1},       {60, 60000, 1001}, {60.01, 60, 1}};
    // Stays in force when no bound lies above f, for example at 120.
    defaultScale_ = 30000;
    defaultDuration_ = 1001;
    for (const Rate& r : kRates) {
        if (f < r.below) {
            defaultScale_ = r.scale;
            defaultDuration_ = r.units;
            break;
        }
    }
}

// Returns 1 without a decoder. Callers that compare the result with 0 therefore see a failure.
uint32_t MCVideoStream::request(uint32_t code, uint32_t offset, void* data, uint32_t size) {
    return decodeBufStream_ ? decodeBufStream_->auxinfo(decodeBufStream_, offset, code, data, size) : 1;
}

// Asks the decoder to write a pointer into a local variable. The result stays null if there is no
// decoder or it writes nothing, and this class does not free what it points to.
template <typename T>
T* MCVideoStream::fetch(uint32_t code, uint32_t* result) {
    T* pointer = nullptr;
    const uint32_t r = request(code, 0, &pointer, sizeof pointer);
    if (result) {
        *result = r;
    }
    return pointer;
}

bool MCVideoStream::openVideoDecode() {
    // Makes the next initDecoder run its requests again, since they apply to one opened decoder
    // only.
    decoderInitialized_ = false;
    closeDecoder();
    if (isMVC_) {
        decodeBufStream_ = open_MVCin_Video_stream_ex(get_rc, 0, 0);
    } else if (isAVC_) {
        decodeBufStream_ = open_h264in_Video_stream_ex(get_rc, 0, 0);
    } else {
        decodeBufStream_ = open_MPEGin_Video_stream_ex(get_rc, 0, 0);
    }
    if (!decodeBufStream_) {
        return false;
    }
    // drainVideo works only at status 3. An MVC stream has it from here on, the others reach it
    // when readVideoHeader succeeds.
    status_ = isMVC_ ? 3 : 2;
    return true;
}

// Runs once per opened decoder. Both readVideoHeader and readVideoPacket call it before they push
// bytes, so either may come first.
void MCVideoStream::initDecoder() {
    if (decoderInitialized_ || !decodeBufStream_) {
        return;
    }
    request(MC_REQ_INIT, 0);
    request(MC_REQ_SEEK_INIT, 16);
    request(MC_REQ_SEQ_EXTENSION, 8);
    request(MC_REQ_SEQ_START, 0);
    decoderInitialized_ = true;
}

// Computes row length and image size, and leaves row and size untouched on refusal. For 1920 x
// 1080 in BGRA the row is 4 * 1920 = 7680 bytes, the image 8294400 bytes and the picture 120 * 68
// = 8160 macroblocks.
bool MCVideoStream::imageGeometry(uint32_t format, uint64_t width, uint64_t height, int32_t& row, int32_t& size) const {
    const uint64_t rowBytes = uint64_t(PixelSize(format)) * ((width + 15) / 16 * 16);
    // This product can wrap for absurd sides, but the 65536 limit on each side refuses those, so a
    // wrapped value is not used.
    const uint64_t bytes = rowBytes * height;
    const uint64_t macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
    if (width == 0 || height == 0 || width > 65536 || height > 65536 || macroblocks > kMaxPictureMacroblocks ||
        bytes > kMaxImageBytes) {
        return false;
    }
    // Both casts fit: bytes is at most INT32_MAX, and with a height of at least 1 a row is no
    // longer than the image.
    row = static_cast<int32_t>(rowBytes);
    size = static_cast<int32_t>(bytes);
    return true;
}

// Feeds the first bytes to the decoder and sets up the output picture from the headers it finds.
// The caller must provide at least n readable bytes. Nothing is confirmed to the fifo, so
// bytesInFifo_ keeps its value.
bool MCVideoStream::readVideoHeader(const uint8_t* bytes, int32_t maxSize, uint32_t pixelFormat) {
    const int32_t n = bytesInFifo_ < maxSize ? bytesInFifo_ : maxSize;
    if (!decodeBufStream_ || !bytes || n <= 0) {
        return false;
    }
    initDecoder();
    const uint32_t took = decodeBufStream_->copybytes(decodeBufStream_, const_cast<uint8_t*>(bytes), uint32_t(n));
    bytesInFrame_ += static_cast<int32_t>(took);
    if (took == 0) {
        return false;
    }
    const uint32_t state = request(MC_REQ_STATE);
    if (!((state & MC_STATE_UNIT_PARSED) && (state & MC_STATE_SEQ_HEADER))) {
        // Only reported, not fatal: the header check and the sequence pointer below decide whether
        // to go on.
        std::fputs("Could not find sequence header\n", stderr);
    }
    videoSequence_ = fetch<SEQ_Params>(MC_REQ_GET_SEQ_PARAMS);
    videoHeader_ = nullptr;
    uint32_t exResult = 0;
    videoHeader_ = fetch<SEQ_ParamsEx>(MC_REQ_GET_SEQ_PARAMS_EX, &exResult);
    if (request(MC_REQ_HEADER_CHECK) != 0 || !videoSequence_) {
        return false;
    }
    // Lets the old picture's memory go before the new one is allocated, so both need not exist at
    // once.
    image_.clear();
    image_.shrink_to_fit();
    // The defaults are written into the decoder's own structure, so width(), height(),
    // frameRate(), scale() and units() return them too.
    if (videoHeader_ && exResult != 0 && videoHeader_->width == 0) {
        videoHeader_->width = static_cast<uint32_t>(defaultWidth_);
        videoHeader_->height = static_cast<uint32_t>(defaultHeight_);
        videoHeader_->frame_rate_num = static_cast<uint32_t>(defaultScale_);
        videoHeader_->frame_rate_den = static_cast<uint32_t>(defaultDuration_);
    }
    const uint64_t w = videoHeader_ ? videoHeader_->width : videoSequence_->horizontal_size;
    const uint64_t h = videoHeader_ ? videoHeader_->height : videoSequence_->vertical_size;
    int32_t row = 0;
    int32_t size = 0;
    if (!imageGeometry(pixelFormat, w, h, row, size)) {
        Log("Refused picture geometry %llu x %llu", static_cast<unsigned long long>(w),
            static_cast<unsigned long long>(h));
        return false;
    }
    image_.assign(size_t(size), 0);
    videoOutputFrame_ = frame_tt{};
    videoOutputFrame_.width = static_cast<uint32_t>(w);
    videoOutputFrame_.height = static_cast<uint32_t>(h);
    videoOutputFrame_.four_cc = pixelFormat;
    // Borrows the storage of image_. Whenever image_ is resized, this pointer has to be set again,
    // as sequenceChanged does.
    videoOutputFrame_.plane[0] = image_.data();
    videoOutputFrame_.stride[0] = row;
    videoFrameSize_ = size;
    request(MC_REQ_SET_OUTPUT, 0, &videoOutputFrame_, sizeof videoOutputFrame_);
    status_ = 3;
    frameComplete_ = false;
    return true;
}

// Refits the output buffers after a new sequence header. It needs both headers and changes no
// buffer when either is missing.
void MCVideoStream::sequenceChanged() {
    videoSequence_ = fetch<SEQ_Params>(MC_REQ_GET_SEQ_PARAMS);
    if (!videoHeader_ || !videoSequence_) {
        return;
    }
    int32_t row = 0;
    int32_t size = 0;
    // Rows are sized from the extended header's width but the picture is described by
    // horizontal_size, so a sequence much wider than that header is refused as well.
    if (!imageGeometry(overridePixelFormat_, videoHeader_->width, videoSequence_->vertical_size, row, size) ||
        videoSequence_->horizontal_size > videoHeader_->width + 15) {
        Log("Refused picture geometry %u x %u", videoSequence_->horizontal_size, videoSequence_->vertical_size);
        image_.clear();
        mvcImage_.clear();
        // A null plane makes copyPicture report failure, yet decoding can go on, because the
        // picture is still fetched from the decoder.
        videoOutputFrame_.plane[0] = nullptr;
        videoOutputMVCFrame_.plane[0] = nullptr;
        videoFrameSize_ = 0;
        return;
    }
    // An unchanged size keeps the buffer and with it a picture that has not been handed out yet.
    if (!image_.empty() && image_.size() != size_t(size)) {
        image_.clear();
    }
    if (!mvcImage_.empty() && mvcImage_.size() != size_t(size)) {
        mvcImage_.clear();
    }
    videoOutputFrame_.width = videoSequence_->horizontal_size;
    videoOutputFrame_.height = videoSequence_->vertical_size;
    if (image_.empty()) {
        image_.assign(size_t(size), 0);
    }
    videoOutputFrame_.plane[0] = image_.data();
    videoOutputFrame_.stride[0] = row;
    videoOutputFrame_.four_cc = overridePixelFormat_;
    videoFrameSize_ = size;
    if (isMVC_) {
        // The second view gets its own pixels but shares every other frame setting, so the copy
        // must come before its plane is replaced.
        mvcImage_.assign(size_t(size), 0);
        videoOutputMVCFrame_ = videoOutputFrame_;
        videoOutputMVCFrame_.plane[0] = mvcImage_.data();
    }
}

// True only if there was a buffer to copy into and the decoder answered 0.
bool MCVideoStream::copyPicture(frame_tt& into) {
    const bool copied = into.plane[0] != nullptr;
    // The picture is taken from the decoder either way.
    const uint32_t r = request(MC_REQ_GET_PICTURE, 0, &into, sizeof into);
    return copied && r == 0;
}

// Returns whether a picture was fetched from the decoder, even if copying it failed. returnNow
// tells the caller's loop to stop because a picture is waiting.
bool MCVideoStream::takePicture(bool& returnNow) {
    // A picture already waiting is never overwritten: the new one stays in
    // the decoder until the waiting one has been handed out.
    returnNow = false;
    if (isMVC_) {
        uint32_t view = 0;
        // The answer to the request, not the value written to view, tells which of the two views
        // is ready.
        const bool second = request(MC_REQ_MVC_VIEW, 0, &view, sizeof view) != 0;
        if (second ? MVCFrameComplete_ : frameComplete_) {
            returnNow = true;
            return false;
        }
        if (second) {
            // A copied MVC view does not set returnNow, so the caller can go on to the other view.
            // framesDecoded_ counts the first view only, which makes a stereo pair one frame.
            MVCFrameComplete_ = copyPicture(videoOutputMVCFrame_);
        } else if (copyPicture(videoOutputFrame_)) {
            ++framesDecoded_;
            frameComplete_ = true;
        }
        return true;
    }
    if (frameComplete_) {
        returnNow = true;
        return false;
    }
    if (copyPicture(videoOutputFrame_)) {
        ++framesDecoded_;
        frameComplete_ = true;
        returnNow = true;
    }
    return true;
}

// Pushes the caller's bytes and returns how many were taken. That may be fewer than count, since
// the loop stops at a finished picture, so the caller has to offer the rest again.
int32_t MCVideoStream::readVideoPacket(const uint8_t* bytes, int32_t count) {
    if (!decodeBufStream_ || !bytes) {
        return 0;
    }
    initDecoder();
    if (count < 1) {
        return 0;
    }
    int32_t taken = 0;
    int idle = 0;  // pushes in a row that took nothing
    while (taken < count) {
        const uint32_t took =
            decodeBufStream_->copybytes(decodeBufStream_, const_cast<uint8_t*>(bytes + taken), uint32_t(count - taken));
        taken += static_cast<int32_t>(took);
        bytesInFrame_ += static_cast<int32_t>(took);
        const uint32_t state = request(MC_REQ_STATE);
        idle = took == 0 ? idle + 1 : 0;
        if (!(state & MC_STATE_UNIT_PARSED)) {
            if (took == 0) {
                break;  // the decoder takes nothing more: no endless pushing
            }
            continue;
        }
        // Comes before the picture is fetched, so that a picture following a new header lands in
        // buffers of the new size.
        if (state & MC_STATE_SEQ_HEADER) {
            if (state & MC_STATE_SEQ_EXTENDED) {
                videoHeader_ = fetch<SEQ_ParamsEx>(MC_REQ_GET_SEQ_PARAMS_EX);
            }
            sequenceChanged();
        }
        if (state & MC_STATE_PICTURE_READY) {
            bool returnNow = false;
            takePicture(returnNow);
            if (returnNow) {
                return taken;
            }
        }
        // A parsed unit may come out without any byte being taken, so two such rounds are
        // tolerated and the third in a row ends the loop.
        if (idle > 2) {
            break;
        }
    }
    return taken;
}

// Moves bytes from the fifo to the decoder until a picture is complete, the fifo runs dry or the
// decoder takes nothing. It does nothing while a picture is still waiting.
void MCVideoStream::readVideo(int32_t maxSize) {
    if (frameComplete_ || !decodeBufStream_) {
        return;
    }
    uint32_t took = 1;
    while (bytesInFifo_ > 0 && took > 0) {
        const int32_t n = maxSize < bytesInFifo_ ? maxSize : bytesInFifo_;
        // Returns null when fewer than 4 bytes are announced, so a short remainder stays in the
        // fifo for a later call.
        uint8_t* window = requestData(n);
        if (!window) {
            break;
        }
        took = decodeBufStream_->copybytes(decodeBufStream_, window, uint32_t(n));
        bytesInFrame_ += static_cast<int32_t>(took);
        const uint32_t state = request(MC_REQ_PARSE_STATE);
        if (state & MC_STATE_UNIT_PARSED) {
            uint32_t units = 0;
            request(MC_REQ_UNIT_PARSED, 0, &units, sizeof units);
        }
        if (state & MC_STATE_SEQ_HEADER) {
            if (isAVC_) {
                videoHeader_ = fetch<SEQ_ParamsEx>(MC_REQ_GET_SEQ_PARAMS_EX);
            } else {
                videoSequence_ = fetch<SEQ_Params>(MC_REQ_GET_SEQ_PARAMS);
            }
        }
        if (state & MC_STATE_PICTURE_READY) {
            const bool copied = copyPicture(videoOutputFrame_);
            request(MC_REQ_STATE);
            if (copied) {
                if (!frameComplete_) {
                    ++framesDecoded_;
                }
                frameComplete_ = true;
            }
        }
        // Only after copybytes has read the window may its bytes be released, and only as many as
        // were taken; the rest is offered again in the next round.
        confirmData(static_cast<int32_t>(took));
        if (bytesInFifo_ > 0 && !frameComplete_) {
            Log("Looping around readVideo");
        }
        if (frameComplete_) {
            break;
        }
    }
}

// Empties the fifos into the decoder at the end of the stream. It returns 1 if a picture is ready
// but leaves that picture in the decoder for nextDrainedPicture.
int32_t MCVideoStream::drainVideo() {
    if (!decodeBufStream_ || status_ != 3) {
        return 0;
    }
    // The member pointers let one loop serve both fifos. announced is a copy of the byte count,
    // while confirm lowers the member itself.
    auto pushAll = [&](int32_t announced, uint8_t* (MainConceptStreamInfo::*req)(int32_t),
                       void (MainConceptStreamInfo::*confirm)(int32_t)) {
        int idle = 0;  // pushes in a row that took nothing (a unit may come out without taking)
        while (announced > 0 && idle < 3) {
            // Pushes at most 1 MiB at a time: 2500000 bytes go as 1048576, 1048576 and 402848 if
            // the decoder takes everything.
            const int32_t n = announced < 0x100000 ? announced : 0x100000;
            uint8_t* window = (this->*req)(n);
            if (!window) {
                return;
            }
            const uint32_t took = decodeBufStream_->copybytes(decodeBufStream_, window, uint32_t(n));
            (this->*confirm)(static_cast<int32_t>(took));
            idle = took == 0 ? idle + 1 : 0;
            announced -= static_cast<int32_t>(took);
        }
    };
    pushAll(bytesInFifo_, &MainConceptStreamInfo::requestData, &MainConceptStreamInfo::confirmData);
    if (isMVC_) {
        pushAll(bytesInMVCFifo_, &MainConceptStreamInfo::requestMVCData, &MainConceptStreamInfo::confirmMVCData);
    }
    // The empty push has to follow both fifos, as it tells the decoder that no more data comes.
    decodeBufStream_->copybytes(decodeBufStream_, nullptr, 0);
    const uint32_t state = request(MC_REQ_STATE);
    if (state & MC_STATE_SEQ_HEADER) {
        videoHeader_ = fetch<SEQ_ParamsEx>(MC_REQ_GET_SEQ_PARAMS_EX);
        sequenceChanged();
    }
    return (state & MC_STATE_PICTURE_READY) ? 1 : 0;
}

// Also returns false while an earlier picture of the same view is waiting. That one must be handed
// out first; the new one stays in the decoder.
bool MCVideoStream::nextDrainedPicture() {
    if (!decodeBufStream_ || !(request(MC_REQ_STATE) & MC_STATE_PICTURE_READY)) {
        return false;
    }
    bool returnNow = false;
    return takePicture(returnNow);
}

// Not a plain getter: a picture of at most 240 lines or at most 320 columns is dropped here by
// clearing its flag, so 320 x 480 is dropped and 352 x 288 reported. For MVC both views must be
// complete.
bool MCVideoStream::frameComplete() {
    if (!frameComplete_) {
        return false;
    }
    if (height() > 240 && width() > 320) {
        return isMVC_ ? MVCFrameComplete() : true;
    }
    frameComplete_ = false;
    bytesInFrame_ = 0;
    return false;
}

bool MCVideoStream::MVCFrameComplete() {
    if (!MVCFrameComplete_) {
        return false;
    }
    if (height() > 240 && width() > 320) {
        return true;
    }
    MVCFrameComplete_ = false;
    bytesInFrame_ = 0;
    return false;
}

// Returns a copy, so the next picture can overwrite image_ at once. The flag is cleared without
// being looked at; ask frameComplete() first to know that the picture is new.
std::unique_ptr<ByteBuffer> MCVideoStream::getVideoData() {
    frameComplete_ = false;
    bytesInFrame_ = 0;
    if (image_.empty()) {
        return nullptr;
    }
    return std::make_unique<ByteBuffer>(image_.begin(), image_.end());
}

std::unique_ptr<ByteBuffer> MCVideoStream::getMVCVideoData() {
    MVCFrameComplete_ = false;
    bytesInFrame_ = 0;
    if (mvcImage_.empty()) {
        return nullptr;
    }
    return std::make_unique<ByteBuffer>(mvcImage_.begin(), mvcImage_.end());
}

int32_t MCVideoStream::width() const {
    if (videoHeader_) {
        return static_cast<int32_t>(videoHeader_->width);
    }
    return videoSequence_ ? static_cast<int32_t>(videoSequence_->horizontal_size) : 0;
}

int32_t MCVideoStream::height() const {
    if (videoHeader_) {
        return static_cast<int32_t>(videoHeader_->height);
    }
    return videoSequence_ ? static_cast<int32_t>(videoSequence_->vertical_size) : 0;
}

int32_t MCVideoStream::bitRate() const {
    if (videoHeader_) {
        return static_cast<int32_t>(videoHeader_->bit_rate);
    }
    return videoSequence_ ? static_cast<int32_t>(videoSequence_->bit_rate) : 0;
}

float MCVideoStream::frameRate() const {
    if (videoHeader_ && videoHeader_->frame_rate_den != 0) {
        return static_cast<float>(double(videoHeader_->frame_rate_num) / videoHeader_->frame_rate_den);
    }
    // The defaults also cover a zero denominator: 30000/1001 gives about 29.97.
    return static_cast<float>(double(defaultScale_) / defaultDuration_);
}

// Numerator of the frame rate; units() gives the denominator. The special cases of both must
// match, or the fraction they form is wrong.
int32_t MCVideoStream::scale() const {
    if (!videoHeader_ || videoHeader_->frame_rate_den == 0) {
        return defaultScale_;
    }
    const uint32_t num = videoHeader_->frame_rate_num;
    const uint32_t den = videoHeader_->frame_rate_den;
    // Reduces two rates to their usual form: 60000/2002 becomes 30000/1001 and 60000/2400 becomes
    // 25/1. Other fractions pass unchanged.
    if (num == 60000 && den == 2002) {
        return 30000;
    }
    if (num == 60000 && den == 2400) {
        return 25;
    }
    return static_cast<int32_t>(num);
}

int32_t MCVideoStream::units() const {
    if (!videoHeader_ || videoHeader_->frame_rate_den == 0) {
        return defaultDuration_;
    }
    const uint32_t num = videoHeader_->frame_rate_num;
    const uint32_t den = videoHeader_->frame_rate_den;
    if (num == 60000 && den == 2002) {
        return 1001;
    }
    if (num == 60000 && den == 2400) {
        return 1;
    }
    return static_cast<int32_t>(den);
}

// Finds the pixel aspect ratio as h:v, with square pixels unless a case below applies. The
// numbered cases follow the H.264 table of sample aspect ratios.
void MCVideoStream::spacing(int32_t& h, int32_t& v) const {
    h = v = 1;
    const int32_t w = width();
    const int32_t ht = height();
    // Sizes that hold a 16:9 picture squeezed sideways: with 4:3 pixels 1440 x 1080 shows as 1920
    // x 1080 and 960 x 720 as 1280 x 720.
    const bool anamorphic = (w == 960 && ht == 720) || (w == 1440 && ht == 1080);
    if (videoHeader_) {
        switch (videoHeader_->aspect_ratio_idc) {
            case 2:
                h = 12;
                v = 11;
                break;
            case 3:
                h = 10;
                v = 11;
                break;
            case 4:
                h = 16;
                v = 11;
                break;
            case 5:
                h = 40;
                v = 33;
                break;
            case 255:
                // Here 16:9 is taken as the shape of the whole picture, not of a pixel, so the
                // pixel ratio becomes 4:3.
                if (videoHeader_->sar_width == 16 && videoHeader_->sar_height == 9 && anamorphic) {
                    h = 4;
                    v = 3;
                }
                break;
            default:
                break;
        }
    } else if (videoSequence_ && videoSequence_->aspect_ratio_information == 3 && anamorphic) {
        h = 4;
        v = 3;
    }
}

int32_t MCVideoStream::hSpacing() const {
    int32_t h, v;
    spacing(h, v);
    return h;
}

int32_t MCVideoStream::vSpacing() const {
    int32_t h, v;
    spacing(h, v);
    return v;
}

}  // namespace kavro::decobridge
