/*
 * Turns calls on a clip's telemetry overlay into calls on one overlay-engine entry, held by
 * pointer and reached under a single process-wide mutex. Most operations hand a lambda to Forward,
 * which takes the lock, checks the pointer and folds the engine's int result into a status; Copy,
 * Serialize, Deserialize, AddFileToTelemetryEntry and RenderTelemetryEntry lock for themselves,
 * because they create the engine entry or need other codes. Long texts come back through ReadText,
 * which grows its buffer until the engine accepts it. Some edits also replace the stamp, which a
 * copy takes over from its source.
 */
#include "kavro/telemetry/SXMediaPlayerTelemetryEntry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "kavro/overlay/KinetraApi.h"
#include "kavro/player/SXMediaPlayerDiagnostics.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
using Entry = SXMediaPlayerTelemetryEntry;
using Status = SXMediaPlayerError::Type;

namespace {

// The overlay engine's status for a caller buffer that is too small (or
// another refused argument).
constexpr int kRefused = 2;
// Text results start in buffers of this size and double while the overlay
// engine refuses them as too small, up to the largest size below.
constexpr unsigned int kFirstTextBuffer = 1024;
constexpr unsigned int kLargestTextBuffer = 1u << 30;
// Template names are listed into buffers of this size.
constexpr unsigned int kTemplateNameSize = 256;

// The process-wide lock: made once, on first use, and never destroyed, so
// entries released during process exit still find it.
std::mutex& EntryLock() {
    // The language runs this initialisation once even when several threads arrive here together.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

// Puts a newly constructed stamp in place of the old one, so results cached under the old text no
// longer match this entry. Copies made earlier keep the old stamp.
void RenewStamp(SXMediaPlayerCrossPlatformGUID* stamp) {
    *stamp = SXMediaPlayerCrossPlatformGUID();
}

// Reads a text of any length through a call that fills a caller buffer and
// answers 2 when the buffer is too small. Returns the call's last status.
template <typename Fill>
int ReadText(Fill&& fill, std::string* out) {
    std::vector<char> buffer;
    // Only status 2 leads to another try with a doubled buffer; other failures end the loop at
    // once. A text needing 3000 bytes is refused at 1024 and 2048 and read at 4096. Callers should
    // rule out other causes of a 2 beforehand, since those would be retried up to the largest
    // buffer.
    for (unsigned int size = kFirstTextBuffer;; size *= 2) {
        buffer.assign(size, '\0');
        const int result = fill(buffer.data(), size);
        // The text is taken up to its first null character. The output is written only here, so it
        // keeps its old content after a failure.
        if (result == 0) {
            out->assign(buffer.data());
            return 0;
        }
        // Twenty doublings of 1024 land exactly on the largest size, 2 to the power 30, so the
        // loop ends there and size cannot wrap round.
        if (result != kRefused || size >= kLargestTextBuffer)
            return result;
    }
}

// Makes an engine entry with GPS precision filtering switched on. Both callers hold the
// process-wide lock and call it only while engineEntry_ is null, so an existing entry is never
// overwritten and leaked. Clones do not pass through here.
Kinetra::TelemetryEntry* MakeEngineEntry() {
    Kinetra::TelemetryEntry* made = Kinetra::KinetraApi::CreateTelemetryEntry();
    if (made != nullptr)
        made->SetGPSPrecisionFiltering(true);
    return made;
}

std::string Upper(std::string text) {
    // The parameter is unsigned char because toupper is undefined for negative values, which plain
    // char can yield for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A text shorter than the prefix compares unequal rather than throwing, and an empty prefix
// matches any text. Case matters.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The template to apply among the unit candidates for the top speed (in the
// units' speed): the smallest dial range above it, else the largest
// range; a name without a number after the prefix is passed over. A dial's
// range is its number plus 15 %, truncated.
const std::string& ChooseBySpeed(const std::vector<std::string>& candidates, const std::string& prefix,
                                 double topSpeed) {
    // Both pointers refer to elements of candidates, and so does the returned reference: the
    // caller must copy the name before that vector changes or goes away.
    const std::string* reaching = nullptr;
    const std::string* largest = nullptr;
    long long reachingRange = 0, largestRange = 0;
    for (const std::string& name : candidates) {
        const std::string rest = name.substr(prefix.size());
        if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])))
            continue;
        // Reads the leading digits and ignores what follows them, so "200_Dark" counts as 200.
        const long long number = std::strtoll(rest.c_str(), nullptr, 10);
        // A dial numbered 150 gives 172.5, cut to 172; one numbered 200 gives 230.
        const long long range = static_cast<long long>(static_cast<double>(number) + 0.15 * number);
        if (largest == nullptr || range > largestRange) {
            largest = &name;
            largestRange = range;
        }
        // The comparison is strict: a range equal to the top speed does not count as reaching it.
        // For a top speed of 180 and dials 150, 200 and 300, the ranges are 172, 230 and 345; the
        // first fails, and 200 wins over 300 as the smaller of the rest. On equal ranges the
        // earlier name stays.
        if (range > topSpeed && (reaching == nullptr || range < reachingRange)) {
            reaching = &name;
            reachingRange = range;
        }
    }
    if (reaching != nullptr)
        return *reaching;
    // No dial reaches the speed: at 360 the dials above would yield 300, the largest. When no name
    // carried a number the first candidate is returned, so the list must not be empty.
    return largest != nullptr ? *largest : candidates.front();
}

}  // namespace

Entry::SXMediaPlayerTelemetryEntry() {
    // The lock exists before any second thread can reach an entry.
    EntryLock();
}

// Takes the process-wide lock, which is not recursive, so an entry must not be destroyed by a
// thread that already holds it.
Entry::~SXMediaPlayerTelemetryEntry() {
    std::lock_guard<std::mutex> guard(EntryLock());
    Kinetra::KinetraApi::DestroyTelemetryEntry(engineEntry_);
    engineEntry_ = nullptr;
}

// Runs op with the lock held from the null check to the end of the call, so the engine entry
// cannot vanish in between. For that reason op must work on the reference it is given and not call
// another locking operation of this or any other entry. Each non-zero engine result becomes the
// same code, so callers cannot tell a bad index from another refusal.
template <typename Op>
Status Entry::Forward(Op&& op) {
    std::lock_guard<std::mutex> guard(EntryLock());
    if (engineEntry_ == nullptr)
        return ERROR_INVALID_OBJECT;
    return op(*engineEntry_) == 0 ? ERROR_OKAY : ERROR_INVALID_OP;
}

Entry* Entry::Create() {
    return new Entry;
}

Entry* Entry::Create(SXMediaPlayerSerializationObject* node) {
    if (!node)
        return nullptr;
    std::unique_ptr<Entry> entry(Create());
    if (entry->Deserialize(node) != ERROR_OKAY) {
        // Taken out of the live set by its destructor.
        return nullptr;
    }
    return entry.release();
}

Entry* Entry::Copy(Entry* source, bool deep, bool configure) {
    if (!source)
        return nullptr;
    // Declared outside the locked block on purpose. On an early return the guard is released first
    // and the copy destroyed after it; the copy's destructor takes the same lock and would
    // otherwise block on its own thread.
    std::unique_ptr<Entry> copy(Create());
    {
        std::lock_guard<std::mutex> guard(EntryLock());
        if (source->engineEntry_ == nullptr)
            return nullptr;
        // Sharing the stamp lets a copy made for rendering find images cached for its source,
        // until one of the two is edited and gets a stamp of its own.
        copy->stamp_ = source->stamp_;
        copy->engineEntry_ = Kinetra::KinetraApi::CloneTelemetryEntry(source->engineEntry_, deep);
        if (copy->engineEntry_ == nullptr)
            return nullptr;
        // A clone whose gauges cannot be configured is given up as a whole, so a caller that asked
        // for configuration never receives an unconfigured copy.
        if (configure && copy->engineEntry_->ConfigureGauges() != 0)
            return nullptr;  // the destructor destroys the clone
    }
    return copy.release();
}

SXMediaPlayerTelemetryOverlay* Entry::Clone(bool deep, bool configure) {
    return Copy(this, deep, configure);
}

namespace {

// The model's telemetry overlays, made as entries.
class EntryMaker : public SXMediaPlayerTelemetryOverlay::Maker {
public:
    // The caller receives the new entry as a raw pointer; the second form yields null when the
    // node cannot be read.
    SXMediaPlayerTelemetryOverlay* Make() override { return Entry::Create(); }
    SXMediaPlayerTelemetryOverlay* Make(SXMediaPlayerSerializationObject* node) override { return Entry::Create(node); }
};

}  // namespace

void Entry::InstallTelemetryOverlayMaker() {
    // The maker is registered by address, so it has to outlive this call; being static, it does.
    // Calling the function again registers the same object.
    static EntryMaker maker;
    SXMediaPlayerTelemetryOverlay::InstallMaker(&maker);
}

// Works in two phases: the XML is copied out under the lock, then the node is built from that copy
// without it, so drawing on other threads is not held up by the node work. A null node or a
// missing engine entry returns before the node is touched.
Status Entry::Serialize(SXMediaPlayerSerializationObject* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    std::string xml;
    {
        std::lock_guard<std::mutex> guard(EntryLock());
        if (engineEntry_ == nullptr)
            return ERROR_INVALID_OBJECT;
        // The text is read whole, however many data files on long paths it
        // names.
        if (ReadText([&](char* buffer, unsigned int size) { return engineEntry_->Serialize(buffer, size); }, &xml) !=
            0) {
            node->Clear();
            return ERROR_INVALID_OP;
        }
    }
    std::unique_ptr<SXMediaPlayerSerializationObject> child(SXMediaPlayerSerializationObject::Create());
    if (!child) {
        node->Clear();
        return ERROR_MEM_ALLOC;
    }
    // From here each step runs only if the ones before it succeeded, and the first failure is what
    // gets returned. A failing SetMap is reported as 5 whatever its own code was, while the other
    // steps pass their code through.
    Status result = child->SetString(xml);
    if (result == ERROR_OKAY) {
        SXMediaPlayerSerializationObject::PropertyMap map;
        map[kXMLStringKey] = child.release();
        result = node->SetMap(map);
        if (result != ERROR_OKAY)
            result = ERROR_OP_FAILED;
    }
    if (result == ERROR_OKAY)
        result = node->SetSerializedClassName(kClassName);
    if (result == ERROR_OKAY)
        result = node->SetVersion(0);
    // Clearing keeps a half-built node, such as one with a map but no class name, from being taken
    // for a stored overlay.
    if (result != ERROR_OKAY)
        node->Clear();
    return result;
}

Status Entry::Deserialize(SXMediaPlayerSerializationObject* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    // The text is fetched and checked before the lock is taken and before an engine entry is made,
    // so a node without usable text leaves this object as it was.
    SXMediaPlayerSerializationObject::PropertyMap map;
    if (node->GetMap(&map) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    auto it = map.find(kXMLStringKey);
    std::string text;
    if (it == map.end() || !it->second || it->second->GetString(&text) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    std::lock_guard<std::mutex> guard(EntryLock());
    // An engine entry that already exists is reused and reads the new text; one is made only when
    // there is none.
    if (engineEntry_ == nullptr && (engineEntry_ = MakeEngineEntry()) == nullptr)
        return ERROR_INVALID_OP;
    // A text the overlay engine cannot read is logged there.
    engineEntry_->DeSerialize(text.c_str());
    return ERROR_OKAY;
}

// Cannot go through Forward, which refuses when there is no engine entry, whereas this call
// creates it. The created entry stays even if adding the file fails, so later operations then
// reach the engine instead of answering 1.
Status Entry::AddFileToTelemetryEntry(const std::string& path, unsigned int* index) {
    std::lock_guard<std::mutex> guard(EntryLock());
    if (engineEntry_ == nullptr && (engineEntry_ = MakeEngineEntry()) == nullptr) {
        RenewStamp(&stamp_);
        return ERROR_INVALID_OP;
    }
    const int result = engineEntry_->AddDataFile(path.c_str(), index);
    RenewStamp(&stamp_);
    return result == 0 ? ERROR_OKAY : ERROR_INVALID_OP;
}

// The stamp is renewed inside the lambda, before the engine is asked: a refused removal still
// changes it, but without an engine entry the lambda never runs and the stamp stays. The other
// edits that renew the stamp through Forward behave the same way.
Status Entry::DeleteFileFromTelemetryEntry(unsigned int index) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        RenewStamp(&stamp_);
        return e.RemoveDataFileAt(index);
    });
}

Status Entry::GetTelemetryEntryFileName(unsigned int index, std::string* name) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        // The index is checked against the count first because ReadText takes a 2 for a short
        // buffer. An index out of range would otherwise be retried with ever larger buffers, up to
        // a gigabyte.
        unsigned int count = 0;
        if (name == nullptr)
            return kRefused;
        // An index out of range is refused like a short buffer: asked first.
        if (e.GetDataFileCount(&count) != 0 || index >= count)
            return kRefused;
        return ReadText([&](char* buffer, unsigned int size) { return e.GetDataFileAt(index, buffer, size); }, name);
    });
}

Status Entry::GetNumberOfTelemetryEntryFiles(unsigned int* count) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetDataFileCount(count); });
}

Status Entry::GetTelemetryEntryLanguage(std::string& language) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetLanguage(language); });
}

Status Entry::SetTelemetryEntryLanguage(const std::string& language) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        RenewStamp(&stamp_);
        return e.SetLanguage(language);
    });
}

Status Entry::SetTelemetryEntryFileOffset(unsigned int index, double seconds) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        RenewStamp(&stamp_);
        return e.SetDataFileSyncOffset(index, seconds);
    });
}

Status Entry::GetTelemetryEntryFileOffset(unsigned int index, double* seconds) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetDataFileSyncOffset(index, seconds); });
}

// Leaves the stamp alone, unlike the offset edit above; so do the sync setter and the gauge edits
// further down.
Status Entry::SetTelemetryEntryTime(unsigned int index, double time) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.SetDataFileTime(index, time); });
}

Status Entry::GetTelemetryEntryTime(unsigned int index, double* time) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetDataFileTime(index, time); });
}

Status Entry::GetTelemetryEntrySync(unsigned int index, bool* sync) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetDataFileSync(index, sync); });
}

Status Entry::SetTelemetryEntrySync(unsigned int index, bool sync) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.SetDataFileSync(index, sync); });
}

Status Entry::GetTelemetryEntryDuration(unsigned int index, double* seconds) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        // The engine reports a start and an end, and the duration is their difference: 2.5 and
        // 62.5 give 60. The output is written only on success.
        double start = 0, end = 0;
        const int result = e.GetDataFileDuration(index, &start, &end);
        if (result == 0 && seconds != nullptr)
            *seconds = end - start;
        return seconds == nullptr ? kRefused : result;
    });
}

Status Entry::SetTelemetryEntryResolution(unsigned int width, unsigned int height) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        RenewStamp(&stamp_);
        return e.SetResolution(static_cast<int>(width), static_cast<int>(height));
    });
}

// Maps to ScaleGauges, which takes both the old and the new size, while the two-argument overload
// passes a single size to SetResolution.
Status Entry::SetTelemetryEntryResolution(unsigned int fromWidth, unsigned int fromHeight, unsigned int toWidth,
                                          unsigned int toHeight) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        RenewStamp(&stamp_);
        return e.ScaleGauges(static_cast<int>(fromWidth), static_cast<int>(fromHeight), static_cast<int>(toWidth),
                             static_cast<int>(toHeight));
    });
}

Status Entry::ApplyTelemetryEntryTemplate(const std::string& name) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        RenewStamp(&stamp_);
        return e.ApplyGaugeTemplate(name.c_str());
    });
}

// Narrows the engine's template list in steps: names starting with the given name, then those of
// the wanted units, then, if asked, the one fitting the top speed. The return values of 1 inside
// the lambda only mean failure; Forward turns them into 4.
Status Entry::ApplyTelemetryEntryTemplate(const std::string& name, const std::string& units, bool chooseBySpeed) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        unsigned int count = 0;
        if (Kinetra::KinetraApi::GetGaugeTemplateListCount(&count) != 0 || count == 0)
            return 1;
        // One zero-filled slot per template; a slot the list call leaves untouched reads as an
        // empty text. The pointers collected next stay valid because storage is not resized
        // afterwards.
        std::vector<std::vector<char>> storage(count, std::vector<char>(kTemplateNameSize, '\0'));
        std::vector<char*> buffers;
        for (auto& s : storage)
            buffers.push_back(s.data());
        unsigned int listed = 0;
        // Only the names actually listed are used, whatever the status.
        Kinetra::KinetraApi::GetGaugeTemplateList(buffers.data(), count, &listed, kTemplateNameSize);
        // Capped so that the loop below cannot index past storage, whatever count the engine
        // reports.
        listed = std::min(listed, count);
        // Any text other than "metric", the empty one included, selects imperial.
        const bool metric = Upper(units) == "METRIC";
        // For the name "Dash" and metric units this is "Dash_Metric", which matches
        // "Dash_Metric_200" but not "Dash_Imperial_120".
        const std::string unitPrefix = name + "_" + (metric ? "Metric" : "Imperial");
        std::vector<std::string> candidates, unitCandidates;
        for (unsigned int i = 0; i < listed; ++i) {
            const std::string listedName(storage[i].data());
            if (!StartsWith(listedName, name))
                continue;
            candidates.push_back(listedName);
            if (StartsWith(listedName, unitPrefix))
                unitCandidates.push_back(listedName);
        }
        if (candidates.empty())
            return 1;
        // The first listed name is the fallback. It stands when it is the only match, whatever its
        // units, and when several match but none is of the wanted units.
        std::string chosen = candidates.front();
        if (candidates.size() > 1 && !unitCandidates.empty()) {
            // The first name of the wanted units is used unless there are several, a choice by
            // speed is asked for and the engine can supply the speeds. The maximum arrives in
            // metres per second and is converted to the dial's units: 50 becomes 180 km/h or about
            // 111.8 mph, for which an imperial dial numbered 100, with range 115, is enough.
            chosen = unitCandidates.front();
            double minimum = 0, maximum = 0, average = 0;
            if (unitCandidates.size() > 1 && chooseBySpeed &&
                e.GetMinMaxAvgSpeedMetersPerSecond(&minimum, &maximum, &average) == 0)
                chosen = ChooseBySpeed(unitCandidates, unitPrefix + "_", maximum * (metric ? 3.6 : 2.23694));
        }
        return e.ApplyGaugeTemplate(chosen.c_str());
    });
}

Status Entry::GetTelemetryEntryTemplate(std::string* name) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        if (name == nullptr)
            return kRefused;
        return ReadText([&](char* buffer, unsigned int size) { return e.GetGaugeTemplate(buffer, size); }, name);
    });
}

Status Entry::ConfigureTelemetryEntry() {
    return Forward([](Kinetra::TelemetryEntry& e) { return e.ConfigureGauges(); });
}

Status Entry::GetTelemetryEntrySelectedGauge(float x, float y, int* index) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetGaugeIndexAtPoint(x, y, index); });
}

Status Entry::SetTelemetryEntryGaugeSelected(int index, SXMediaPlayerEnums::TelemetryEntryGaugeSelectionStyle style) {
    // Styles other than the two named below fall through to None.
    Kinetra::GaugeSelectionStyle mapped = Kinetra::GaugeSelectionStyle::None;
    switch (style) {
        case SXMediaPlayerEnums::TELEMETRYGAUGESELECTION_ROUNDED_FRAME:
            mapped = Kinetra::GaugeSelectionStyle::Rounded;
            break;
        case SXMediaPlayerEnums::TELEMETRYGAUGESELECTION_SCALABLE_FRAME:
            mapped = Kinetra::GaugeSelectionStyle::Scalable;
            break;
        default:
            break;
    }
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.SetGaugeSelected(index, mapped); });
}

Status Entry::SetTelemetryEntryGaugePosition(int index, float x, float y) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.SetGaugePosition(index, x, y); });
}

Status Entry::GetTelemetryEntryGaugePosition(int index, float* x, float* y) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetGaugePosition(index, x, y); });
}

Status Entry::GetTelemetryEntryGaugeSelectionBox(int index, float* left, float* top, float* right, float* bottom) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetGaugeSelectionBox(index, left, top, right, bottom); });
}

Status Entry::SetTelemetryEntryGaugeScale(int index, float scale, bool absolute) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        // The flag picks between two engine calls; the index and the scale are passed on unchanged
        // to either.
        return absolute ? e.SetAbsoluteGaugeScale(index, scale) : e.SetGaugeScale(index, scale);
    });
}

Status Entry::GetTelemetryEntryGaugeIndexByName(const std::string& name, int* index) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.GetGaugeIndexByName(name.c_str(), index); });
}

Status Entry::SetTelemetryEntryEnabled(bool enabled) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.SetEnabled(enabled); });
}

Status Entry::SetTelemetryEntryGaugeVisible(int index, bool visible) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.SetGaugeVisible(index, visible); });
}

Status Entry::SetTelemetryEntryGaugeAlpha(int index, double alpha) {
    return Forward([&](Kinetra::TelemetryEntry& e) { return e.SetGaugeAlpha(index, static_cast<float>(alpha)); });
}

Status Entry::GetTelemetryEntryGaugeAlpha(int index, double* alpha) {
    if (!alpha)
        return ERROR_INVALID_OBJECT;
    // Starts at -1 so that a refusal that writes nothing still gives the caller a recognisable
    // value. Without an engine entry the function returns early and leaves the output untouched.
    float value = -1.0f;
    const Status result = Forward([&](Kinetra::TelemetryEntry& e) { return e.GetGaugeAlpha(index, &value); });
    if (result == ERROR_INVALID_OBJECT)
        return result;
    *alpha = value;
    return result;
}

// The speeds are handed on unconverted, in the metres per second from which the template choice
// converts. The pointers are checked before the lock is taken.
Status Entry::GetTelemetryEntryMinMaxAvgSpeed(double* minimum, double* maximum, double* average) {
    if (!minimum || !maximum || !average)
        return ERROR_INVALID_OBJECT;
    return Forward(
        [&](Kinetra::TelemetryEntry& e) { return e.GetMinMaxAvgSpeedMetersPerSecond(minimum, maximum, average); });
}

Status Entry::GetTelemetryEntryJSON(std::string& json) {
    return Forward([&](Kinetra::TelemetryEntry& e) {
        return ReadText([&](char* buffer, unsigned int size) { return e.SerializeJSON(buffer, size); }, &json);
    });
}

Status Entry::RenderTelemetryEntry(SXMediaPlayerImage* image, unsigned int milliseconds, double x, double y) {
    if (!image)
        return ERROR_INVALID_ARG;
    // Held for the whole drawing, so only one overlay in the process is drawn at a time and edits
    // wait until it is done. Forward is not used, because the image checks need codes of their own
    // and a failed drawing must not change the result.
    std::lock_guard<std::mutex> guard(EntryLock());
    if (engineEntry_ == nullptr)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerOSUtilities::Time start = 0;
    SXMediaPlayerOSUtilities::GetTime(&start);
    Status result = ERROR_OKAY;
    uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    unsigned int width = 0, height = 0, pitch = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace{};
    SXMediaPlayerEnums::BitDepth bitDepth{};
    // The chain stops at the first getter that fails. The checks after it rely on all these values
    // having been read; the size check multiplies in 64 bits, so a large pitch times height cannot
    // wrap and pass as small.
    if (image->GetPixelsPtrMutable(&pixels, &capacity) != ERROR_OKAY || image->GetWidth(&width) != ERROR_OKAY ||
        image->GetHeight(&height) != ERROR_OKAY || image->GetColorSpace(&colorSpace) != ERROR_OKAY ||
        image->GetBitDepth(&bitDepth) != ERROR_OKAY || image->GetPitch(&pitch) != ERROR_OKAY || pixels == nullptr)
        result = ERROR_INVALID_ARG;
    else if (colorSpace != SXMediaPlayerEnums::COLORSPACE_BGRA || bitDepth != SXMediaPlayerEnums::BITDEPTH_8)
        result = ERROR_UNIMPLEMENTED;
    else if (width > static_cast<unsigned int>(std::numeric_limits<int>::max()) ||
             height > static_cast<unsigned int>(std::numeric_limits<int>::max()) ||
             pitch > static_cast<unsigned int>(std::numeric_limits<int>::max()) ||
             static_cast<uint64_t>(pitch) * height > capacity)
        result = ERROR_INVALID_ARG;  // rows the buffer does not hold are never drawn
    else {
        // The engine takes the clip time in seconds: 1500 milliseconds become 1.5.
        const float seconds = static_cast<float>(milliseconds) / 1000.0f;
        // The drawing's own failure is logged by the overlay engine.
        engineEntry_->DrawGauges(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch),
                                 seconds, static_cast<float>(x), static_cast<float>(y), false);
    }
    // Reached for refused images as well, so the timing line also appears when nothing was drawn;
    // only a null image or a missing engine entry returns before it.
    SXMediaPlayerOSUtilities::Time elapsed = 0;
    SXMediaPlayerOSUtilities::GetTimeDelta(&start, &elapsed);
    SXMediaPlayerDiagnostics::PrintLine("Gauge Render Time ms:%d\n", static_cast<int>(elapsed / 1000));
    return result;
}

Status Entry::GetTelemetryEntryDataType(unsigned int, std::string*) {
    return ERROR_OKAY;
}

Status Entry::GetTelemetryEntrDistanceTravelled(double*) {
    return ERROR_OKAY;
}

Status Entry::DebugOutput() {
    return ERROR_UNIMPLEMENTED;
}
