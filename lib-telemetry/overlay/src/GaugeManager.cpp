#include "kavro/overlay/GaugeManager.h"

#include <algorithm>
#include <vector>

#include "kavro/overlay/ChartComponent.h"
#include "kavro/overlay/Dials.h"
#include "kavro/overlay/Digit.h"
#include "kavro/overlay/GPlot.h"
#include "kavro/overlay/GaugeImage.h"
#include "kavro/overlay/GaugeText.h"
#include "kavro/overlay/MapMarkers.h"
#include "kavro/overlay/Maps.h"
#include "kavro/overlay/Shapes.h"
#include "kavro/overlay/TickerTape.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/Progress.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

// One default object of each of the 28 component kinds, grouped by family:
// pictures and texts, plain shapes and the ticker tape, faces and needles,
// arcs and pies, plots and charts, then the map kinds. The manager keys them
// by their element names, so the order here decides nothing; a new kind adds
// its line to its family.
std::vector<std::shared_ptr<Component>> BuiltInKinds() {
    return {
        std::make_shared<GaugeImage>(),
        std::make_shared<Bar>(),
        std::make_shared<Digit>(),
        std::make_shared<DynamicGaugeText>(),
        std::make_shared<StaticGaugeText>(),
        std::make_shared<EllipseComponent>(),
        std::make_shared<FilledEllipseComponent>(),
        std::make_shared<RectangleComponent>(),
        std::make_shared<FilledRectangleComponent>(),
        std::make_shared<TickerTapeComponent>(),
        std::make_shared<AnalogFace>(),
        std::make_shared<ImageNeedle>(),
        std::make_shared<NonLinearImageNeedle>(),
        std::make_shared<Needle>(),
        std::make_shared<NonLinearNeedle>(),
        std::make_shared<ArcComponent>(),
        std::make_shared<AnimatedArcComponent>(),
        std::make_shared<NonLinearAnimatedArcComponent>(),
        std::make_shared<PieComponent>(),
        std::make_shared<AnimatedPieComponent>(),
        std::make_shared<NonLinearAnimatedPieComponent>(),
        std::make_shared<GPlot>(),
        std::make_shared<ChartComponent>(),
        std::make_shared<MapDot>(),
        std::make_shared<MapPositionImage>(),
        std::make_shared<GeoMapComponent>(),
        std::make_shared<PathMapComponent>(),
        std::make_shared<MapComponent>(),
    };
}

}  // namespace

const std::string GaugeManager::GAUGES_ROOT_DIR_NAME = "Gauges";
const std::string GaugeManager::s_badDirNameChars = "\\/:*?\"<>|";

GaugeManager& GaugeManager::getSingleton() {
    static GaugeManager* manager = new GaugeManager();
    return *manager;
}

GaugeManager::GaugeManager() {
    try {
        gaugeRootDir_ =
            Path::Combine(Settings::ApplicationSettings::getSingleton().getDataDirectory(), GAUGES_ROOT_DIR_NAME);
        Progress::WriteLine("GaugeManager: dir = '" + gaugeRootDir_ + "'");
        Progress::WriteLine("GaugeManager: Creating our components.");
        for (const auto& prototype : BuiltInKinds()) {
            AddComponent(prototype);
        }
        Progress::WriteLine("GaugeManager: Constructor finished.");
    } catch (const std::exception& e) {
        Trace::WriteLine(std::string("GaugeManager() exception: ") + e.what());
    }
}

void GaugeManager::AddComponent(const std::shared_ptr<Component>& prototype) {
    components_.emplace(prototype->getXmlNodeName(), prototype);
}

std::shared_ptr<Component> GaugeManager::GetComponent(const std::string& elementName) const {
    return components_.at(elementName);
}

void GaugeManager::EnumerateGauges() {
    Debug::WriteLine("EnumerateGauges: dir = '" + gaugeRootDir_ + "'");
    gauges_.clear();
    std::vector<std::string> folders;
    try {
        folders = Directory::GetDirectories(gaugeRootDir_);
    } catch (const std::exception& e) {
        Trace::WriteLine("Error enumerating gauges from '" + gaugeRootDir_ + "': " + e.what());
        return;
    }
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        Debug::WriteLine("Found gauge dir: '" + folder + "'");
        try {
            if (!File::Exists(Path::Combine(folder, Gauge::getGaugeFilename()))) {
                continue;
            }
            auto gauge = std::make_shared<Gauge>();
            gauge->Load(folder);
            gauges_.push_back(gauge);
        } catch (const std::exception& e) {
            Trace::WriteLine("Error constructing gauge from '" + folder + "': " + e.what());
        }
    }
}

void GaugeManager::AddGauge(const std::shared_ptr<Gauge>& gauge, bool) {
    gauges_.push_back(gauge);
}

void GaugeManager::AddGauge(const std::string& gaugeName) {
    try {
        auto gauge = std::make_shared<Gauge>();
        gauge->Load(Path::Combine(gaugeRootDir_, gaugeName));
        const auto at = std::find_if(gauges_.begin(), gauges_.end(),
                                     [&](const std::shared_ptr<Gauge>& g) { return g->getName() >= gauge->getName(); });
        gauges_.insert(at, gauge);
    } catch (const std::exception& e) {
        Trace::WriteLine(std::string("Error adding gauge to toolbox list: ") + e.what());
    }
}

void GaugeManager::RemoveGauge(const std::string& gaugeName) {
    const auto it = std::find_if(gauges_.begin(), gauges_.end(), [&](const std::shared_ptr<Gauge>& g) {
        return StringHelper::IgnoreCaseEquals(g->getName(), gaugeName);
    });
    if (it != gauges_.end()) {
        gauges_.erase(it);
    }
}

std::shared_ptr<Gauge> GaugeManager::GetGauge(const std::string& gaugeName) const {
    for (const auto& gauge : gauges_) {
        if (gauge->getName() == gaugeName) {
            return gauge;
        }
    }
    return nullptr;
}

std::shared_ptr<Gauge> GaugeManager::GetProjectGauge(const std::string& gaugeName) const {
    const auto gauge = GetGauge(gaugeName);
    return gauge ? std::static_pointer_cast<Gauge>(gauge->Clone()) : nullptr;
}

bool GaugeManager::IsGaugeNameValid(const std::string& gaugeName, std::string& error) const {
    if (gaugeName.empty()) {
        error = "You must specify a gauge name.";
        return false;
    }
    if (gaugeName.find_first_of(s_badDirNameChars) != std::string::npos) {
        error = "Invalid gauge name '" + gaugeName +
                "'.\nA gauge name may not contain any of the following characters:\n" + s_badDirNameChars;
        return false;
    }
    error.clear();
    return true;
}

}  // namespace Kinetra
