/*
 * Turns a list of MTS files into video frames and audio blocks on the output pipes, and can take a
 * single early picture for a thumbnail. Run waits for messages, and a start message enters
 * processFiles, which pushes the demultiplexer and sends whatever pictures and blocks each push
 * has finished. OpenMovieStream has to succeed first, since it provides the demultiplexer and the
 * streams the loops work on. The running flag ties the loops together: a stop message clears it,
 * wherever it is read. The frame record is filled from the first picture and then reused as the
 * pattern for later frames.
 */
#include "kavro/Clipfeed/Clipfeed.h"

#include <sys/stat.h>

#include <algorithm>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Decobridge/DecobridgeLog.h"

namespace kavro::clipfeed {

using db::Log;

namespace {

// Sending a frame polls as well and restarts the count. This limit covers stretches in which
// nothing is sent: the count is raised before it is compared, so the 301st such push polls, and a
// stop is still noticed.
constexpr int kPushesBetweenPolls = 300;
// The completion value that stands for all bytes. With 1000 bytes listed and 500 taken, 500 * 1052
// / 1000 gives 526; multiplying first keeps the integer division from giving 0 until the end.
constexpr int64_t kCompletionScale = 1052;

// Empty parts are dropped, so "/card//BDMV/" gives "card" and "BDMV". The loop may run with the
// position equal to the length, which happens after a trailing slash; find then reports no slash
// and the loop ends.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) {
            parts.push_back(path.substr(at, end - at));
        }
        if (slash == std::string::npos) {
            break;
        }
        at = slash + 1;
    }
    return parts;
}

// The pointer form of any_cast gives null instead of throwing, so a missing key and a value of
// another type look the same to callers. The result points into the map and is valid only as long
// as that entry is.
const std::vector<std::string>* FileList(const sx::ParamMap& map) {
    auto it = map.find("SourceFilePath");
    return it == map.end() ? nullptr : std::any_cast<std::vector<std::string>>(&it->second);
}

std::string JoinList(const std::vector<std::string>& list) {
    std::string text = "(";
    for (size_t i = 0; i < list.size(); ++i) {
        text += (i ? ", " : "") + list[i];
    }
    return text + ")";
}

}  // namespace

Clipfeed::Clipfeed() {
    audioGain_ = 1.0;
}

Clipfeed::~Clipfeed() {
    // The demultiplexer goes first because it writes into fifos that the stream objects own.
    movieDemux_.reset();
    releaseStreams();
}

// The fifo pointers are only borrowed from the streams, so they are cleared along with them.
// Clearing the two flags keeps the loops, which test them, away from the null streams. Callers
// here close the demultiplexer beforehand.
void Clipfeed::releaseStreams() {
    videoStream_.reset();
    audioStream_.reset();
    videoFifo_ = secondVideoFifo_ = audioFifo_ = nullptr;
    hasVideo_ = hasAudio_ = false;
}

// Without a file list in the parameters the present list and position stay. Audio is converted
// only when the value is exactly 1, and a negative track base becomes 0, since converting a
// negative number to unsigned is undefined. The new frame record has width 0, which makes the next
// frame fill it in.
void Clipfeed::initParameters(const sx::ParamMap& p) {
    if (const auto* files = FileList(p)) {
        sourceName_ = *files;
        currentSource_ = 0;
    }
    auto number = [&](const char* key, double fallback) {
        auto it = p.find(key);
        return it == p.end() ? fallback : sx::NumberOf(it->second, fallback);
    };
    audioGain_ = number("AudioGain", 1.0);
    processAudio_ = number("convertWithAudio", 0) == 1;
    audioTrackNumber_ = static_cast<uint32_t>(std::max(0.0, number("audioTrackBase", 0)));
    frameTemplate_ = std::make_unique<sx::tVFInfo>();
}

void Clipfeed::setSourceNames(const std::vector<std::string>& names) {
    sourceName_ = names;
}

void Clipfeed::setSourceDescription(const sx::ParamMap& description) {
    sourceDescription_ = description;
    if (sourceName_.empty()) {
        if (const auto* files = FileList(description)) {
            sourceName_ = *files;
            currentSource_ = 0;
        }
    }
}

std::unique_ptr<Clipfeed> Clipfeed::copy() const {
    auto c = std::make_unique<Clipfeed>();
    c->setSourceDescription(sourceDescription_);
    // This comes after setSourceDescription, which may already have taken the list from the
    // description; the list of this source has to win, even when it is empty.
    c->sourceName_ = sourceName_;
    c->isMVC_ = isMVC_;
    return c;
}

std::optional<std::string> Clipfeed::pathToSection(int32_t index) const {
    if (index < 0 || size_t(index) >= sourceName_.size()) {
        return std::nullopt;
    }
    return sourceName_[size_t(index)];
}

// A file that cannot be examined adds nothing, so the total can be 0 and sendVideoFrame checks for
// that before dividing.
uint64_t Clipfeed::totalFileSize() const {
    uint64_t total = 0;
    for (const std::string& name : sourceName_) {
        struct stat st {};
        if (stat(name.c_str(), &st) == 0 && st.st_size > 0) {
            total += uint64_t(st.st_size);
        }
    }
    return total;
}

// Handles at most one message per call. Anything other than a stop is read and dropped, so new
// parameters sent during conversion have no effect.
void Clipfeed::poll() {
    pushCount_ = 0;
    if (ALT({inputPipe}, 0) == 0) {
        sx::Message m = inputPipe->read(this);
        if (m && m->messageTag() == kTagStop) {
            running = false;
        }
    }
}

// Null messages are passed over as well, so the only way out is a cleared running flag.
void Clipfeed::waitForStop() {
    while (running) {
        sx::Message m = inputPipe->read(this);
        if (m && m->messageTag() == kTagStop) {
            running = false;
        }
    }
}

void Clipfeed::Run() {
    while (running) {
        sx::Message m = inputPipe->read(this);
        if (!m) {
            continue;
        }
        if (m->messageTag() == kTagStop) {
            running = false;
        } else if (m->messageTag() == kTagParameters) {
            // A payload of another type leaves this map empty; the parameters kept from before are
            // then applied again.
            sx::ParamMap received;
            if (const auto* map = std::any_cast<sx::ParamMap>(&m->payload())) {
                received = *map;
            }
            for (const auto& [key, value] : received) {
                // Merging lets a message change single keys while the others keep their earlier
                // values.
                parameters[key] = value;
            }
            initParameters(parameters);
            videoOutputPipe->write(m, this);
            // The video pipe gets the original message, the audio pipe a new one holding just the
            // received map, not the merged parameters.
            audioOutputPipe->write(std::make_shared<sx::PipeMessage>(received, kTagParameters), this);
        } else if (m->messageTag() == kTagStart && running) {
            // Comes back only once a stop has been read, so one Run converts the list at most
            // once.
            processFiles();
        }
    }
    audioOutputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), kTagEnded), this);
    videoOutputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), kTagEnded), this);
    movieDemux_.reset();
    releaseStreams();
    Log("Exit Clipfeed");
}

// Applies only to a file two levels below a BDMV folder: "/c/BDMV/STREAM/00001.MTS" leads to
// "/c/BDMV/CLIPINF/00001.CPI". It has to run before the first frame is sent, because fillFrameInfo
// copies the metadata into the frame record.
void Clipfeed::readTimecode(const std::string& path) {
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.size() < 3 || parts[parts.size() - 3] != "BDMV") {
        return;
    }
    // Three parts mean at least two slashes, so both searches succeed.
    const size_t slash = path.rfind('/');
    const size_t folderEnd = path.rfind('/', slash - 1);
    std::string name = path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    const std::string clipInfo = path.substr(0, folderEnd) + "/CLIPINF/" + name + ".CPI";
    avscope::AAA_AvchdAnalyzer analyzer;
    analyzer.initWithPath(clipInfo);
    analyzer.process_ClipInformationFile();
    if (!analyzer.timecode()) {
        return;
    }
    // Starts from the metadata already given, so that only the two time code entries are replaced
    // and the others survive.
    sx::ParamMap metadata;
    auto it = parameters.find("ClipMetadata");
    if (it != parameters.end()) {
        if (const auto* map = std::any_cast<sx::ParamMap>(&it->second)) {
            metadata = *map;
        }
    }
    metadata["TIMC"] = *analyzer.timecode();
    metadata["TIMB"] = double(analyzer.timecodeBase());
    parameters["ClipMetadata"] = metadata;
}

// Needs an open video stream. With metadata asked for, the record gets a map even if there is no
// "ClipMetadata" to put in it; otherwise the pointer stays null.
void Clipfeed::fillFrameInfo(bool interlace, bool withMetadata) {
    if (!frameTemplate_) {
        frameTemplate_ = std::make_unique<sx::tVFInfo>();
    }
    sx::tVFInfo& info = *frameTemplate_;
    info.frameCount = 0;
    info.width = static_cast<uint32_t>(videoStream_->width());
    info.height = static_cast<uint32_t>(videoStream_->height());
    info.timeScale = static_cast<uint32_t>(videoStream_->scale());
    info.timeUnits = static_cast<uint32_t>(videoStream_->units());
    info.hSpacing = static_cast<uint32_t>(videoStream_->hSpacing());
    info.vSpacing = static_cast<uint32_t>(videoStream_->vSpacing());
    info.rowWidth = info.width;
    info.interlace = interlace ? 1 : 0;
    info.metadata.reset();
    if (withMetadata) {
        auto map = std::make_shared<sx::ParamMap>();
        auto it = parameters.find("ClipMetadata");
        if (it != parameters.end()) {
            (*map)["ClipMetadata"] = it->second;
        }
        info.metadata = map;
    }
}

void Clipfeed::sendVideoFrame() {
    if (!frameTemplate_) {
        frameTemplate_ = std::make_unique<sx::tVFInfo>();
    }
    // Width 0 marks a record that has not been filled. Once it is filled, further frames reuse the
    // size, rate and metadata taken here.
    if (frameTemplate_->width == 0) {
        fillFrameInfo(interlaceSource_, true);
        videoFourCC_ = kFourCC2vuy;
    }
    // A negative size must not reach the unsigned sum, where it would wrap round to a huge number.
    totalSize_ += uint64_t(std::max(0, videoStream_->compressedFrameSize()));
    currentFrame_ = std::make_shared<sx::videoFrame>();
    currentFrame_->initWithInfo(*frameTemplate_);
    std::unique_ptr<db::ByteBuffer> picture;
    // After a base picture its second view goes next, even when the base
    // view's next picture is already waiting: the views stay in pairs.
    const bool secondFirst = isMVC_ && sentPrimary_ && videoStream_->MVCFrameComplete();
    // With both views waiting the order is base, second, base: the first send sets sentPrimary_,
    // the next finds it set and takes the second view, which clears it. The other branch also
    // serves when only a second view is ready.
    if (!secondFirst && videoStream_->frameComplete()) {
        picture = videoStream_->getVideoData();
        sentPrimary_ = true;
    } else {
        picture = videoStream_->getMVCVideoData();
        currentFrame_->setMVCSecondStream(true);
        sentPrimary_ = false;
    }
    // Without a picture the frame still goes out, with no field, and is counted.
    if (picture) {
        currentFrame_->addFieldNoCopy(std::move(picture), videoFourCC_);
    }
    // Against the bytes of all listed files: a spanned recording ends at
    // 1052, and an empty file list gives 0.
    currentFrame_->setCompletion(fileSize_ == 0 ? 0 : int64_t(totalSize_ * kCompletionScale / fileSize_));
    if (frameTemplate_->timeScale == 0) {
        currentFrame_->setTimeScale(23.976);
    }
    videoOutputPipe->write(std::make_shared<sx::PipeMessage>(currentFrame_, kTagFrame), this);
    // The pipeline shares the frame from here on, so the source lets go of it and builds a new one
    // next time.
    currentFrame_.reset();
    ++frameTemplate_->frameCount;
    poll();
}

// Uses the format values that sendAudioBlock stores on the first block. It is called again after
// each send, because the frame sent now belongs to the pipeline as well.
void Clipfeed::setUpAudioFrame() {
    currentAudio_ = std::make_shared<sx::audioFrame>();
    currentAudio_->setDepth(audioBitDepth_);
    currentAudio_->setNumberOfChannels(audioChannels_, audioFormat_, audioStream_->audioFlags());
    currentAudio_->setSampleRate(audioRate_);
    currentAudio_->setTrackNumber(audioTrackNumber_);
}

void Clipfeed::sendAudioBlock() {
    // Runs for the first block only: the gain must be set before any samples are taken, and the
    // format read here is used for the later frames too.
    if (!currentAudio_) {
        audioStream_->setGain(static_cast<float>(audioGain_));
        audioFormat_ = kFormatLPCM;
        audioBitDepth_ = audioStream_->bitDepth();
        audioChannels_ = audioStream_->numChannels();
        audioRate_ = audioStream_->bitRate();
        setUpAudioFrame();
    }
    totalSize_ += uint64_t(std::max(0, audioStream_->compressedFrameSize()));
    // The block is taken and its bytes counted even when audio is not converted, so the completion
    // value still covers the audio share of the file.
    std::unique_ptr<db::ByteBuffer> block = audioStream_->getAudioData();
    if (processAudio_ && block) {
        currentAudio_->setFrameNumber(frameNumber_ + 1);
        currentAudio_->addSampleBuffer(*block, -1, -1);
        // A frame that has no samples yet is kept, and the next block is added to it.
        if (currentAudio_->numberOfSamples() != 0) {
            audioOutputPipe->write(std::make_shared<sx::PipeMessage>(currentAudio_, kTagFrame), this);
            setUpAudioFrame();
            poll();
        }
    }
}

// Needs the stream objects still open. Each step checks the running flag, because sending polls
// and may read a stop.
void Clipfeed::drainStreams() {
    // Only a stream whose decoding has started (at a delimiter) is drained.
    if (hasVideo_ && videoStream_ && (videoStream_->didMainFrame() || videoStream_->didMVCFrame())) {
        videoStream_->drainVideo();
        for (;;) {
            // One drained step can complete a picture in both views, so everything ready is sent
            // before the next step.
            while (running && (videoStream_->frameComplete() || (isMVC_ && videoStream_->MVCFrameComplete()))) {
                sendVideoFrame();
            }
            if (!running || !videoStream_->nextDrainedPicture()) {
                break;
            }
        }
    }
    if (hasAudio_ && audioStream_) {
        // Stops at the first read that completes no block; the limit of 64 reads keeps the loop
        // finite in any case.
        for (int i = 0; running && i < 64; ++i) {
            audioStream_->readAudio(0x20000);
            if (!audioStream_->frameComplete()) {
                break;
            }
            sendAudioBlock();
        }
    }
}

void Clipfeed::processFiles() {
    Log("Run open %s", JoinList(sourceName_).c_str());
    const std::optional<std::string> first = pathToSection(currentSource_);
    if (!first || !OpenMovieStream(*first)) {
        // Even with nothing to convert, the stop message is awaited, so that Run ends the same way
        // as after a conversion.
        waitForStop();
        return;
    }
    readTimecode(*first);
    // Taken before the first push, since every frame sent is measured against it.
    fileSize_ = totalFileSize();
    endFlag = false;
    pushCount_ = 0;
    bool dataEnded = false;
    while (running) {
        // Tested at the top, so pictures and blocks finished in the pass that met the end are
        // still sent below. Leaving because there is no stream does not count as the end of the
        // data, and nothing is drained then.
        if (endFlag || (!hasVideo_ && !hasAudio_)) {
            dataEnded = endFlag;
            break;
        }
        if (mpegDemuxPush(movieDemux_.get(), demuxParser_) != 0) {
            if (++pushCount_ > kPushesBetweenPolls) {
                poll();
            }
        } else {
            // A push result of 0 ends the current file. The next one takes over, and a file that
            // cannot be opened ends the recording just as the end of the list does.
            ++currentSource_;
            const std::optional<std::string> next = pathToSection(currentSource_);
            if (!next || !OpenMovieStream(*next)) {
                endFlag = true;
            }
        }
        if (hasVideo_ && (videoStream_->frameComplete() || (isMVC_ && videoStream_->MVCFrameComplete()))) {
            sendVideoFrame();
        }
        if (hasAudio_ && audioStream_->frameComplete()) {
            sendAudioBlock();
        }
    }
    if (dataEnded && running) {
        drainStreams();
    }
    // Both messages go out after a stop too, not only at the end of the data.
    videoOutputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), kTagNoMoreVideo), this);
    audioOutputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), kTagNoMoreAudio), this);
    waitForStop();
}

// The path and the frame number are not used: the picture comes from the first listed file, or
// from a demultiplexer that is already open.
std::shared_ptr<sx::videoFrame> Clipfeed::firstFrameOf(const std::string&, uint32_t pixelFormat, int32_t) {
    if (sourceName_.empty()) {
        if (const auto* files = FileList(sourceDescription_)) {
            sourceName_ = *files;
            currentSource_ = 0;
        }
    }
    if (!movieDemux_) {
        const std::optional<std::string> first = pathToSection(0);
        if (!first || !OpenMovieStream(*first)) {
            return nullptr;
        }
    }
    if (!frameTemplate_) {
        frameTemplate_ = std::make_unique<sx::tVFInfo>();
    }
    if (videoStream_) {
        // Set before the first push below, so that the pictures come out in the wanted format from
        // the start.
        videoStream_->setOverridePixelFormat(pixelFormat);
    }
    std::shared_ptr<sx::videoFrame> frame;
    bool ended = false;
    bool drained = false;
    // The first pass takes a picture and the second replaces it, so the second one is returned.
    // With a single picture in the clip the second pass finds none and the result is null.
    for (int pass = 0; pass < 2; ++pass) {
        frame.reset();
        while (!frame && hasVideo_ && videoStream_) {
            if (!videoStream_->frameComplete()) {
                if (!ended) {
                    // A push need not complete a picture, so the loop goes back to check; the same
                    // holds after each drained step below.
                    ended = mpegDemuxPush(movieDemux_.get(), demuxParser_) == 0;
                    continue;
                }
                // At the end of the file the decoder gives up the pictures it
                // still holds.
                if (!drained) {
                    drained = true;
                    if (videoStream_->didMainFrame() || videoStream_->didMVCFrame()) {
                        videoStream_->drainVideo();
                    }
                }
                if (!videoStream_->nextDrainedPicture()) {
                    break;
                }
                continue;
            }
            if (frameTemplate_->width == 0) {
                fillFrameInfo(false, false);
                videoFourCC_ = pixelFormat == MC_FOURCC_UYVY   ? kFourCC2vuy
                               : pixelFormat == MC_FOURCC_YV12 ? kFourCCYV12
                                                               : kFourCCBGRA;
            }
            frame = std::make_shared<sx::videoFrame>();
            frame->initWithInfo(*frameTemplate_);
            std::unique_ptr<db::ByteBuffer> picture = videoStream_->getVideoData();
            if (picture) {
                frame->addField(*picture, videoFourCC_, true);
            }
        }
    }
    // Everything is closed, so a later call opens the file again and starts from its first
    // picture. Dropping the frame record makes that call fill in size and pixel format anew.
    movieDemux_.reset();
    releaseStreams();
    frameTemplate_.reset();
    return frame;
}

// Requires a file list in the description, even though firstFrameOf prefers a list set earlier by
// other means.
std::shared_ptr<sx::Thumbnail> Clipfeed::thumbnailForFrame(int32_t frameNumber) {
    const auto* files = FileList(sourceDescription_);
    if (!files) {
        return nullptr;
    }
    std::shared_ptr<sx::videoFrame> frame =
        firstFrameOf(files->empty() ? std::string() : files->front(), MC_FOURCC_BGRA, frameNumber);
    return frame ? frame->newThumbnail() : nullptr;
}

}  // namespace kavro::clipfeed
