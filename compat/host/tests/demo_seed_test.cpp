// Seeding the demonstration folder twice at once, as two hosts started
// together on a fresh home do: both succeed, every file the manifest names
// is whole (read back by ffprobe), and no temporary file is left.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Demo.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;
namespace fs = std::filesystem;

TEST(DemoSeed, TwoSeedersAtOnceOnAFreshHomeBothSucceedWithWholeFiles) {
    kt::TempHome home;
    const std::string folder = kavro::host::DemoFolder();
    int results[3] = {-1, -1, -1};
    std::vector<std::thread> seeders;
    for (int& result : results) {
        seeders.emplace_back([&folder, &result] { result = kavro::host::SeedDemo(folder); });
    }
    for (std::thread& t : seeders) {
        t.join();
    }
    for (int result : results) {
        EXPECT_EQ(result, kavro::host::kDemoSuccess) << kavro::host::DemoResultText(result);
    }

    const QJsonObject manifest =
        QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(folder + "/demo.json"))).object();
    const QJsonArray media = manifest["media"].toArray();
    ASSERT_EQ(media.size(), 4);
    std::vector<std::string> files{folder + "/music/Demo_Click_120.m4a"};
    for (const QJsonValue& v : media) {
        files.push_back(v.toString().toStdString());
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const kt::ProcessResult probe = kt::run({"ffprobe", "-v", "error", "-show_entries", "format=format_name",
                                                 "-of", "default=nw=1:nk=1", file});
        EXPECT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_FALSE(probe.out.empty());
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
}

}  // namespace
