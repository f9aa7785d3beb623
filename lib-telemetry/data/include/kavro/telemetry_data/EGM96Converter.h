// GPS altitude (above the WGS 84 ellipsoid) turned into altitude above the
// EGM96 geoid: each row's altitude minus the geoid undulation at the row's
// position, from the spherical-harmonic model to degree and order 360.
//
// The model is read once per process, by the first Initialize of any
// converter, from "CORCOEF" and "EGM96" in the application folder, else
// from the EGM96 grid "egm96_15.gtx" there (the bundle's copy of the one
// Debian's proj-data ships); it is never reloaded. Without either, one
// notice goes to the process log (not to standard output) and there is no
// geoid: every row reads its GPS altitude unchanged. After loading the model
// is only read, and each thread keeps its own per-point tables, so
// converters of collections used on different threads do not interfere.
// Like every calculator otherwise: shared, no lock of its own.
#pragma once

#include <memory>
#include <string>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

class EGM96Converter : public CatalogueCalculator {
public:
    EGM96Converter();

    std::string getInputGPSLongitudeColumnName() const { return InputColumnName(0); }
    void setInputGPSLongitudeColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getInputGPSLatitudeColumnName() const { return InputColumnName(1); }
    void setInputGPSLatitudeColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getInputGPSAltitudeMetersColumnName() const { return InputColumnName(2); }
    void setInputGPSAltitudeMetersColumnName(const std::string& name) { SetInputColumnName(2, name); }
    std::string getOutputAltitudeColumnName() const { return OutputColumnName(0); }
    void setOutputAltitudeColumnName(const std::string& name) { SetOutputColumnName(0, name); }

    // Binds the three inputs; the first call in the process loads the model.
    void Initialize(const DataColumnHolder* holder) override;
    // Returns: GPS altitude - N at the row's longitude and latitude (the
    // altitude itself without a model); 0 when an input is unbound.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    // The converted altitude at the row of the lowest / highest GPS altitude.
    double GetMin(const DataColumnHolder* holder, int outputIndex) const override;
    double GetMax(const DataColumnHolder* holder, int outputIndex) const override;
    // Returns: the holder's row of the lowest / highest GPS altitude; -1 when
    // the altitude is unbound.
    int GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const override;
    // Returns: the average GPS altitude minus N at the average position; 0
    // when an input is unbound.
    double GetAverage(const DataColumnHolder* holder, int outputIndex) const override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<EGM96Converter>(); }

    // Returns: whether the process-wide model is loaded (false before the
    // first Initialize and after a failed load).
    static bool IsModelLoaded();

private:
    // The converted altitude at a row; 0 when an input is unbound.
    double ValueAt(const DataColumnHolder* holder, int row) const;
    // Altitude - N (the altitude itself without a model).
    double Convert(double longitude, double latitude, double altitude) const;
    bool InputsBound() const;
};

}  // namespace Kinetra
