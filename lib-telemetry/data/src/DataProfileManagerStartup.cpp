// The data profile manager's start-up and its choice of a profile for a
// data file.
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/CoordinateCalculators.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/DeltaAndAveraging.h"
#include "kavro/telemetry_data/EGM96Converter.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/GearRpmAscentCalculators.h"
#include "kavro/telemetry_data/HPAndTorqueCalculator.h"
#include "kavro/telemetry_data/HeadingCalculators.h"
#include "kavro/telemetry_data/LapSummaryAndInterpolation.h"
#include "kavro/telemetry_data/MathCalculator.h"
#include "kavro/telemetry_data/SpeedAndAcceleration.h"
#include "kavro/telemetry_data/Progress.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/UnitConverters.h"

namespace Kinetra {

// The settings come first because the steps after them read their paths from there. An error
// opening the data types file leaves this method as an exception and the later steps do not run,
// whereas a profile that fails to load is merely logged.
void DataProfileManager::Initialize(const std::string& dataDirectory) {
    Settings::ApplicationSettings& settings = Settings::ApplicationSettings::getSingleton();
    settings.setApplicationDirectory(dataDirectory);
    settings.setDataDirectory(dataDirectory);
    EnumerateDataTypes();
    EnumerateCalculators();
    EnumerateProfiles();
    LoadRaceTrackInfo();
}

void DataProfileManager::EnumerateCalculators() {
    // AddCalculator does not replace an existing entry, so without this a repeated call would keep
    // the old prototypes.
    calculators_.clear();
    // Each object is a prototype filed under its own getXmlNodeName(). A new calculator has to be
    // added here, under a name not yet in use, before GetCalculator can find it.
    AddCalculator(std::make_shared<SpeedConverter>());
    AddCalculator(std::make_shared<DistanceTravelledCalculator>());
    AddCalculator(std::make_shared<LinearInterpolator>());
    AddCalculator(std::make_shared<MathCalculator>());
    AddCalculator(std::make_shared<DegreesToCartesianConverter>());
    AddCalculator(std::make_shared<PpmToRpmConverter>());
    AddCalculator(std::make_shared<DistanceToSpeedCalculator>());
    AddCalculator(std::make_shared<AveragingCalculator>());
    AddCalculator(std::make_shared<HeadingCalculator>());
    AddCalculator(std::make_shared<HPAndTorqueCalculator>());
    AddCalculator(std::make_shared<CurrentGearCalculator>());
    AddCalculator(std::make_shared<TemperatureConverter>());
    AddCalculator(std::make_shared<PressureConverter>());
    AddCalculator(std::make_shared<UsePreviousValueCalculator>());
    AddCalculator(std::make_shared<GPSAccelerationCalculator>());
    AddCalculator(std::make_shared<DeltaValueCalculator>());
    AddCalculator(std::make_shared<LapSummaryCalculator>());
    AddCalculator(std::make_shared<DistanceConverter>());
    AddCalculator(std::make_shared<AngleConverter>());
    AddCalculator(std::make_shared<AscentDescentCalculator>());
    AddCalculator(std::make_shared<EGM96Converter>());
}

// Rebuilds the profile list from the .xml files in the profiles directory. Standard exceptions do
// not leave it: if the directory cannot be listed, the error is logged and the list stays empty.
void DataProfileManager::EnumerateProfiles() {
    try {
        const std::string folder = getDataProfilesDirectory();
        Progress::WriteLine("EnumerateProfiles: dir = '" + folder + "'");
        profiles_.clear();
        for (const std::string& path : Directory::GetFiles(folder, ".xml")) {
            Progress::WriteLine("Attempting to load data profile '" + path + "'");
            // The inner try is there so that one bad file costs one profile and the loop goes on
            // to the next.
            try {
                profiles_.push_back(DataProfile::Load(path));
            } catch (const std::exception& e) {
                Trace::WriteLine("Error constructing data profile from '" + path + "': " + e.what() + "\n" + e.what());
            }
        }
    } catch (const std::exception& e) {
        Trace::WriteLine(std::string("Exception: ") + e.what() + "\n" + e.what());
    }
}

std::shared_ptr<DataProfile> DataProfileManager::FindBestProfile(const std::string& path) {
    // Two passes, so a profile the user can edit beats a read-only one wherever they stand in the
    // list. If a read-only profile at index 0 and an editable one at index 3 both match, the one
    // at index 3 is returned. Within a pass the first match wins, and null means that none
    // matched.
    for (const bool readOnly : {false, true}) {
        for (const auto& profile : profiles_) {
            if (profile->getIsReadOnly() == readOnly && profile->DoesDataFileMatch(path)) {
                return profile;
            }
        }
    }
    return nullptr;
}

// Removes the file and leaves profiles_ as it is, so a loaded profile stays in the list until
// EnumerateProfiles runs again. A failure is logged and reported as false, not thrown.
bool DataProfileManager::DeleteProfile(const std::string& directory, const std::string& name) {
    // The name must come without its extension, as ".xml" is added here.
    const std::string path = Path::Combine(directory, name + ".xml");
    try {
        File::Delete(path);
        return true;
    } catch (const std::exception& e) {
        Trace::WriteLine("Error deleting data profile file '" + path + "':\n" + e.what());
        return false;
    }
}

std::shared_ptr<DataProfile> DataProfileManager::LoadProjectDataProfile(const std::string&, const std::string&) {
    return nullptr;
}

}  // namespace Kinetra
