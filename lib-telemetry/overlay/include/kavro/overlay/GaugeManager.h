// The process-wide registry of component kinds: one default prototype per
// kind, keyed by its XML element name. Whenever a component tree is read,
// each element's name is looked up here and the prototype makes a new
// default object of its kind. "Gauge" is never registered, so gauges cannot
// be nested through XML.
//
// The same object keeps a gauge library: the folder "Gauges" of the data
// directory with one folder per gauge, listed, kept in name order, searched,
// copied and pruned for tools that manage gauges. Nothing on the drawing
// path uses it.
//
// One instance, made on first use (during the engine's start-up, before
// anything is drawn) and never destroyed. No lock: after construction the
// registry is only read.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/Component.h"
#include "kavro/overlay/Gauge.h"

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

    // The characters a gauge name may not hold, as it is a folder name.
    static const std::string s_badDirNameChars;

    // Rebuilds the gauge list from the library folder: every sub-folder with
    // a "gauge.xml" that loads, in byte order of the folder paths. A folder
    // that cannot be listed, or a gauge that does not load, gives a trace
    // line; never throws.
    void EnumerateGauges();
    void Clear() { gauges_.clear(); }
    // Appends the gauge; the flag is not used.
    void AddGauge(const std::shared_ptr<Gauge>& gauge, bool flag);
    // Loads the library folder of that name and inserts the gauge before
    // the first one whose name is not less (byte order). A failure gives a
    // trace line and leaves the list as it was; never throws.
    void AddGauge(const std::string& gaugeName);
    // Removes the first gauge of that name, ignoring case.
    void RemoveGauge(const std::string& gaugeName);
    // Returns: the first gauge of exactly that name, or null.
    std::shared_ptr<Gauge> GetGauge(const std::string& gaugeName) const;
    // Returns: a clone of GetGauge(name), or null.
    std::shared_ptr<Gauge> GetProjectGauge(const std::string& gaugeName) const;
    // Returns: whether no gauge has exactly that name.
    bool IsGaugeNameUnique(const std::string& gaugeName) const { return !GetGauge(gaugeName); }
    // Returns: whether the name may be a new gauge's (folder) name; the
    // reason in error otherwise (emptied when valid).
    bool IsGaugeNameValid(const std::string& gaugeName, std::string& error) const;
    const std::vector<std::shared_ptr<Gauge>>& getGaugeList() const { return gauges_; }

private:
    // Registers every component kind of the engine; a failure is traced and
    // leaves the kinds registered so far.
    GaugeManager();

    std::string gaugeRootDir_;
    std::map<std::string, std::shared_ptr<Component>> components_;
    std::vector<std::shared_ptr<Gauge>> gauges_;
};

}  // namespace Kinetra
