// The engine registry and the engine base's default answers.
#include <gtest/gtest.h>

#include "kavro/tarnwell/dfuengine/DFUEngine.h"

namespace kavro::tarnwell {
namespace {

class PlainEngine : public DFUEngine {
public:
    PlainEngine(std::shared_ptr<DeviceIdentifier> id, const IdentifierFunction& connected,
                const IdentifierFunction& terminated)
        : DFUEngine(std::move(id)), connected_(connected), terminated_(terminated) {
        ++made;
    }
    void disconnected() override {}
    void connected() override { connected_(identifier_); }
    static inline int made = 0;

    IdentifierFunction connected_;
    IdentifierFunction terminated_;
};

struct Reports : OperationProgressCallback {
    void started(std::shared_ptr<DeviceIdentifier>) override { ++starts; }
    void progress(std::shared_ptr<DeviceIdentifier>, const OperationStatus&) override { ++progresses; }
    void completed(std::shared_ptr<DeviceIdentifier> id, const Status& status) override {
        completions.emplace_back(id, status);
    }
    int starts = 0;
    int progresses = 0;
    std::vector<std::pair<std::shared_ptr<DeviceIdentifier>, Status>> completions;
};

TEST(EngineRegistryTest, TypeWithoutFactoryGivesNoEngine) {
    int before = PlainEngine::made;
    auto engine = DFUEngineManager::getInstance()->getDFUEngine(
        static_cast<DeviceType>(5), std::make_shared<DeviceIDImpl<unsigned int>>(1u), nullptr, nullptr);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(PlainEngine::made, before);
}

TEST(EngineRegistryTest, RegisteredFactoryMakesEnginesWithTheGivenFunctions) {
    static DFUEngineFactory<PlainEngine> factory;
    DFUEngineManager::getInstance()->registerFactory(static_cast<DeviceType>(7), &factory);
    std::shared_ptr<DeviceIdentifier> seen;
    auto id = std::make_shared<DeviceIDImpl<std::string>>("SER");
    auto engine = DFUEngineManager::getInstance()->getDFUEngine(
        static_cast<DeviceType>(7), id, [&seen](std::shared_ptr<DeviceIdentifier> i) { seen = i; }, nullptr);
    ASSERT_NE(engine, nullptr);
    engine->connected();
    EXPECT_EQ(seen.get(), id.get());
}

TEST(EngineBaseTest, DefaultsAnswerNotSupportedAtOnce) {
    auto id = std::make_shared<DeviceIDImpl<std::string>>("SER");
    PlainEngine engine(id, nullptr, nullptr);
    Reports reports;
    engine.download("/some/image", reports);
    engine.upload("/some/image", reports);
    ASSERT_EQ(reports.completions.size(), 2u);
    for (auto& [who, status] : reports.completions) {
        EXPECT_EQ(who.get(), id.get());
        EXPECT_EQ(status, NOT_SUPPORTED);
    }
    EXPECT_EQ(reports.starts, 0);

    std::vector<Status> answers;
    engine.getDeviceDetails([&answers](const Status& s, const DeviceDetails& d) {
        answers.push_back(s);
        EXPECT_TRUE(d.empty());
    });
    engine.getDeviceDetails(nullptr);
    EXPECT_EQ(answers, std::vector<Status>{NOT_SUPPORTED});

    DeviceDetails details{{"Serial Number", "SER"}};
    EXPECT_EQ(engine.verifyFirmware("/some/image", details), UNSUPPORTED_TYPE);
    EXPECT_EQ(details.size(), 1u);
}

}  // namespace
}  // namespace kavro::tarnwell
