/*
 * Holds one telemetry overlay: the loaded data files, the gauges of a chosen template and their
 * settings, and draws the gauges for a given time. Loading files and applying a template link
 * gauge inputs to data columns; Configure passes settings to the gauges, and DrawOn sets the time
 * and paints. gauges_ and gaugeSettings_ run in parallel, so an index means the same gauge in both
 * and they must change together. Calls mostly return 0 for success, 2 for a refused argument and 1
 * for a failure, with caught exceptions logged rather than passed on.
 */
#include "kavro/overlay/TelemetryEntryImpl.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <sstream>

#include "kavro/overlay/Template.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

// Serialize and DeSerialize share these names, so changing one makes texts saved earlier
// unreadable.
const char* const TELEMETRY_ENTRY_NODE_NAME = "TelemetryEntry";
const char* const VERSION_ATTRIBUTE_NAME = "version";
const char* const DATA_FILES_NODE_NAME = "DataFiles";
const char* const DATA_FILE_NODE_NAME = "DataFiles";
const char* const FILENAME_ATTRIBUTE_NAME = "filename";
const char* const OFFSET_ATTRIBUTE_NAME = "offset";
const char* const SYNC_SET_ATTRIBUTE_NAME = "syncset";
const char* const TEMPLATES_NODE_NAME = "Templates";
const char* const TEMPLATE_NODE_NAME = "Template";
const char* const TEMPLATE_NAME_ATTRIBUTE = "name";
const char* const ENABLED_ATTRIBUTE = "enabled";

namespace {

void LogCaught(const char* operation, const std::exception& e) {
    Trace::WriteLine(std::string("TelemetryEntryImpl::") + operation + "() caught exception: " + e.what());
}

// Returns: whether the caller's rows can be drawn into as they lie: rows of
// at least width pixels, a whole number of pixels apart, within the largest
// bitmap.
bool DrawableRows(const unsigned char* buffer, int width, int height, int stride) {
    // Dividing the stride by 4 avoids the overflow that width * 4 could cause. A width of 100
    // needs a stride of at least 400; 402 is refused because it is not a whole number of pixels,
    // and a negative stride fails the first comparison.
    return buffer != nullptr && width >= 1 && height >= 1 && stride / 4 >= width && stride % 4 == 0 &&
           BitmapSizeAllowed(width, height);
}

// Copies the text with its NUL; 2 (nothing written) when it does not fit.
int CopyOut(const std::string& text, char* buffer, unsigned length) {
    // The NUL counts towards the length: a text of 5 characters needs a buffer of 6.
    if (buffer == nullptr || text.size() + 1 > length)
        return 2;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

bool PositiveFinite(double value) {
    return std::isfinite(value) && value > 0;
}

}  // namespace

// collections_ holds the same object as collection_. Files are loaded through collection_ and the
// gauges read through collections_, so the two must keep pointing to one collection.
TelemetryEntryImpl::TelemetryEntryImpl() : collection_(std::make_shared<TelemetryCollectionImpl>()) {
    collections_.push_back(collection_);
}

// Copies another entry. A shallow copy shares gauges and settings with the source, so moving a
// gauge in one entry moves it in the other; a deep copy clones both. An exception is logged and
// not passed on, so the constructor itself completes either way.
TelemetryEntryImpl::TelemetryEntryImpl(const TelemetryEntryImpl& other, bool deep) {
    try {
        collection_ = std::make_shared<TelemetryCollectionImpl>(other.collection_, deep);
        collections_.push_back(collection_);
        for (const auto& gauge : other.gauges_) {
            if (!deep) {
                gauges_.push_back(gauge);
                continue;
            }
            auto clone = std::dynamic_pointer_cast<Gauge>(gauge->Clone());
            // The links to the data are carried over input by input, by position, which relies on
            // the clone listing its inputs in the same order as its source.
            const InputList from = gauge->getInputs(), to = clone->getInputs();
            for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
                to[i]->setDataFileIndex(from[i]->getDataFileIndex());
                to[i]->setDataColumnIndex(from[i]->getDataColumnIndex());
                to[i]->setDataColumnName(from[i]->getDataColumnName());
            }
            gauges_.push_back(clone);
        }
        for (const auto& settings : other.gaugeSettings_)
            gaugeSettings_.push_back(deep ? std::make_shared<GaugeSettings>(*settings) : settings);
        if (deep) {
            // Setting the scale to the value it already has gives a factor of 1, so no size
            // changes, but ScaleGauge also configures the cloned gauge with its own settings and
            // the new collection.
            for (std::size_t i = 0; i < gaugeSettings_.size(); ++i)
                SetAbsoluteGaugeScale(static_cast<int>(i), gaugeSettings_[i]->getScale());
        }
        templateName_ = other.templateName_;
        enabled_ = other.enabled_;
        width_ = other.width_;
        height_ = other.height_;
        language_ = other.language_;
    } catch (const std::exception& e) {
        Trace::WriteLine(std::string("TelemetryEntryImpl(const TelemetryEntryImpl& other) caught exception: ") +
                         e.what());
    }
}

int TelemetryEntryImpl::GetLanguage(std::string& language) {
    language = language_;
    return 0;
}

int TelemetryEntryImpl::SetLanguage(const std::string& language) {
    // Only stored here: gauges receive it the next time they are configured, and the localized
    // name lookups read it directly.
    language_ = language;
    return 0;
}

int TelemetryEntryImpl::SetGPSPrecisionFiltering(bool on) {
    // The setting lives in the importer class, not in this object, so it is shared by all entries.
    PVMFImporter::SetGPSPrecisionFiltering(on);
    return 0;
}

int TelemetryEntryImpl::GetGPSPrecisionFiltering(bool* on) {
    if (on == nullptr)
        return 2;
    *on = PVMFImporter::GetGPSPrecisionFiltering();
    return 0;
}

int TelemetryEntryImpl::SetGPSPrecisionThreshold(double threshold) {
    PVMFImporter::SetGPSPrecisionThreshold(threshold);
    return 0;
}

int TelemetryEntryImpl::GetGPSPrecisionThreshold(double* threshold) {
    if (threshold == nullptr)
        return 2;
    *threshold = PVMFImporter::GetGPSPrecisionThreshold();
    return 0;
}

// Common frame of both ways to add a file: runs the loader, then reports the new file's index and
// links the gauges. The index is first set to the largest unsigned value, which ValidFile refuses,
// so a caller who ignores a failure does not end up addressing another file.
int TelemetryEntryImpl::LoadDataFile(const std::string& operation, unsigned* index, const std::function<void()>& load) {
    if (index != nullptr)
        *index = static_cast<unsigned>(-1);
    try {
        load();
        // The collection is told of the new data before AutoHookUpGauges looks up columns in it.
        collection_->DataChanged();
        // The new importer is expected at the end of the list: with two files already loaded the
        // count becomes 3 and the index is 2.
        if (index != nullptr)
            *index = static_cast<unsigned>(collection_->getImporterCount() - 1);
        AutoHookUpGauges();
        return 0;
    } catch (const std::exception& e) {
        LogCaught(operation.c_str(), e);
        return 1;
    }
}

int TelemetryEntryImpl::AddDataFile(const char* path, unsigned* index) {
    if (path == nullptr)
        return 2;
    // The lambda refers to local variables; that holds because LoadDataFile runs it before
    // returning and does not keep it.
    return LoadDataFile("AddDataFile", index, [&] {
        DataProfileManager::getSingleton().SmartLoadDataFile(FileInfo(path).getFullName(), collection_.get());
    });
}

int TelemetryEntryImpl::AddDataFileIO(FileIO* file, unsigned* index) {
    return LoadDataFile("AddDataFile", index,
                        [&] { DataProfileManager::getSingleton().SmartLoadDataFileIO(file, collection_.get()); });
}

// The index is unsigned, so one comparison covers both ends of the range; a -1 converted by a
// caller becomes a huge number and is refused.
bool TelemetryEntryImpl::ValidFile(unsigned index) const {
    return index < static_cast<unsigned>(collection_->getImporterCount());
}

int TelemetryEntryImpl::GetDataFileCount(unsigned* count) {
    if (count == nullptr)
        return 2;
    *count = static_cast<unsigned>(collection_->getImporterCount());
    return 0;
}

int TelemetryEntryImpl::GetDataFileAt(unsigned index, char* buffer, unsigned length) {
    try {
        if (buffer == nullptr || !ValidFile(index))
            return 2;
        // A buffer that is too short also gives 2, the same code as an index that does not exist.
        return CopyOut(collection_->GetImporterAt(static_cast<int>(index))->getSourceName(), buffer, length);
    } catch (const std::exception& e) {
        LogCaught("GetDataFileAt", e);
        return 1;
    }
}

int TelemetryEntryImpl::RemoveDataFileAt(unsigned index) {
    try {
        if (!ValidFile(index))
            return 2;
        collection_->RemoveImporterAt(static_cast<int>(index));
        return 0;
    } catch (const std::exception& e) {
        LogCaught("RemoveDataFileAt", e);
        return 1;
    }
}

int TelemetryEntryImpl::ClearDataFiles() {
    try {
        collection_->Clear();
        for (const auto& settings : gaugeSettings_) {
            // The mappings outlive the files, so each is returned to the state ApplyGaugeTemplate
            // gives a new one, with file index -1. Otherwise inputs would still name columns of
            // data that has gone.
            for (auto& mapping : settings->getInputMappings()) {
                mapping.second->setDataFileIndex(-1);
                mapping.second->setDataColumn("");
            }
        }
        return 0;
    } catch (const std::exception& e) {
        LogCaught("ClearDataFiles", e);
        return 1;
    }
}

int TelemetryEntryImpl::GetDataFileGPSQualityRatio(unsigned index, double* ratio) {
    try {
        if (ratio == nullptr)
            return 2;
        *ratio = 0;
        if (!ValidFile(index))
            return 2;
        // Only PVMFImporter can give this ratio. Any other kind of file fails the cast and is
        // answered with 2, with the ratio left at 0.
        auto camera = std::dynamic_pointer_cast<PVMFImporter>(collection_->GetImporterAt(static_cast<int>(index)));
        if (!camera)
            return 2;
        *ratio = camera->GetGPSQualityRatio();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetDataFileGPSQualityRatio", e);
        return 1;
    }
}

int TelemetryEntryImpl::GetDataFileSyncOffset(unsigned index, double* seconds) {
    try {
        if (seconds == nullptr)
            return 2;
        *seconds = 0;
        if (!ValidFile(index))
            return 2;
        *seconds = collection_->GetImporterAt(static_cast<int>(index))->getSyncOffset();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetDataFileSyncOffset", e);
        return 1;
    }
}

int TelemetryEntryImpl::SetDataFileSyncOffset(unsigned index, double seconds) {
    try {
        if (!ValidFile(index))
            return 2;
        collection_->GetImporterAt(static_cast<int>(index))->setSyncOffset(seconds);
        return 0;
    } catch (const std::exception& e) {
        LogCaught("SetDataFileSyncOffset", e);
        return 1;
    }
}

int TelemetryEntryImpl::GetDataFileSync(unsigned index, bool* synced) {
    try {
        if (synced == nullptr || !ValidFile(index))
            return 2;
        *synced = collection_->GetImporterAt(static_cast<int>(index))->getSynced();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetDataFileSync", e);
        return 1;
    }
}

int TelemetryEntryImpl::SetDataFileSync(unsigned index, bool synced) {
    try {
        if (!ValidFile(index))
            return 2;
        collection_->GetImporterAt(static_cast<int>(index))->setSynced(synced);
        return 0;
    } catch (const std::exception& e) {
        LogCaught("SetDataFileSync", e);
        return 1;
    }
}

int TelemetryEntryImpl::GetDataFileDuration(unsigned index, double* start, double* end) {
    try {
        if (start == nullptr || end == nullptr)
            return 2;
        *start = 0;
        *end = 0;
        // The index is checked after the outputs are zeroed, so a refused index still leaves
        // defined values in them.
        if (!ValidFile(index))
            return 2;
        auto importer = collection_->GetImporterAt(static_cast<int>(index));
        *start = importer->getStartTime();
        *end = importer->getEndTime();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetDataFileDuration", e);
        return 1;
    }
}

int TelemetryEntryImpl::SetDataFileTime(unsigned index, double time) {
    try {
        if (!ValidFile(index))
            return 2;
        // Goes through the collection rather than the importer itself, as does the matching
        // getter, unlike the sync offset and sync flag.
        collection_->SetImporterTimeAt(static_cast<int>(index), time);
        return 0;
    } catch (const std::exception& e) {
        LogCaught("SetDataFileTime", e);
        return 1;
    }
}

int TelemetryEntryImpl::GetDataFileTime(unsigned index, double* time) const {
    try {
        if (time == nullptr)
            return 2;
        *time = 0;
        if (!ValidFile(index))
            return 2;
        *time = collection_->GetImporterTimeAt(static_cast<int>(index));
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetDataFileTime", e);
        return 1;
    }
}

int TelemetryEntryImpl::SetResolution(int width, int height) {
    if (width <= 0 || height <= 0)
        return 2;
    // Does not rescale gauges already present. ApplyGaugeTemplate uses this size as its target;
    // ScaleGauges both rescales and stores the new size.
    width_ = width;
    height_ = height;
    return 0;
}

int TelemetryEntryImpl::GetResolution(int* width, int* height) {
    if (width == nullptr || height == nullptr)
        return 2;
    *width = width_;
    *height = height_;
    return 0;
}

// Links all gauges again after a file has been added, relying on gauges_ and gaugeSettings_ having
// the same length.
void TelemetryEntryImpl::AutoHookUpGauges() {
    for (std::size_t i = 0; i < gauges_.size(); ++i)
        AutoHookUpGauge(gauges_[i], gaugeSettings_[i]);
}

// Links each input of a gauge to the column the collection maps to the input's type. The settings
// must already hold a mapping under each input's name, because at() throws otherwise;
// ApplyGaugeTemplate creates them just before calling this.
void TelemetryEntryImpl::AutoHookUpGauge(const std::shared_ptr<Gauge>& gauge,
                                         const std::shared_ptr<GaugeSettings>& settings) {
    for (const auto& input : gauge->getInputs()) {
        auto& mapping = settings->getInputMappings().at(input->getName());
        const int column = collection_->GetMappedColumnIndex(input->getType(), true);
        // A type without a column leaves the mapping as it was, so an earlier link survives a
        // newly added file that offers nothing for it.
        if (column >= 0) {
            mapping->setDataFileIndex(0);
            mapping->setDataColumn(collection_->getColumnName(column));
        }
    }
}

// Replaces all gauges with copies from the named template, links them to the loaded data and
// scales them from the template's size to the current resolution. An unknown name is refused
// before anything is cleared, so the present gauges stay. The resolution must be positive, as
// ScaleGauges refuses it otherwise.
int TelemetryEntryImpl::ApplyGaugeTemplate(const char* name) {
    try {
        if (name == nullptr)
            return 2;
        auto chosen = TemplateManager::getSingleton().getTemplate(name);
        if (!chosen)
            return 2;
        gauges_.clear();
        gaugeSettings_.clear();
        auto& templateSettings = chosen->getGaugeSettings();
        auto& templateGauges = chosen->getGauges();
        for (std::size_t i = 0; i < templateSettings.size() && i < templateGauges.size(); ++i) {
            auto clone = std::dynamic_pointer_cast<Gauge>(templateGauges[i]->Clone());
            // Skipping before either push keeps the two lists aligned.
            if (!clone)
                continue;
            // The entry works on its own copy of the settings object, so a later move or rescale
            // does not write a new position or scale into the template.
            auto settings = std::make_shared<GaugeSettings>(*templateSettings[i]);
            gauges_.push_back(clone);
            gaugeSettings_.push_back(settings);
            for (const auto& input : clone->getInputs()) {
                // emplace leaves a mapping that the template already defines under this name
                // untouched and adds an unlinked one, with file index -1, where there is none.
                settings->getInputMappings().emplace(
                    input->getName(),
                    std::make_shared<InputMapping>(input->getName(), -1, "", input->getFromFastestLapSamePos()));
            }
            AutoHookUpGauge(clone, settings);
        }
        templateName_ = name;
        return ScaleGauges(chosen->getWidth(), chosen->getHeight(), width_, height_);
    } catch (const std::exception& e) {
        LogCaught("ApplyGaugeTemplate", e);
        return 1;
    }
}

int TelemetryEntryImpl::GetGaugeTemplate(char* buffer, unsigned length) {
    return CopyOut(templateName_, buffer, length);
}

int TelemetryEntryImpl::GetLocalizedGaugeTemplate(char* buffer, unsigned length) {
    try {
        // The template is looked up again by name, so a template no longer known to the manager
        // gives 2, even while its gauges are still in use here.
        auto chosen = TemplateManager::getSingleton().getTemplate(templateName_);
        if (!chosen)
            return 2;
        return CopyOut(chosen->getLocalizedName(language_), buffer, length);
    } catch (const std::exception& e) {
        LogCaught("GetLocalizedGaugeTemplate", e);
        return 1;
    }
}

// Hands each gauge its settings, the data and the language. Changes made only in the settings or
// the language reach the gauges through this call.
int TelemetryEntryImpl::ConfigureGauges() {
    try {
        for (std::size_t i = 0; i < gauges_.size(); ++i)
            gauges_[i]->Configure(gaugeSettings_[i], collections_, language_);
        return 0;
    } catch (const std::exception& e) {
        LogCaught("ConfigureGauges", e);
        return 1;
    }
}

// Shared by the drawing calls: sets the data time, optionally clears, then draws all gauges, or
// just one when only is 0 or more. A gauge that throws ends the frame with 1; the gauges before it
// are already painted.
int TelemetryEntryImpl::DrawOn(Graphics& graphics, double time, float offsetX, float offsetY, bool clear, int only) {
    // An unsynced collection keeps its current time, so the time argument has no effect on it.
    if (collection_->getSynced()) {
        // The frame time counts from the start of the data, moved by the sync offset. With a start
        // of 10, a time of 5 and an offset of 2 the data time is 17; if the data ends at 15 it
        // stays at 15, which holds the last sample on screen.
        double t = collection_->getStartTime() + time + collection_->getSyncOffset();
        if (t > collection_->getEndTime())
            t = collection_->getEndTime();
        collection_->setCurrentTime(t);
    }
    if (clear)
        graphics.Clear(Color::Transparent);
    // Drawing in index order puts later gauges on top of earlier ones; GetGaugeIndexAtPoint relies
    // on the same order.
    for (int i = 0; i < static_cast<int>(gauges_.size()); ++i) {
        if (only >= 0 && i != only)
            continue;
        try {
            gauges_[static_cast<std::size_t>(i)]->Draw(graphics, offsetX, offsetY, collections_, false);
        } catch (const std::exception& e) {
            LogCaught("DrawGauges", e);
            return 1;
        }
    }
    // A primitive that could not be drawn cost only itself, but the frame
    // is not what was asked for.
    if (const int failed = graphics.FailedPrimitives(); failed > 0) {
        Trace::WriteLine("TelemetryEntryImpl::DrawGauges() " + std::to_string(failed) +
                         " drawing primitive(s) failed");
        return 1;
    }
    return 0;
}

int TelemetryEntryImpl::DrawGauges(unsigned char* buffer, int width, int height, int stride, double time, float offsetX,
                                   float offsetY, bool clear) {
    // The bitmap wraps the caller's rows as they lie; a size the rows cannot
    // hold, or rows not 4-byte aligned (which the drawing cannot address),
    // are refused rather than drawn out of bounds or not at all.
    if (!DrawableRows(buffer, width, height, stride))
        return 2;
    try {
        // The bitmap uses the caller's memory directly, so the buffer must stay valid until the
        // call returns and receives the picture without a further copy.
        auto bitmap = GraphicsFactory::CreateBitmap(width, height, stride, PixelFormatDefault, buffer);
        bitmap->SetResolution(96, 96);
        auto graphics = GraphicsFactory::CreateGraphics(bitmap);
        return DrawOn(*graphics, time, offsetX, offsetY, clear, -1);
    } catch (const std::exception& e) {
        LogCaught("DrawGauges", e);
        return 1;
    }
}

int TelemetryEntryImpl::DrawGauges(int framebuffer, int width, int height, double time, float offsetX, float offsetY,
                                   bool clear) {
    // Only -1 counts as no framebuffer; 0 is passed on as a valid one.
    if (framebuffer == -1)
        return 2;
    try {
        auto graphics = GraphicsFactory::CreateGraphics(framebuffer, width, height);
        return DrawOn(*graphics, time, offsetX, offsetY, clear, -1);
    } catch (const std::exception& e) {
        LogCaught("DrawGauges", e);
        return 1;
    }
}

// Draws a single gauge into a bitmap of its own, moved so that the gauge's position falls on the
// bitmap's top left corner.
int TelemetryEntryImpl::DrawGauge(int index, unsigned char* buffer, int stride, int width, int height, double time,
                                  bool clear) {
    if (!DrawableRows(buffer, width, height, stride) || !ValidGauge(index))
        return 2;
    try {
        auto bitmap = GraphicsFactory::CreateBitmap(width, height, stride, PixelFormatDefault, buffer);
        bitmap->SetResolution(96, 96);
        auto graphics = GraphicsFactory::CreateGraphics(bitmap);
        const auto& gauge = gauges_[static_cast<std::size_t>(index)];
        // Only the whole part of the position is taken off. A gauge at x 12.7 is moved by -12 and
        // drawn at 0.7, so it sits on the pixel grid just as it does in the full frame.
        return DrawOn(*graphics, time, -std::trunc(gauge->getX()), -std::trunc(gauge->getY()), clear, index);
    } catch (const std::exception& e) {
        LogCaught("DrawGauges", e);
        return 1;
    }
}

// Writes the files with their sync data and the template name as XML. Gauge positions and scales
// are not included, so reading the text back gives the template's own layout.
int TelemetryEntryImpl::Serialize(char* buffer, unsigned length) {
    try {
        auto doc = std::make_shared<pugi::xml_document>();
        auto root = *XMLTools::AddSubNode(doc, *doc, TELEMETRY_ENTRY_NODE_NAME);
        XMLTools::AddAttribute(doc, root, VERSION_ATTRIBUTE_NAME, version_);
        auto files = *XMLTools::AddSubNode(doc, root, DATA_FILES_NODE_NAME);
        for (int i = 0; i < collection_->getImporterCount(); ++i) {
            auto importer = collection_->GetImporterAt(i);
            auto file = *XMLTools::AddSubNode(doc, files, DATA_FILE_NODE_NAME);
            XMLTools::AddAttribute(doc, file, FILENAME_ATTRIBUTE_NAME, importer->getSourceName());
            XMLTools::AddAttribute(doc, file, OFFSET_ATTRIBUTE_NAME, importer->getSyncOffset());
            XMLTools::AddAttribute(doc, file, SYNC_SET_ATTRIBUTE_NAME, importer->getSynced());
        }
        auto templates = *XMLTools::AddSubNode(doc, root, TEMPLATES_NODE_NAME);
        auto chosen = *XMLTools::AddSubNode(doc, templates, TEMPLATE_NODE_NAME);
        XMLTools::AddAttribute(doc, chosen, TEMPLATE_NAME_ATTRIBUTE, templateName_);
        XMLTools::AddAttribute(doc, chosen, ENABLED_ATTRIBUTE, enabled_);
        std::ostringstream text;
        doc->save(text);
        const std::string xml = text.str();
        // Checked ahead of the trace, so that a call with too small a buffer does not fill the log
        // with a text it never returns.
        if (buffer == nullptr || xml.size() + 1 > length)
            return 2;
        Trace::WriteLine(xml);
        return CopyOut(xml, buffer, length);
    } catch (const std::exception& e) {
        LogCaught("Serialize", e);
        return 1;
    }
}

// Rebuilds the entry from the text Serialize writes: files first, then the template, so that the
// gauges can be linked to columns already loaded.
int TelemetryEntryImpl::DeSerialize(const char* text) {
    try {
        if (text == nullptr)
            return 2;
        auto doc = std::make_shared<pugi::xml_document>();
        doc->load_string(text);
        const pugi::xpath_node top(*doc);
        auto root = XMLTools::GetRequiredSingleNode(top, TELEMETRY_ENTRY_NODE_NAME);
        // Compared before anything is cleared, so a text with another version leaves the entry as
        // it was. The version must match exactly; a higher one is refused as well.
        if (XMLTools::GetRequiredDoubleAttribute(*root, VERSION_ATTRIBUTE_NAME) != version_)
            return 1;
        ClearDataFiles();
        // The path is relative to the root node and has to mirror the nesting that Serialize
        // writes.
        const std::string files = std::string(DATA_FILES_NODE_NAME) + "/" + DATA_FILE_NODE_NAME;
        for (const auto& node : root->node().select_nodes(files.c_str())) {
            const std::string name = XMLTools::GetRequiredStringAttribute(node, FILENAME_ATTRIBUTE_NAME);
            unsigned index = 0;
            // A file that cannot be loaded ends the reading: files added before it stay loaded,
            // and the template is not applied.
            if (AddDataFile(name.c_str(), &index) != 0)
                return 1;
            // Uses the index AddDataFile has just reported, not the node's position in the text.
            SetDataFileSync(index, XMLTools::GetRequiredBoolAttribute(node, SYNC_SET_ATTRIBUTE_NAME));
            SetDataFileSyncOffset(index, XMLTools::GetRequiredDoubleAttribute(node, OFFSET_ATTRIBUTE_NAME));
        }
        auto chosen =
            XMLTools::GetRequiredSingleNode(*root, std::string(TEMPLATES_NODE_NAME) + "/" + TEMPLATE_NODE_NAME);
        const std::string name = XMLTools::GetRequiredStringAttribute(*chosen, TEMPLATE_NAME_ATTRIBUTE);
        ApplyGaugeTemplate(name.c_str());
        ConfigureGauges();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("DeSerialize", e);
        return 1;
    }
}

// Writes the entry as JSON, including the position, scale and visibility of each gauge, which the
// XML form leaves out. Each Start call needs its matching End call in the right order, since the
// writer builds the text as it goes.
int TelemetryEntryImpl::SerializeJSON(char* buffer, unsigned length) {
    try {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        // The length is passed along with the text, so the writer does not depend on finding a
        // NUL.
        auto String = [&writer](const std::string& value) {
            writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
        };
        // The writer refuses a number that is not finite but goes on after
        // its key, which would leave a text that is not JSON.
        auto Double = [&writer](double value) {
            if (!writer.Double(value))
                throw KTException("a number that is not finite cannot be written as JSON");
        };
        writer.StartObject();
        writer.Key("telemetry_entry");
        writer.StartObject();
        writer.Key("version");
        writer.Int(1);
        writer.Key("template_name");
        String(templateName_);
        writer.Key("language");
        String(language_);
        writer.Key("files");
        writer.StartArray();
        for (int i = 0; i < collection_->getImporterCount(); ++i) {
            auto importer = collection_->GetImporterAt(i);
            const std::string name = importer->getSourceName();
            // A buffer too small for one file name cannot hold the whole text either, so the work
            // stops early with the code CopyOut would give.
            if (name.size() + 1 > length)
                return 2;
            writer.StartObject();
            writer.Key("version");
            writer.Int(1);
            writer.Key("file_name");
            String(name);
            writer.Key("file_offset_seconds");
            Double(importer->getSyncOffset());
            writer.EndObject();
        }
        writer.EndArray();
        writer.Key("enabled");
        // Written as a string, whereas visible below is a JSON boolean; a reader has to treat the
        // two differently.
        String(enabled_ ? "true" : "false");
        writer.Key("gauges");
        writer.StartArray();
        for (std::size_t i = 0; i < gauges_.size(); ++i) {
            const auto& settings = gaugeSettings_[i];
            writer.StartObject();
            writer.Key("gauge_name");
            String(gauges_[i]->getName());
            writer.Key("pos_x");
            // Position and scale come from the settings, not the gauge, so code that moves a gauge
            // must write the new position back to the settings.
            Double(settings->getX());
            writer.Key("pos_y");
            Double(settings->getY());
            writer.Key("scale");
            Double(settings->getScale());
            writer.Key("visible");
            writer.Bool(settings->getVisible());
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        writer.EndObject();
        // Passing the text as a plain C string loses nothing, because the writer escapes a NUL
        // inside a value.
        return CopyOut(text.GetString(), buffer, length);
    } catch (const std::exception& e) {
        LogCaught("SerializeJson", e);
        return 1;
    }
}

int TelemetryEntryImpl::FindFastestLap(int, double* start, double* end) {
    if (start == nullptr || end == nullptr)
        return 2;
    const int time = collection_->getTimeColumnIndex();
    *start = collection_->GetDataValueAtRowIndex(collection_->GetLapOffset(2), time);
    *end = collection_->GetDataValueAtRowIndex(collection_->GetLapOffset(3), time);
    return 0;
}

int TelemetryEntryImpl::GetTelemetryCollection(std::shared_ptr<TelemetryCollection>& out) {
    // The caller shares the collection with this entry, so changes made through the pointer affect
    // what the gauges draw.
    out = collection_;
    return 0;
}

// Does not check the index; callers have to pass one that exists.
RectangleF TelemetryEntryImpl::SelectionBox(int index) const {
    RectangleF box;
    gauges_[static_cast<std::size_t>(index)]->GetSelectionBox(0, 0, true, box);
    return box;
}

// Finds the visible gauge under a point. No hit is a success with index -1, not an error.
int TelemetryEntryImpl::GetGaugeIndexAtPoint(float x, float y, int* index) {
    if (index == nullptr)
        return 2;
    try {
        *index = -1;
        for (int i = 0; i < static_cast<int>(gauges_.size()); ++i) {
            const RectangleF box = SelectionBox(i);
            // The loop runs on after a hit, so where gauges overlap the last one wins, which is
            // the one drawn on top. Both edges count as inside: a box at 10 with width 20 includes
            // 10 and 30.
            if (gauges_[static_cast<std::size_t>(i)]->getVisible() && box.x <= x && x <= box.x + box.width &&
                box.y <= y && y <= box.y + box.height)
                *index = i;
        }
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetGaugeIndexAtPoint", e);
        return 1;
    }
}

int TelemetryEntryImpl::SetGaugeSelected(int index, GaugeSelectionStyle style) {
    if (!ValidGauge(index))
        return 2;
    gauges_[static_cast<std::size_t>(index)]->setSelectedStyle(style);
    return 0;
}

int TelemetryEntryImpl::SetGaugePosition(int index, float x, float y) {
    if (!ValidGauge(index))
        return 2;
    const auto& gauge = gauges_[static_cast<std::size_t>(index)];
    gauge->setX(x);
    gauge->setY(y);
    // Takes the position back from the gauge instead of using x and y, so the settings match what
    // the gauge actually holds.
    gaugeSettings_[static_cast<std::size_t>(index)]->setX(gauge->getX());
    gaugeSettings_[static_cast<std::size_t>(index)]->setY(gauge->getY());
    return 0;
}

int TelemetryEntryImpl::GetGaugePosition(int index, float* x, float* y) {
    if (x == nullptr || y == nullptr || !ValidGauge(index))
        return 2;
    *x = gauges_[static_cast<std::size_t>(index)]->getX();
    *y = gauges_[static_cast<std::size_t>(index)]->getY();
    return 0;
}

int TelemetryEntryImpl::GetGaugeSelectionBox(int index, float* x, float* y, float* width, float* height) {
    if (x == nullptr || y == nullptr || width == nullptr || height == nullptr || !ValidGauge(index))
        return 2;
    try {
        const RectangleF box = SelectionBox(index);
        *x = box.x;
        *y = box.y;
        *width = box.width;
        *height = box.height;
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetGaugeSelectionBox", e);
        return 1;
    }
}

// Resizes a component and then, by recursion, everything below it. Exceptions are logged here and
// not passed on, so one component that fails does not stop its siblings from being scaled, and the
// caller is not told.
void TelemetryEntryImpl::ScaleComponents(const std::shared_ptr<Component>& component, double fx, double fy, double f) {
    try {
        // Position and size are both scaled: with fx = 0.5 a component at left 10 with width 40
        // gets a rectangle at 5 with width 20.
        const RectangleF rect{
            static_cast<float>(component->getLeft() * fx), static_cast<float>(component->getTop() * fy),
            static_cast<float>(component->getWidth() * fx), static_cast<float>(component->getHeight() * fy)};
        component->ResizeToRect(rect, fx, fy, f);
        // The levels below use the common factor f on both axes, even where fx and fy differ for
        // the component itself.
        for (const auto& child : component->getChildren())
            ScaleComponents(child, f, f, f);
    } catch (const std::exception& e) {
        LogCaught("ScaleComponents", e);
    }
}

int TelemetryEntryImpl::ScaleGauge(int index, double value, bool absolute) {
    // The scale is a divisor of the next absolute scale: a zero, negative or
    // unbounded value would make every later size infinite or NaN. So would
    // a new scale or an applied factor beyond the range of a float.
    if (!ValidGauge(index) || !PositiveFinite(value))
        return 2;
    const auto& settings = gaugeSettings_[static_cast<std::size_t>(index)];
    const double previous = settings->getScale();
    // The stored scale becomes next, while sizes are multiplied by f, the step from the present
    // scale. Going from 0.5 to an absolute 2 gives f = 4; a relative 1.5 on a scale of 2 gives
    // next = 3 and f = 1.5.
    const double next = absolute ? value : previous * value;
    const double f = absolute ? value / previous : value;
    const auto inRange = [](double v) {
        // The lower bound is the smallest normal positive float, not the most negative one. An
        // infinite or NaN result, such as from a previous scale of 0, fails these comparisons as
        // well, and nothing has been changed yet.
        return v >= std::numeric_limits<float>::min() && v <= std::numeric_limits<float>::max();
    };
    if (!inRange(next) || !inRange(f))
        return 2;
    try {
        const auto& gauge = gauges_[static_cast<std::size_t>(index)];
        // Remembered because Configure below is handed settings that carry a position of their
        // own; restoring both values makes the gauge change size without moving.
        const float x = gauge->getX(), y = gauge->getY();
        // Must be set before Configure, which receives these settings.
        settings->setScale(static_cast<float>(next));
        gauge->setWidth(static_cast<float>(gauge->getWidth() * f));
        gauge->setHeight(static_cast<float>(gauge->getHeight() * f));
        for (const auto& child : gauge->getChildren())
            ScaleComponents(child, f, f, f);
        // Runs after the components are resized, because some of their data, such as the box of an
        // ellipse, is worked out only when they are configured.
        gauge->Configure(settings, collections_, language_);
        gauge->setX(x);
        gauge->setY(y);
        return 0;
    } catch (const std::exception& e) {
        LogCaught("ScaleGauge", e);
        return 1;
    }
}

int TelemetryEntryImpl::SetAbsoluteGaugeScale(int index, float scale) {
    return ScaleGauge(index, scale, true);
}

int TelemetryEntryImpl::SetGaugeScale(int index, float factor) {
    return ScaleGauge(index, factor, false);
}

int TelemetryEntryImpl::GetGaugeScale(int index, float* scale) {
    if (scale == nullptr || !ValidGauge(index))
        return 2;
    *scale = gaugeSettings_[static_cast<std::size_t>(index)]->getScale();
    return 0;
}

int TelemetryEntryImpl::GetGaugeName(int index, char* buffer, unsigned length) {
    if (!ValidGauge(index))
        return 2;
    return CopyOut(gauges_[static_cast<std::size_t>(index)]->getName(), buffer, length);
}

int TelemetryEntryImpl::GetLocalizedGaugeName(int index, char* buffer, unsigned length) {
    if (!ValidGauge(index))
        return 2;
    try {
        return CopyOut(gauges_[static_cast<std::size_t>(index)]->getLocalizedName(language_), buffer, length);
    } catch (const std::exception& e) {
        LogCaught("GetLocalizedGaugeName", e);
        return 1;
    }
}

// Finds a gauge by its exact, unlocalized name. An unknown name gives 0 with index -1, and among
// gauges of the same name the last one is reported.
int TelemetryEntryImpl::GetGaugeIndexByName(const char* name, int* index) {
    if (name == nullptr || index == nullptr)
        return 2;
    *index = -1;
    for (int i = 0; i < static_cast<int>(gauges_.size()); ++i) {
        if (gauges_[static_cast<std::size_t>(i)]->getName() == name)
            *index = i;
    }
    return 0;
}

int TelemetryEntryImpl::SetGaugeVisible(int index, bool visible) {
    if (!ValidGauge(index))
        return 2;
    // Written to both places because they have different readers: GetGaugeVisible and the JSON use
    // the settings, the search by point uses the gauge.
    gaugeSettings_[static_cast<std::size_t>(index)]->setVisible(visible);
    gauges_[static_cast<std::size_t>(index)]->setVisible(visible);
    return 0;
}

int TelemetryEntryImpl::GetGaugeVisible(int index, bool* visible) {
    if (visible == nullptr || !ValidGauge(index))
        return 2;
    *visible = gaugeSettings_[static_cast<std::size_t>(index)]->getVisible();
    return 0;
}

int TelemetryEntryImpl::GetGaugeAlpha(int index, float* alpha) {
    if (alpha == nullptr || !ValidGauge(index))
        return 2;
    *alpha = gaugeSettings_[static_cast<std::size_t>(index)]->getAlpha();
    return 0;
}

int TelemetryEntryImpl::SetGaugeAlpha(int index, float alpha) {
    if (!ValidGauge(index))
        return 2;
    // As with visibility, the settings serve the getter and the next Configure, and the gauge
    // itself is updated at once.
    gaugeSettings_[static_cast<std::size_t>(index)]->setAlpha(alpha);
    gauges_[static_cast<std::size_t>(index)]->setAlpha(alpha);
    return 0;
}

int TelemetryEntryImpl::GetGaugeCount(int* count) {
    if (count == nullptr)
        return 2;
    *count = static_cast<int>(gauges_.size());
    return 0;
}

int TelemetryEntryImpl::SetEnabled(bool enabled) {
    // Only recorded here and written out by the two serializers; DrawOn does not consult it.
    enabled_ = enabled;
    return 0;
}

int TelemetryEntryImpl::GetEnabled(bool* enabled) {
    if (enabled == nullptr)
        return 2;
    *enabled = enabled_;
    return 0;
}

std::vector<std::shared_ptr<Gauge>> TelemetryEntryImpl::GetGauges() {
    // The list is a copy, but its pointers lead to the live gauges, so changes made to them show
    // in the next drawing.
    return gauges_;
}

int TelemetryEntryImpl::GetMinMaxAvgSpeedMetersPerSecond(double* min, double* max, double* avg) {
    try {
        if (min == nullptr || max == nullptr || avg == nullptr)
            return 2;
        const int column = collection_->getSpeedMetersPerSecondColumnIndex();
        if (column == -1) {
            *max = -1;
            return 1;
        }
        *max = collection_->GetMaxDataValue(column);
        *min = -1;
        *avg = -1;
        return 0;
    } catch (const std::exception& e) {
        LogCaught("GetMinMaxAvgSpeedMetersPerSecond", e);
        return 1;
    }
}

int TelemetryEntryImpl::GetDistanceTravelled(double*) {
    return 0;
}

// Moves all gauges from one frame size to another and makes the new size the entry's resolution.
// The user scale in the settings is left alone, so it stays relative to the frame.
int TelemetryEntryImpl::ScaleGauges(int fromWidth, int fromHeight, int toWidth, int toHeight) {
    // Positions are divided by the from-size: a size that is not positive
    // would turn every position into NaN (which the JSON writer refuses).
    if (fromWidth <= 0 || fromHeight <= 0 || toWidth <= 0 || toHeight <= 0)
        return 2;
    width_ = toWidth;
    height_ = toHeight;
    if (gauges_.empty())
        return 0;
    // The gauges must be configured before their boxes are measured: those coming straight from
    // ApplyGaugeTemplate have not been configured since they were cloned.
    ConfigureGauges();
    for (int i = 0; i < static_cast<int>(gauges_.size()); ++i)
        ScaleGauge(i, fromWidth, fromHeight, toWidth, toHeight);
    // Needed a second time because the sizes have changed and derived data, such as ellipse boxes
    // and the bar's gradient, still belongs to the old ones.
    return ConfigureGauges();
}

namespace {

// The new start of a box along one axis, kept by the nearest frame edge.
double PlaceAlong(double start, double size, double from, double to, double s) {
    const double centre = start + size * 0.5;
    // The box's centre as a share of the frame decides which edge it keeps to; from has to be
    // positive, which ScaleGauges checks.
    const double c = centre == 0 ? 0 : centre / from;
    // Near the start the gap to that edge is scaled: a box at 100 with size 200 in a frame of
    // 1920, halved to 960, has its centre at about 0.10 and moves to 50.
    if (c <= 0.3)
        return start * s;
    // Near the end it is the gap behind the box that is scaled. A box at 1620 with size 200 in the
    // same frame leaves 100 behind it; halved, it leaves 50 and starts at 960 - 50 - 100 = 810.
    if (c >= 0.7)
        return to - (from - (start + size)) * s - size * s;
    // In the middle the centre keeps its share of the frame. A box at 400 with size 200, going
    // from 1000 to 500 at a scale of 0.4, has its centre at 250 and starts at 250 - 40 = 210.
    return to * c - size * s * 0.5;
}

}  // namespace

// Rescales one gauge for a new frame size. Does not check the index or the sizes, as ScaleGauges
// passes only valid ones.
int TelemetryEntryImpl::ScaleGauge(int index, int fromWidth, int fromHeight, int toWidth, int toHeight) {
    try {
        const auto& gauge = gauges_[static_cast<std::size_t>(index)];
        const RectangleF box = SelectionBox(index);
        // The smaller of the two ratios serves both axes, so gauges keep their proportions and
        // still fit. From 1920 by 1080 to 1080 by 1080 the ratios are 1 and 0.5625, and 0.5625 is
        // used.
        const double s = std::min(static_cast<double>(toHeight) / fromHeight, static_cast<double>(toWidth) / fromWidth);
        const double left = PlaceAlong(box.x, box.width, fromWidth, toWidth, s);
        const double top = PlaceAlong(box.y, box.height, fromHeight, toHeight, s);
        // The placing was done for the selection box, which need not start where the gauge does;
        // the distance between them is scaled and added back. With the gauge at 110, its box at
        // 100, a scale of 0.5 and a new box at 50, the gauge goes to 55.
        gauge->setX(static_cast<float>(left + (gauge->getLeft() - box.x) * s));
        gauge->setY(static_cast<float>(top + (gauge->getTop() - box.y) * s));
        gauge->setWidth(static_cast<float>(gauge->getWidth() * s));
        gauge->setHeight(static_cast<float>(gauge->getHeight() * s));
        // The settings must have the new position before ScaleGauges configures the gauges again
        // with them.
        gaugeSettings_[static_cast<std::size_t>(index)]->setX(gauge->getX());
        gaugeSettings_[static_cast<std::size_t>(index)]->setY(gauge->getY());
        for (const auto& child : gauge->getChildren())
            ScaleComponents(child, s, s, s);
        return 0;
    } catch (const std::exception& e) {
        LogCaught("ScaleGauge", e);
        return 1;
    }
}

}  // namespace Kinetra
