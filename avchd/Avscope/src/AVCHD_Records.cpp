/*
 * Turns parsed Values into records for clips, playlists and the card's index, and prints them as
 * text. Each record is filled through setObject(), which picks out the fields it knows for a given
 * key and ignores other keys. Lookups may be chained freely, because a missing key yields a shared
 * none value whose list, text and number are empty or 0. An index table holds playlist records and
 * a playlist holds clip records, so description() works its way down from one to the next. A
 * playlist answers questions about its picture format from its first clip.
 */
#include "kavro/Avscope/AVCHD_Records.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "kavro/Avscope/AvscopeKeys.h"

namespace kavro::avscope {

namespace {

// Keeps "absent" apart from "empty": a value of another kind gives no text, while asText() would
// give "".
std::optional<std::string> textOf(const Value& v) {
    return v.is(Value::Kind::Text) ? std::optional<std::string>(v.asText()) : std::nullopt;
}

std::optional<int64_t> dateOf(const Value& v) {
    return v.is(Value::Kind::Date) ? std::optional<int64_t>(v.asInt()) : std::nullopt;
}

std::string hex(const Value::Bytes& bytes) {
    std::string out;
    // Two hex digits and the terminating NUL.
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

std::string orNull(const std::optional<std::string>& s) {
    return s ? *s : "(null)";
}

// Shows the time in the process's time zone. A result that does not fit the 64 characters comes
// out as "".
std::string dateText(int64_t seconds, const char* format) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    char text[64];
    return strftime(text, sizeof text, format, &local) > 0 ? text : "";
}

std::string describeDate(const std::optional<int64_t>& d) {
    return d ? dateText(*d, "%Y-%m-%d %H:%M:%S %z") : "(null)";
}

// The "TIMC"/"TIMB" and "SDAT"/"STIM" entries shared by both records.
void timeMetadata(Value& m, const std::optional<std::string>& timecode, double rate,
                  const std::optional<int64_t>& date) {
    if (timecode) {
        m.set("TIMC", Value::Text(*timecode));
        // Rounds the rate to a whole number of frames, with a little room for the stored fraction:
        // 23.976 gives 24, 29.97 gives 30 and 59.94 gives 60. A rate of 0, which stands for a
        // missing one, also gives 24.
        const int base = rate <= 24.0 ? 24 : rate <= 25.1 ? 25 : rate <= 30.1 ? 30 : rate <= 50.1 ? 50 : 60;
        m.set("TIMB", Value::Int(base));
    }
    if (date) {
        m.set("SDAT", Value::Text(dateText(*date, "%Y-%m-%d")));
        m.set("STIM", Value::Text(dateText(*date, "%H:%M:%S")));
    }
}

// The attribute lets the compiler check the arguments against the format string, which a variadic
// function does not get by itself.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The first vsnprintf() only measures, and it uses up the argument list it is given. The copy
    // leaves `args` intact for the second call, which writes the text.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        // The extra 1 makes room for the terminating NUL, which lands in the string's own
        // terminator slot. Without it the last character would be cut off.
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

}  // namespace

// Recurses through lists, maps and records. A list of 1 and "a" gives "(1, a)", and a map gives
// "{a = 1; b = 2}" in key order, since Map is sorted.
std::string Describe(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::None:
            return "(null)";
        case Value::Kind::Int:
            return std::to_string(v.asInt());
        case Value::Kind::Real:
            return format("%g", v.asReal());
        case Value::Kind::Text:
            return v.asText();
        case Value::Kind::Bytes:
            return "<" + hex(v.asBytes()) + ">";
        case Value::Kind::Date:
            return describeDate(v.asInt());
        case Value::Kind::List: {
            std::string out = "(";
            // `out` already holds the opening bracket, so a size above 1 means that something has
            // been written and a separator is due.
            for (const Value& e : v.asList()) {
                out += (out.size() > 1 ? ", " : "") + Describe(e);
            }
            return out + ")";
        }
        case Value::Kind::Map: {
            std::string out = "{";
            for (const auto& [key, e] : v.asMap()) {
                out += (out.size() > 1 ? "; " : "") + key + " = " + Describe(e);
            }
            return out + "}";
        }
        case Value::Kind::Record: {
            std::shared_ptr<AVCHD_Record> r = v.asRecord();
            return r ? r->description() : "(null)";
        }
    }
    return "(null)";
}

// --- AVCHD_ClipInfo

void AVCHD_ClipInfo::setObject(const Value& value, const std::string& key) {
    if (key == kClipInfo) {
        const Value& c = value;  // none counts as an empty map
        clipInfo_ = c;
        for (const Value& stream : c[kBlkProgramInfo][kPSStreams].asList()) {
            const Value& coding = stream[kStreamCodingInfo];
            // The kind is checked as well because asInt() also converts reals and dates, so a real
            // 27.5 would pass as 0x1B. If several streams match, the last one sets the fields.
            if (coding[kStreamCodingType].asInt() != 0x1B || !coding[kStreamCodingType].is(Value::Kind::Int)) {
                continue;
            }
            aspectRatio_ = textOf(coding[kAspectRatio]);
            frameRate_ = coding[kFrameRate].asReal();
            videoFormat_ = textOf(coding[kVideoFormat]);
            // Only these formats set a size; with others, such as "480i", width and height keep
            // their earlier values. An absent format compares unequal to each of them.
            if (videoFormat_ == "1080p" || videoFormat_ == "1080i") {
                videoWidth_ = 1920;
                videoHeight_ = 1080;
            } else if (videoFormat_ == "720p") {
                videoWidth_ = 1280;
                videoHeight_ = 720;
            }
        }
        if (const Value* info = c.find(kBlkClipInfo)) {
            nextClip_ = textOf((*info)[kFollowClipInfoFN]);
            lastSection_ = nextClip_ && nextClip_->size() >= 2;
        }
        const Value& blocks = c[kBlkExtensionData][kDataBlock][kBlkMakersPrivate][kPrivateMakerData];
        // Two kinds of entry can carry the clip's identifier. The one under kPROProMetaID always
        // overwrites, while the one under kPROClipInfo only fills a gap, so the former wins in
        // whichever order they come.
        for (const Value& entry : blocks.asList()) {
            if (const Value* k = entry.find(kPROClipInfo)) {
                startTimecode_ = textOf((*k)[kTimeCode]);
                if (!clipUUID_ && k->find(kGlobalClipID)) {
                    clipUUID_ = hex((*k)[kGlobalClipID].asBytes());
                }
            } else if (const Value* q = entry.find(kPROProMetaID)) {
                if (const Value* id = (*q)[kPROContentInfo].find(kGlobalClipID)) {
                    clipUUID_ = hex(id->asBytes());
                }
            }
        }
    } else if (key == kBlkSTNTable) {
        const Value::List& videos = value[kVideoStreams].asList();
        // Only the first video stream counts. It replaces rate and format but leaves aspect ratio,
        // width and height as they were.
        if (!videos.empty()) {
            const Value& a = videos.front()[kBlkStreamAttribute];
            frameRate_ = a[kFrameRate].asReal();
            videoFormat_ = textOf(a[kVideoFormat]);
        }
    } else if (key == kCLipInfoFileName) {
        filePath_ = textOf(value);
    } else if (key == kTimeStamp) {
        recordDate_ = dateOf(value);
    }
}

// Derives the stream's path from that of the clip information file by dropping the extension and
// the last folder: "/card/CLIPINF/00001.CPI" gives "/card/STREAM/00001.MTS". Whether such a file
// exists is not checked.
std::optional<std::string> AVCHD_ClipInfo::streamPath() const {
    if (!filePath_) {
        return std::nullopt;
    }
    const std::string& path = *filePath_;
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot in first place belongs to the name, so ".abc" is not cut down to nothing.
    if (dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const size_t up = folder.rfind('/');
    folder = up == std::string::npos ? std::string() : folder.substr(0, up);
    return folder + "/STREAM/" + name + ".MTS";
}

Value AVCHD_ClipInfo::clipMetadata() const {
    Value m = NewMap();
    timeMetadata(m, startTimecode_, frameRate_, recordDate_);
    return m;
}

std::string AVCHD_ClipInfo::description() const {
    // The c_str() pointers come from temporary strings, which live until the end of this full
    // expression. Storing one of them in a variable first would leave it dangling.
    return format(
        "{\n\t   File Path:\t%s\n\t  Frame Rate:\t%2.4f\n\t AspectRatio:\t%s\n\t\t     Format:\t%s\n\t\t   "
        "Timecode:\t%s\n\t\t   ClipInfo:\t%s\n\t\t  StreamTbl:\t%s\n}",
        orNull(filePath_).c_str(), frameRate_, orNull(aspectRatio_).c_str(), orNull(videoFormat_).c_str(),
        orNull(startTimecode_).c_str(), Describe(clipInfo_).c_str(), Describe(streamDescriptions_).c_str());
}

// --- AVCHD_PlayList

std::shared_ptr<const AVCHD_PlayList::Analysed> AVCHD_PlayList::nothingAnalysed() {
    // One empty analysis, created on first use and shared. It can be shared because an Analysed is
    // const once published: setObject() fills a new copy and never the old one.
    static const auto nothing = std::make_shared<const Analysed>();
    return nothing;
}

void AVCHD_PlayList::setObject(const Value& value, const std::string& key) {
    if (key == kFileName) {
        filePath_ = textOf(value);
    } else if (key == kPlayListAttribute) {
        playListAttribute_ = textOf(value);
    } else if (key == kPlayListRefToTitle) {
        playListTitleRef_ = static_cast<int32_t>(value.asInt());
    } else if (key == kPlayList) {
        // A new analysis in place of the shared one; what the playlist does
        // not name stays as it was.
        auto a = std::make_shared<Analysed>(*analysed_);
        a->playListDict = value;
        if (const Value* d = value[kBlkExtensionData].find(kDataBlock)) {
            if (const Value* mpd = d->find(kBlkMakersPrivate)) {
                // When several entries name a maker or a model, the last one stands. The two are
                // looked up separately, so they may come from different entries.
                for (const Value& e : (*mpd)[kMakerEntries].asList()) {
                    if (const Value* id = e.find(kBlkMakerID)) {
                        a->makerID = static_cast<int32_t>(id->asInt());
                    }
                    if (const Value* model = e.find(kBlkModel)) {
                        a->makerModel = static_cast<int32_t>(model->asInt());
                    }
                }
                for (const Value& e : (*mpd)[kPrivateMakerData].asList()) {
                    // kPlayListMarkers is used on two levels: here it lists the marks, and inside
                    // a mark it lists that mark's tagged blocks. Only the first mark of each entry
                    // is read.
                    const Value::List& marks = e[kPROPlayListInfo][kPlayListMarkers].asList();
                    if (marks.empty()) {
                        continue;
                    }
                    const Value& mark = marks.front();
                    // Set even when the mark has no timecode, so a later entry with a mark can
                    // clear the text found by an earlier one.
                    a->startTimecode = textOf(mark[kTimeCode]);
                    for (const Value& block : mark[kPlayListMarkers].asList()) {
                        const int64_t tag = block[kPROTagID].asInt();
                        // The block's tag decides which fields are taken: 35 gives cameraman and
                        // record date, 34 gives the serial number. Other tags are passed over.
                        if (tag == 35) {
                            a->cameraman = textOf(block[kShooter]);
                            a->recordDate = dateOf(block[kStartTimeStamp]);
                        } else if (tag == 34) {
                            a->serialNumber = textOf(block[kSerNumber]);
                        }
                    }
                }
            }
            if (const Value* meta = d->find(kBlkPlayListMeta)) {
                a->name = textOf((*meta)[kName]);
            }
        }
        // Unlike the fields above, which keep old values where nothing new is named, the clips are
        // replaced as a whole.
        a->playlistItems.clear();
        for (const Value& item : value[kBlkPlayList][kBlkPlayItems].asList()) {
            // Items that hold no clip record are left out, so an index into playlistItems can be
            // lower than the item's place in the parsed list.
            if (auto clip = std::dynamic_pointer_cast<AVCHD_ClipInfo>(item.asRecord())) {
                a->playlistItems.push_back(clip);
            }
        }
        // Published last, when it is complete. Whoever still holds the previous analysis keeps it
        // unchanged.
        analysed_ = std::move(a);
    }
}

double AVCHD_PlayList::frameRate() const {
    const auto& items = analysed_->playlistItems;
    // An empty playlist reports 23.976. With clips, the first one's rate is returned even if it is
    // 0.
    return items.empty() ? 24000.0 / 1001.0 : items.front()->frameRate();
}

std::optional<std::string> AVCHD_PlayList::aspectRatio() const {
    const auto& items = analysed_->playlistItems;
    return items.empty() ? std::nullopt : items.front()->aspectRatio();
}

std::optional<std::string> AVCHD_PlayList::videoFormat() const {
    const auto& items = analysed_->playlistItems;
    return items.empty() ? std::nullopt : items.front()->videoFormat();
}

std::optional<std::string> AVCHD_PlayList::streamPathAtIndex(size_t index) const {
    const auto& items = analysed_->playlistItems;
    // Gives nothing both for an index past the end and for a clip whose own file path is unknown.
    return index < items.size() ? items[index]->streamPath() : std::nullopt;
}

std::shared_ptr<AVCHD_ClipInfo> AVCHD_PlayList::clipInfoAtIndex(size_t index) const {
    const auto& items = analysed_->playlistItems;
    return index < items.size() ? items[index] : nullptr;
}

Value AVCHD_PlayList::clipMetadata() const {
    const Analysed& a = *analysed_;
    Value m = NewMap();
    // The timecode base comes from the first clip's rate, so a clip at 29.97 gives a "TIMB" of 30;
    // without clips it is 24.
    timeMetadata(m, a.startTimecode, frameRate(), a.recordDate);
    if (a.serialNumber) {
        m.set("CMId", Value::Text(*a.serialNumber));
    }
    std::string maker = std::to_string(a.makerID);
    std::string model = std::to_string(a.makerModel);
    // Names are known for this maker only, and for three of its models. An unlisted model keeps
    // its number, and other makers stay numeric as a pair: maker 5 with model 7 gives "5 7".
    if (a.makerID == 259) {
        maker = "Panasonic";
        model = a.makerModel == 832    ? "Z10000"
                : a.makerModel == 1043 ? "AG-3DA1"
                : a.makerModel == 1409 ? "LUMIX GF-1"
                                       : model;
    }
    m.set("CMDL", Value::Text(maker + " " + model));
    return m;
}

std::string AVCHD_PlayList::description() const {
    const Analysed& a = *analysed_;
    std::string out = format(
        "{\n\t        Path:\t%s\n\t   Attribute:\t%s\n\t    TitleRef:\t%d\n\t       Maker:\t%d\n\t       Model:\t%d\n"
        "\tSerialNumber:\t%s\n\t    Timecode:\t%s\n\t Record Date:\t%s\n\t   Cameraman:\t%s\n\t        Name:\t%s\n"
        "\t  Clip count:\t%d\n",
        orNull(filePath_).c_str(), orNull(playListAttribute_).c_str(), playListTitleRef_, a.makerID, a.makerModel,
        orNull(a.serialNumber).c_str(), orNull(a.startTimecode).c_str(), describeDate(a.recordDate).c_str(),
        orNull(a.cameraman).c_str(), orNull(a.name).c_str(), static_cast<int>(a.playlistItems.size()));
    // Each clip's description is placed in the text whole, including its line breaks, so the
    // output grows with the full parsed content of every clip.
    for (size_t i = 0; i < a.playlistItems.size(); ++i) {
        out += format("%s[%02d] %s\n", "\t", static_cast<int>(i), a.playlistItems[i]->description().c_str());
    }
    return out + "}";
}

// --- AVCHD_IndexTable

void AVCHD_IndexTable::setObject(const Value& value, const std::string& key) {
    if (key == kTypeIndicator) {
        // The cast brings a negative integer back to its 32-bit pattern: -1 becomes 0xFFFFFFFF.
        indicator_ = static_cast<uint32_t>(value.asInt());
        return;
    }
    if (key != kBlkExtensionData) {
        return;
    }
    const Value* d = value.find(kDataBlock);
    // Returning before the clear below keeps the earlier playlists when the value has no data
    // block.
    if (d == nullptr) {
        return;
    }
    playLists_.clear();
    for (const Value& p : (*d)[kBlkTableOfPlay][kBlkMoviePlaylistPairs].asList()) {
        // Entries without a playlist record are dropped, so playlistAtIndex() counts the records
        // that remain and not the parsed pairs.
        if (auto list = std::dynamic_pointer_cast<AVCHD_PlayList>(p.asRecord())) {
            playLists_.push_back(list);
        }
    }
    if (const Value* mpd = d->find(kBlkMakersPrivate)) {
        privateDataBlock_ = (*mpd)[kPrivateMakerData];
        for (const Value& e : privateDataBlock_.asList()) {
            if (const Value* info = e.find(kPROIndexInfo)) {
                // The last entry with index information decides, and one without a timecode clears
                // the text.
                lastTimeCode_ = textOf((*info)[kLastTimecode]);
            }
        }
    }
    if (const Value* u = d->find(kBlkUIAppInfoAVCHD)) {
        makerID_ = static_cast<int32_t>((*u)[kBlkMakerID].asInt());
        modelID_ = static_cast<int32_t>((*u)[kBlkModel].asInt());
        // Exactly 1 means yes; 0, a missing key and any other number mean no.
        writeProtect_ = (*u)[kWriteProtect].asInt() == 1;
        is24_ = (*u)[kIs24].asInt() == 1;
        is50_ = (*u)[kIs50].asInt() == 1;
        is60_ = (*u)[kIs60].asInt() == 1;
        makersPrivateData_ = (*u)[kBlkMakersPrivate].asBytes();
        const std::string& name = (*u)[kFileName].asText();
        if (!name.empty()) {
            // Names shorter than six characters have no identifier part.
            cardUUID_ = name.size() > 5 ? name.substr(5) : std::string();
            // The first letter of the name gives the channel, with a space for anything but R and
            // L. The identifier starts at the sixth character: "R0001ABCD" gives "ABCD".
            videoChannel_ = name[0] == 'R' ? 'R' : name[0] == 'L' ? 'L' : ' ';
        } else {
            // The time stamp is read only when there is no name. The identifier and the channel
            // then keep their earlier values.
            timeAndDate_ = dateOf((*u)[kTimeStamp]);
        }
    }
}

std::shared_ptr<AVCHD_PlayList> AVCHD_IndexTable::playlistAtIndex(size_t index) const {
    // An index past the end gives null, so callers have to check the result.
    return index < playLists_.size() ? playLists_[index] : nullptr;
}

std::string AVCHD_IndexTable::description() const {
    auto yes = [](bool b) { return b ? "YES" : "NO"; };
    std::string out = format(
        "{\n\tVideochannel:\t%c\n\t        UUID:\t%s\n\tWriteProtect:\t%s\n\t\t\t Is24:\t%s\n\t\t\t Is50:\t%s\n\t\t\t "
        "Is60:\t%s\n\t     MakerID:\t%d\n\t     ModelID:\t%d\n\t    DateTime:\t%s\n\t Makers Data:\t%s\n\t      "
        "LastTC:\t%s\n\t PrivateData:\t%s\n\t  Play Lists:\t%d\n",
        static_cast<char>(videoChannel_), cardUUID_.c_str(), yes(writeProtect_), yes(is24_), yes(is50_), yes(is60_),
        makerID_, modelID_, describeDate(timeAndDate_).c_str(), Describe(Value::Data(makersPrivateData_)).c_str(),
        orNull(lastTimeCode_).c_str(), Describe(privateDataBlock_).c_str(), static_cast<int>(playLists_.size()));
    // Every playlist prints its clips in turn, so this text covers the whole card down to the
    // single clip.
    for (size_t i = 0; i < playLists_.size(); ++i) {
        out += format("%s[%02d] %s\n", "\t", static_cast<int>(i), playLists_[i]->description().c_str());
    }
    return out + "}";
}

}  // namespace kavro::avscope
