// Loads the test data-types file into the profile manager once for a test
// program (register with ::testing::AddGlobalTestEnvironment).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DataTypesFile.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/testing/Support.h"

namespace Kinetra::testing {

class RegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("Settings").c_str(), 0755), 0);
        ASSERT_TRUE(kavro::testing::writeFile(dir_.file("Settings/DataTypes.xml"), kDataTypesXml));
        Settings::ApplicationSettings::getSingleton().setDataDirectory(dir_.path());
        DataProfileManager::getSingleton().EnumerateDataTypes();
    }

private:
    kavro::testing::TempDir dir_;
};

}  // namespace Kinetra::testing
