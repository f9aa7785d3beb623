// The drawing threads: which images of a set each output draws, on which
// thread and in which order, told by outputs that record their calls. Runs
// under ThreadSanitizer too (real windows are drawn in
// visualization_window_test, whose OpenGL driver ThreadSanitizer cannot see
// into).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/player/SXMediaPlayerVisualizationThread.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerVisualizer.h"

namespace {

using DrawingThread = SXMediaPlayerVisualizationThread;

// One call an output received.
struct Call {
    std::string what;  // "draw", "flush", "clear", "prepare", "release", "end draw"
    std::thread::id thread;
    // Compared by address with the images of the set; both stay null for a call that is not a
    // draw.
    const SXMediaPlayerImage* left = nullptr;
    const SXMediaPlayerImage* right = nullptr;
};

// Every output of a test appends its calls to one log, so that the order
// across outputs shows.
struct Log {
    // Guards calls, which the drawing threads and the test's own thread append to. It is not
    // recursive, so a test already holding it must not call Add or Names.
    std::mutex mutex;
    std::vector<std::pair<std::string, Call>> calls;  // output name, call
    void Add(const std::string& output, Call call) {
        std::lock_guard<std::mutex> guard(mutex);
        calls.emplace_back(output, std::move(call));
    }
    // Returns a copy made under the lock, with entries such as "A flush", so the result stays
    // valid while drawing threads go on logging.
    std::vector<std::string> Names() {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::string> out;
        for (auto& c : calls)
            out.push_back(c.first + " " + c.second.what);
        return out;
    }
};

// An output that records what its drawing thread asks of it.
class RecordingOutput : public SXMediaPlayerVisualizer {
public:
    // The log is borrowed and must outlive both the output and its drawing thread; log, output and
    // thread are declared in that order and so go in reverse.
    RecordingOutput(Log* log, std::string name, unsigned requirements, bool explicitFlush = true)
        : log_(log), name_(std::move(name)), requirements_(requirements), explicitFlush_(explicitFlush) {}
    // Logs its start and its end as two calls, so two outputs drawing at once would show as "A
    // draw", "B draw" before either "end draw".
    SXMediaPlayerError::Type Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) override {
        Record("draw", left, right);
        // Long enough that an overlapping draw of another output would show.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Record("end draw");
        return SXMediaPlayerError::ERROR_OKAY;
    }
    SXMediaPlayerError::Type Flush() override { return Record("flush"); }
    SXMediaPlayerError::Type Clear() override { return Record("clear"); }
    SXMediaPlayerError::Type WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*,
                                                               double*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    SXMediaPlayerError::Type GetWindowSize(unsigned*, unsigned*) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type GetImageVisualizationDimensions(unsigned, unsigned, unsigned*, unsigned*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    unsigned GetDecodeRequirements() override { return requirements_; }
    // Fixed by the constructor: CallerWantsExplicitFlushWorkflow ignores its argument here, so
    // asking for the other workflow does not change the answer.
    bool ExplicitFlushRequired() override { return explicitFlush_; }
    SXMediaPlayerError::Type CallerWantsExplicitFlushWorkflow(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type SwapEyes(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type SetLetterboxSuggestion(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type ShowWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type HideWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type MaximizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type MinimizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type PrepareForThreadedDrawing() override { return Record("prepare"); }
    SXMediaPlayerError::Type ReleaseFromThreadedDrawing() override { return Record("release"); }

private:
    SXMediaPlayerError::Type Record(const char* what, SXMediaPlayerImage* left = nullptr,
                                    SXMediaPlayerImage* right = nullptr) {
        // The id is taken on the calling thread, so the entry tells who made the call, not who
        // reads the log.
        log_->Add(name_, Call{what, std::this_thread::get_id(), left, right});
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Log* log_;
    std::string name_;
    unsigned requirements_;
    bool explicitFlush_;
};

// A set of placeholder images keyed by type.
struct Images {
    // The images are default-constructed and get no picture; only their addresses matter, as
    // RecordingOutput does not look inside them.
    explicit Images(std::initializer_list<unsigned> types) {
        for (unsigned t : types) {
            owned.push_back(std::make_unique<SXMediaPlayerImage>());
            set.SetImage(SXMediaPlayerEnums::ImageTypes(t), owned.back().get());
        }
    }
    SXMediaPlayerImage* Of(unsigned type) { return set.GetImage(SXMediaPlayerEnums::ImageTypes(type)); }
    // Declared before the set, so the set is destroyed first, while the images it was given still
    // exist.
    std::vector<std::unique_ptr<SXMediaPlayerImage>> owned;
    SXMediaPlayerImageSet set;
};

}  // namespace

TEST(DrawingThread, ContextMovesToTheThreadAndBack) {
    EXPECT_EQ(DrawingThread::Create(nullptr), nullptr);
    Log log;
    RecordingOutput output(&log, "A", 1);
    std::unique_ptr<DrawingThread> t(DrawingThread::Create(&output));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Draw(nullptr), 2u) << "nothing to draw";
    ASSERT_EQ(t->Flush(), 0u);
    ASSERT_EQ(t->Wait(), 0u);
    // Wait comes first so that the flush has been carried out; Stop then ends the thread, whose
    // last act on the output is the release.
    ASSERT_EQ(t->Stop(), 0u);
    EXPECT_EQ(t->Flush(), 1u) << "not running";
    // The first release happens on the test's thread and gives up the context; the drawing thread
    // then prepares, flushes and releases.
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"A release", "A prepare", "A flush", "A release"}))
        << "the null set did not wake the thread";
    // Taken only after Names has returned, since Names locks the same mutex.
    std::lock_guard<std::mutex> guard(log.mutex);
    EXPECT_EQ(log.calls[0].second.thread, std::this_thread::get_id());
    EXPECT_NE(log.calls[1].second.thread, std::this_thread::get_id());
    EXPECT_EQ(log.calls[1].second.thread, log.calls[3].second.thread) << "released by the drawing thread";
}

// One drawing thread per output at a time, whichever player asks: a second
// one would make the context current on two threads.
TEST(DrawingThread, AnOutputHasOneThreadAtATime) {
    Log log;
    RecordingOutput output(&log, "A", 1);
    std::unique_ptr<DrawingThread> first(DrawingThread::Create(&output));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DrawingThread::Create(&output), nullptr);
    // Destroying the thread object, without an explicit Stop, has to be enough to free the output
    // for another Create.
    first.reset();
    std::unique_ptr<DrawingThread> again(DrawingThread::Create(&output));
    EXPECT_NE(again, nullptr) << "the output was not given back when its thread stopped";
}

TEST(DrawingThread, RequirementWordPicksTheImages) {
    // Word 2 needs type 8: with 16 missing, 8 goes to both eyes, but with 8 missing nothing is
    // drawn although 16 is there. Word 1 follows the primary type and falls back to 8 when the set
    // lacks it, as for primary 32. The words 0x20 and 0x40000 name an image type themselves: 0x20
    // draws type 32 though 8 is primary, also with 0x100000 added, while 0x40 finds no type 64 and
    // ends on 8.
    const struct {
        unsigned requirements;
        std::initializer_list<unsigned> types;
        unsigned primary;
        unsigned left, right;  // types drawn; 0: none
    } cases[] = {
        {2, {8, 16}, 8, 8, 16},
        {2, {8}, 8, 8, 8},
        {2, {16}, 8, 0, 0},
        {1, {8, 16}, 16, 16, 0},
        {1, {8, 16}, 32, 8, 0},
        {0x20, {8, 32}, 8, 32, 0},
        {0x100020, {8, 32}, 8, 32, 0},
        {0x40, {8, 32}, 8, 8, 0},
        {4, {8}, 8, 0, 0},
        {0x40000, {8, 0x40000}, 8, 0x40000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "requirements " << c.requirements << ", primary " << c.primary);
        Log log;
        RecordingOutput output(&log, "A", c.requirements);
        Images images(c.types);
        images.set.SetPrimaryImageType(SXMediaPlayerEnums::ImageTypes(c.primary));
        {
            // The thread lives only in this block, so it has stopped by the time the log is read.
            std::unique_ptr<DrawingThread> t(DrawingThread::Create(&output));
            ASSERT_NE(t, nullptr);
            // Accepted with 0 even in the cases that draw nothing, such as word 4; only the log
            // tells the difference.
            ASSERT_EQ(t->Draw(&images.set), 0u);
            ASSERT_EQ(t->Wait(), 0u);
        }
        std::lock_guard<std::mutex> guard(log.mutex);
        std::vector<Call> draws;
        for (auto& call : log.calls)
            if (call.second.what == "draw")
                draws.push_back(call.second);
        if (c.left == 0) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].left, images.Of(c.left));
        EXPECT_EQ(draws[0].right, c.right ? images.Of(c.right) : nullptr);
    }
}

TEST(DrawingThread, OutputsDrawInTurnAndOnlyExplicitOnesFlush) {
    Log log;
    RecordingOutput a(&log, "A", 1, false), b(&log, "B", 1, true);
    DrawingThread::Registry registry;
    std::unique_ptr<DrawingThread> ta(DrawingThread::Create(&a)), tb(DrawingThread::Create(&b));
    ASSERT_TRUE(ta && tb);
    registry[&a] = ta.get();
    registry[&b] = tb.get();
    Images images({8});
    EXPECT_EQ(DrawingThread::DrawProc(registry, nullptr), 2u);
    ASSERT_EQ(DrawingThread::DrawProc(registry, &images.set), 0u);
    ASSERT_EQ(DrawingThread::ClearAll(registry), 0u);

    std::vector<std::string> drawing;
    // Prepare and release are left out because the moment at which each thread starts up is not
    // fixed relative to the other output's calls.
    for (const std::string& name : log.Names())
        if (name.find("prepare") == std::string::npos && name.find("release") == std::string::npos)
            drawing.push_back(name);
    // The registry goes by the outputs' addresses, and the language leaves open how a and b are
    // placed, so the expected order is worked out here.
    const std::string first = &a < &b ? "A" : "B", second = &a < &b ? "B" : "A";
    // Nine is two draws of two entries each, one flush by B, and a clear and a flush from each
    // output.
    ASSERT_EQ(drawing.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(drawing.begin(), drawing.begin() + 5),
              (std::vector<std::string>{first + " draw", first + " end draw", second + " draw", second + " end draw",
                                        "B flush"}))
        << "registry order, one output after the other; only B flushes";
    // The clears run in parallel: each output clears, then flushes.
    for (const std::string output : {"A", "B"}) {
        std::vector<std::string> own;
        for (size_t i = 5; i < drawing.size(); ++i)
            if (drawing[i].compare(0, 1, output) == 0)
                own.push_back(drawing[i]);
        // A flushes here too, although it requires no explicit flush and got none after its draw.
        EXPECT_EQ(own, (std::vector<std::string>{output + " clear", output + " flush"}));
    }
}
