/*
 * Turns GPS altitudes into heights above the geoid by subtracting the geoid undulation at each
 * point. The first Initialize loads one model for the whole process, the coefficients if they can
 * be read and otherwise the grid, and every converter then reads it without a lock. Single rows,
 * extremes and the average all pass through Convert, and each reader first checks that the three
 * input columns are bound.
 */
#include "kavro/telemetry_data/EGM96Converter.h"

#include <mutex>

#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Progress.h"
#include "kavro/telemetry_data/Resources.h"
#include "src/EGM96Model.h"
#include "src/GeoidGrid.h"

namespace Kinetra {

namespace {

// The process-wide model (the coefficients, else the grid) and the flag
// under which it is read.
struct SharedModel {
    // Threads that arrive during the load wait on this flag, so they see a finished model
    // afterwards.
    std::once_flag loaded;
    EGM96Model model;
    GeoidGrid grid;
};

SharedModel& Shared() {
    // Never destroyed: converters may compute until the process ends.
    static SharedModel* const shared = new SharedModel();
    return *shared;
}

}  // namespace

EGM96Converter::EGM96Converter()
    : CatalogueCalculator({Resources::s_EGM96Converter_XmlNodeName, Resources::s_EGM96Converter_FriendlyName,
                           Resources::s_EGM96Converter_Description},
                          {{"Input GPS Longitude / X", "InputGPSLongitudeColumnName"},
                           {"Input GPS Latitude / Y", "InputGPSLatitudeColumnName"},
                           {"Input GPS Altitude (Meters)", "InputGPSAltitudeMetersColumnName"}},
                          {{"Output EGM96 Altitude (Meters)", "OutputAltitudeColumnName"}}, 0) {}

bool EGM96Converter::IsModelLoaded() {
    return Shared().model.IsLoaded() || Shared().grid.IsLoaded();
}

void EGM96Converter::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    SharedModel& shared = Shared();
    // A load that returns, whether or not it found a model, is final for the process, and later
    // Initialize calls skip it. An exception leaves the flag unset, so the next call tries again.
    std::call_once(shared.loaded, [&shared] {
        const std::string directory = Settings::ApplicationSettings::getSingleton().getApplicationDirectory();
        std::string failure, gridFailure;
        // The short circuit tries the grid only after the coefficients fail, and the notice
        // appears only when both do.
        if (!shared.model.Load(directory, failure) &&
            !shared.grid.Load(directory + "/" + GeoidGrid::FILE_NAME, gridFailure)) {
            Progress::Notice("EGM96Converter: no geoid model (" + failure + "; " + gridFailure +
                             "); altitudes are passed through unchanged.");
        }
    });
}

bool EGM96Converter::InputsBound() const {
    for (int index : inputColumnIndices_) {
        if (index < 0) {
            return false;
        }
    }
    // An empty index list passes the loop above, so the size is checked too.
    return inputColumnIndices_.size() == 3;
}

double EGM96Converter::Convert(double longitude, double latitude, double altitude) const {
    const SharedModel& shared = Shared();
    // With an altitude of 100 and an undulation of 30 the result is 70.
    return altitude - (shared.model.IsLoaded() ? shared.model.Undulation(longitude, latitude)
                                               : shared.grid.Undulation(longitude, latitude));
}

double EGM96Converter::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int) {
    return ValueAt(holder, row);
}

double EGM96Converter::ValueAt(const DataColumnHolder* holder, int row) const {
    if (!InputsBound()) {
        return 0;
    }
    return Convert(holder->GetDataValueAtRowIndex(row, inputColumnIndices_[0]),
                   holder->GetDataValueAtRowIndex(row, inputColumnIndices_[1]),
                   holder->GetDataValueAtRowIndex(row, inputColumnIndices_[2]));
}

int EGM96Converter::GetRowAtMin(const DataColumnHolder* holder, int) const {
    // The row is picked by the input altitude alone, and no row is converted to find it.
    return InputsBound() ? holder->GetRowAtMin(inputColumnIndices_[2]) : -1;
}

int EGM96Converter::GetRowAtMax(const DataColumnHolder* holder, int) const {
    return InputsBound() ? holder->GetRowAtMax(inputColumnIndices_[2]) : -1;
}

double EGM96Converter::GetMin(const DataColumnHolder* holder, int outputIndex) const {
    // With unbound inputs the row is -1, but ValueAt returns 0 before it reads any row.
    return ValueAt(holder, GetRowAtMin(holder, outputIndex));
}

double EGM96Converter::GetMax(const DataColumnHolder* holder, int outputIndex) const {
    return ValueAt(holder, GetRowAtMax(holder, outputIndex));
}

double EGM96Converter::GetAverage(const DataColumnHolder* holder, int) const {
    if (!InputsBound()) {
        return 0;
    }
    // Converts the averaged position and altitude once instead of averaging converted rows.
    return Convert(holder->GetAverageDataValue(inputColumnIndices_[0]),
                   holder->GetAverageDataValue(inputColumnIndices_[1]),
                   holder->GetAverageDataValue(inputColumnIndices_[2]));
}

}  // namespace Kinetra
