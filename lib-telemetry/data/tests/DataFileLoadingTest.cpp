// The profile manager's door for data files: the importer by extension,
// the data-file filter, the cache with its use counts and keys, failed
// imports, handles, and loads, unloads and copies from three threads at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "DataFiles.h"
#include "ShippedDataEnvironment.h"
#include "kavro/telemetry_data/CSVImporter.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/GPXImporter.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/PVMFFileSource.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

// The source an importer reads: its kind is seen through its name and the
// importer's kind.
template <typename Kind>
bool Is(const std::shared_ptr<Importer>& importer) {
    // The cast also gives null for a null importer, which therefore is of no kind.
    return std::dynamic_pointer_cast<Kind>(importer) != nullptr;
}

// The importer is chosen by the name alone, and the test makes none of these files. Case does not
// matter here, and an unknown or absent extension falls to the CSV importer.
TEST(DataFileLoadingTest, ImporterByExtensionAndTheFilter) {
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"a.MP4", "camera"}, {"a.mov", "camera"}, {"a.Ses", "camera"}, {"a.PVM", "camera"}, {"a.pvmf", "camera"},
        {"a.gpx", "gpx"},    {"a.GPX", "gpx"},    {"a.csv", "csv"},    {"noext", "csv"},    {"a.txt", "csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfo file(c.name);
        const auto importer = M::HandlePotentialDataFile(file);
        const std::string kind = Is<PVMFImporter>(importer)  ? "camera"
                                 : Is<GPXImporter>(importer) ? "gpx"
                                 : Is<CSVImporter>(importer) ? "csv"
                                                             : "?";
        EXPECT_EQ(kind, c.kind);
        // The importer keeps the full name of the file, not the short one it was given.
        EXPECT_EQ(importer->getSourceName(), file.getFullName());
    }
    EXPECT_EQ(M::getDataFileExtensions(),
              "*.csv;*.txt;*.mpg;*.mp4;*.dat;*.gpx;*.tcx;*.nmea;*.gps;*.mov;*.sa;*.fit;*.log;*.hrm;*.pvmf;*.pvm");
    EXPECT_EQ(M::s_dataFileExtensionArray.size(), 16u);
    // Unlike the choice of importer, the filter heeds case: "clip.MOV" is refused here, while
    // "a.MP4" above is a camera file. A name without extension is no data file, though it would
    // get the CSV importer.
    const std::pair<const char*, bool> filter[] = {{"data.csv", true},  {"DATA.CSV", false}, {"data.pvmf", true},
                                                   {"x.pvm", true},     {"x.xyz", false},    {"noext", false},
                                                   {"track.gpx", true}, {"clip.MOV", false}};
    for (const auto& [name, data] : filter) {
        EXPECT_EQ(M::IsDataFile(FileInfo::CreateFileInfo(name)), data) << name;
    }
}

// Gives each test a fresh folder with one GPX track. The manager is one object for the whole
// process, so what a test leaves in the cache outlives the fixture.
class DataFileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The track is made with this program. A failed assertion in SetUp() keeps the test body
        // from running.
        ASSERT_TRUE(kt::haveProgram("gpsbabel"));
        gpx_ = dir_.file("sub/ride.gpx");
        // The subfolder must exist before the track is written into it.
        ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0755), 0);
        ASSERT_TRUE(testing::MakeGpx(dir_.path(), testing::WindingTrack(30), gpx_, "gpx,gpxver=1.1"));
    }
    kt::TempDir dir_;
    std::string gpx_;
};

// Two collections load one file under two spellings and must get the same importer object, with
// one use counted for each load.
TEST_F(DataFileCacheTest, OneImportPerFileWithUseCounts) {
    M& manager = M::getSingleton();
    TelemetryCollectionImpl first, second;
    manager.SmartLoadDataFile(gpx_, &first);
    // The same file by a relative path with backslashes.
    const std::string cwd = Directory::GetCurrentDirectory();
    // The working directory belongs to the whole process, so it is changed for this one load only
    // and then put back.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    manager.SmartLoadDataFile("sub\\ride.gpx", &second);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_EQ(first.getImporterCount(), 1);
    ASSERT_EQ(second.getImporterCount(), 1);
    EXPECT_EQ(first.GetImporterAt(0), second.GetImporterAt(0));
    EXPECT_EQ(manager.GetDataFileUseCount(gpx_), 2);
    // Imported once: one set of streams.
    EXPECT_EQ(first.GetImporterAt(0)->GetTelemetryStreams().size(), 1u);
    // The cached importer comes with its start time.
    EXPECT_EQ(second.GetImporterTimeAt(0), 0);

    // Unloading lowers the count but takes nothing out of the collections. One unload too many
    // throws and does not push the count below zero.
    manager.SmartUnloadDataFile(gpx_);
    EXPECT_EQ(manager.GetDataFileUseCount(gpx_), 1);
    manager.SmartUnloadDataFile(gpx_);
    EXPECT_EQ(manager.GetDataFileUseCount(gpx_), 0);
    try {
        manager.SmartUnloadDataFile(gpx_);
        FAIL() << "no exception";
    } catch (const KTException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "DataProfileManager::SmartUnloadDataFile() called on an un-cached data file: '" + gpx_ + "'");
    }
    // Both collections still hold the importer: taken out, their
    // destructors have nothing to give back.
    ::testing::internal::CaptureStdout();
    first.RemoveImporterAt(0);
    second.RemoveImporterAt(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A load that throws must leave no cache entry, or a later load would be handed the failed
// importer.
TEST_F(DataFileCacheTest, AFailedImportIsNotCached) {
    M& manager = M::getSingleton();
    ASSERT_TRUE(kt::writeFile(dir_.file("odd.csv"), "q;w\n1;2\n"));
    TelemetryCollectionImpl collection;
    // The second attempt has to fail in the same way as the first, and it adds a second importer:
    // the count goes from 1 to 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            manager.SmartLoadDataFile(dir_.file("odd.csv"), &collection);
            FAIL() << "no exception";
        } catch (const KTException& e) {
            EXPECT_EQ(std::string(e.what()), "Could not find a data profile for '" + dir_.file("odd.csv") + "'");
        }
        // The importer stays added; the file is not cached.
        EXPECT_EQ(collection.getImporterCount(), attempt + 1);
        EXPECT_EQ(manager.GetDataFileUseCount(dir_.file("odd.csv")), 0);
    }
    // The file has no use count that the collection could give back, so it is emptied by hand.
    // Index 0 is removed until none is left.
    while (collection.getImporterCount() > 0) {
        collection.RemoveImporterAt(0);
    }
}

// A load through an open handle bypasses the cache, even though the handle was opened from a path.
TEST_F(DataFileCacheTest, AHandleIsNeverCached) {
    testing::Circuit circuit;
    ASSERT_TRUE(circuit.Build());
    const std::string movie = dir_.file("clip.MOV");
    ASSERT_FALSE(
        testing::MakeTelemetryFile(testing::Producer::Writer, movie, testing::CircuitSamples(circuit, 5)).path.empty());
    FileIO io;
    // openRead() returns 0 on success.
    ASSERT_EQ(io.openRead(movie.c_str()), 0u);
    TelemetryCollectionImpl collection;
    M::getSingleton().SmartLoadDataFileIO(&io, &collection);
    ASSERT_EQ(collection.getImporterCount(), 1);
    // Five seconds of 18 fixes each, 90 rows.
    EXPECT_EQ(collection.GetImporterAt(0)->GetTelemetryStreams().at(0)->getRowCount(), 5 * 18);
    EXPECT_EQ(M::getSingleton().GetDataFileUseCount(movie), 0);
    // The manager leaves the handle open; closing it remains the caller's task.
    EXPECT_TRUE(io.isOpen());
    // Taken out before the destructor runs, as this load has no use to give back. The load by path
    // below does have one, and its collection is left to the destructor.
    collection.RemoveImporterAt(0);

    // By path the same movie is a camera file too, whatever its case.
    TelemetryCollectionImpl byPath;
    M::getSingleton().SmartLoadDataFile(movie, &byPath);
    EXPECT_EQ(byPath.GetImporterAt(0)->GetTelemetryStreams().at(0)->getRowCount(), 5 * 18);
}

// Three threads load, copy and drop collections of the same files, so that imports, cache hits and
// last unloads overlap. Each collection stays within its thread; the manager and its importers are
// what they share.
TEST_F(DataFileCacheTest, ThreeThreadsShareTheCache) {
    testing::Circuit circuit;
    ASSERT_TRUE(circuit.Build());
    const std::string raw = dir_.file("clip.pvmf");
    ASSERT_FALSE(testing::MakeTelemetryFile(testing::Producer::RawStream, raw, testing::CircuitSamples(circuit, 20))
                     .path.empty());
    const std::string csv = dir_.file("drift.csv");
    ASSERT_TRUE(kt::writeFile(csv, testing::CircuitDriftBox(400)));
    // The order matters: GetImporterAt(2) below is the CSV file.
    const std::vector<std::string> files = {gpx_, raw, csv};
    M& manager = M::getSingleton();

    std::atomic<int> failures{0};
    // Runs on all three threads at once. It only reads the captured list, and it builds a new
    // collection for each call.
    const auto loadAll = [&] {
        auto collection = std::make_shared<TelemetryCollectionImpl>();
        for (const std::string& file : files) {
            manager.SmartLoadDataFile(file, collection.get());
        }
        collection->DataChanged();
        return collection;
    };
    const auto loadAndUnload = [&] {
        for (int round = 0; round < 15; ++round) {
            const auto collection = loadAll();
            // The movie has 20 * 18 = 360 fixes and the CSV 400 rows, so 100 is a loose lower
            // bound. Misses go into the atomic and are checked once, after the joins.
            if (collection->getImporterCount() != 3 || collection->getRowCount() < 100) {
                ++failures;
            }
        }
    };
    const auto copyAndDestroy = [&] {
        for (int round = 0; round < 15; ++round) {
            const auto collection = loadAll();
            // The shallow copy holds the very same importers as its source. At the end of each
            // round the copies are destroyed before the original, and every use they took must be
            // given back.
            auto deep = std::make_shared<TelemetryCollectionImpl>(collection, true);
            auto shallow = std::make_shared<TelemetryCollectionImpl>(collection, false);
            if (deep->getImporterCount() != 3 || shallow->GetImporterAt(2) != collection->GetImporterAt(2)) {
                ++failures;
            }
        }
    };
    ::testing::internal::CaptureStdout();
    // The capture spans all three threads, from before their start until after the joins.
    std::thread a(loadAndUnload), b(loadAndUnload), c(copyAndDestroy);
    a.join();
    b.join();
    c.join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures.load(), 0);
    // The destructor reports trouble on standard output, so the text is searched for its message.
    EXPECT_EQ(out.find("Error in ~TelemetryCollectionImpl"), std::string::npos) << out;
    for (const std::string& file : files) {
        // Each file was loaded 3 * 15 = 45 times, besides the copies; a single use lost or given
        // back twice would show here.
        EXPECT_EQ(manager.GetDataFileUseCount(file), 0) << file;
    }
}

}  // namespace
}  // namespace Kinetra
