// Starts the profile manager once for a test program on the data folder the
// application ships (a program that includes this header registers it), and
// lets a test put a profile of its own in front for one import.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kavro/telemetry_data/CSVDataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/ShippedData.h"

namespace Kinetra::testing {

class ShippedDataEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        DataProfileManager::getSingleton().Initialize(ShippedDataDirectory());
        ::testing::internal::GetCapturedStdout();
    }
};

inline ::testing::Environment* const kShippedDataEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShippedDataEnvironment());

// While it lives, the manager's profile list also holds the profile, as a
// user profile that matches every file (it wins over the shipped ones).
class ProfileInFront {
public:
    explicit ProfileInFront(const std::shared_ptr<CSVDataProfile>& profile)
        : saved_(DataProfileManager::getSingleton().getProfiles()) {
        profile->setIsReadOnly(false);
        if (profile->getFileLineMatchers().empty()) {
            profile->getFileLineMatchers().push_back(
                std::make_shared<CSVDataProfile::FileLineMatcher>(-1, StringMatcher::Contains, false, ""));
        }
        DataProfileManager::getSingleton().getProfiles().push_back(profile);
    }
    ~ProfileInFront() { DataProfileManager::getSingleton().getProfiles() = saved_; }
    ProfileInFront(const ProfileInFront&) = delete;
    ProfileInFront& operator=(const ProfileInFront&) = delete;

private:
    std::vector<std::shared_ptr<DataProfile>> saved_;
};

}  // namespace Kinetra::testing
