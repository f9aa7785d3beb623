#include "kavro/overlay/GaugeManager.h"

#include <vector>

#include "kavro/overlay/GaugeImage.h"
#include "kavro/overlay/Shapes.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

// One default object of each component kind, in the catalogue's order:
// image, analog face, bar, digit, dynamic text, G-force plot, image needle,
// non-linear image needle, map dot, map position image, geo map, path map,
// map, needle, non-linear needle, static text, ellipse, filled ellipse,
// rectangle, filled rectangle, arc, animated arc, non-linear animated arc,
// pie, animated pie, non-linear animated pie, chart, ticker tape. Each kind
// adds its line here as it is built.
std::vector<std::shared_ptr<Component>> BuiltInKinds() {
    return {
        std::make_shared<GaugeImage>(),
        std::make_shared<Bar>(),
        std::make_shared<EllipseComponent>(),
        std::make_shared<FilledEllipseComponent>(),
        std::make_shared<RectangleComponent>(),
        std::make_shared<FilledRectangleComponent>(),
    };
}

}  // namespace

const std::string GaugeManager::GAUGES_ROOT_DIR_NAME = "Gauges";

GaugeManager& GaugeManager::getSingleton() {
    static GaugeManager* manager = new GaugeManager();
    return *manager;
}

GaugeManager::GaugeManager() {
    try {
        gaugeRootDir_ =
            Path::Combine(Settings::ApplicationSettings::getSingleton().getDataDirectory(), GAUGES_ROOT_DIR_NAME);
        Trace::WriteLine("GaugeManager: dir = '" + gaugeRootDir_ + "'");
        Trace::WriteLine("GaugeManager: Creating our components.");
        for (const auto& prototype : BuiltInKinds()) {
            AddComponent(prototype);
        }
        Trace::WriteLine("GaugeManager: Constructor finished.");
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

}  // namespace Kinetra
