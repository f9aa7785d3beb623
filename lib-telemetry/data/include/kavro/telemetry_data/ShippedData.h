// Where the data folder that ships with the application is found at run
// time: the data types ("Settings/DataTypes.xml"), the race tracks
// ("Settings/trackDB.xml") and the system's data profiles ("DataProfiles").
//
// Stateless; reads the environment at call time.
#pragma once

#include <string>

namespace Kinetra {

// Returns: KAVRO_TELEMETRY_DATA_DIR when set; else "share/kavro/telemetry-data"
// next to the running program's folder ("<exe dir>/../share/...") when it
// exists; else the folder in the source tree the library was built from.
std::string ShippedDataDirectory();

}  // namespace Kinetra
