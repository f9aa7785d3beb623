// The process-wide registry of component kinds: one default prototype per
// kind, keyed by its XML element name. Whenever a component tree is read,
// each element's name is looked up here and the prototype makes a new
// default object of its kind. "Gauge" is never registered, so gauges cannot
// be nested through XML.
//
// One instance, made on first use (during the engine's start-up, before
// anything is drawn) and never destroyed. No lock: after construction the
// registry is only read.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "kavro/overlay/Component.h"

namespace Kinetra {

class GaugeManager {
public:
    // The folder of gauge folders below the data directory.
    static const std::string GAUGES_ROOT_DIR_NAME;

    static GaugeManager& getSingleton();

    // Registers the prototype under its getXmlNodeName(); a name already
    // registered keeps its first prototype.
    void AddComponent(const std::shared_ptr<Component>& prototype);
    // Returns: the prototype registered under the name; throws
    // std::out_of_range for a name that is not registered.
    std::shared_ptr<Component> GetComponent(const std::string& elementName) const;
    const std::map<std::string, std::shared_ptr<Component>>& getComponentList() const { return components_; }
    // Returns: the gauge library folder (data directory + "Gauges"), fixed
    // when the manager was made.
    const std::string& getGaugeRootDir() const { return gaugeRootDir_; }

private:
    // Registers every component kind of the engine; a failure is traced and
    // leaves the kinds registered so far.
    GaugeManager();

    std::string gaugeRootDir_;
    std::map<std::string, std::shared_ptr<Component>> components_;
};

}  // namespace Kinetra
