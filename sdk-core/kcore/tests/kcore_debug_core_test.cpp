// The debug-log core: filter rule, line format, sinks and callbacks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "kavro/kcore/kcore_debug.h"
#include "kavro/testing/Support.h"

namespace {

// Drives a debug core through its C interface and compares what reaches the callbacks, standard
// streams and files with the expected lines. The callbacks append to the shared gLines, which the
// Core helper empties when it is built, so a case has to read its lines before the next Core is
// made. textOf checks and removes the time stamp, which keeps the comparisons independent of the
// clock. The last test needs no core and checks only the measured length of formatted text.
std::vector<std::string> gLines;
// A callback gets only the line, with no context pointer, so it has to store into a global. The
// text is copied into a string and outlives the call.
void collect(const char* line) {
    gLines.push_back(line);
}
// The "2:" prefix shows which of the two callbacks delivered a line.
void collectAgain(const char* line) {
    gLines.push_back(std::string("2:") + line);
}

// Owns one configured core for a scope. The callback is registered whatever the mode, so a test
// without the callback bit can show that it stays silent.
struct Core {
    kcore_debug* c = kcore_debug_create();
    Core(unsigned level, unsigned levelMask, unsigned componentMask, unsigned mode = KCORE_DEBUG_MODE_CALLBACK) {
        kcore_debug_set_level(c, level);
        kcore_debug_set_level_mask(c, levelMask);
        kcore_debug_set_component_mask(c, componentMask);
        kcore_debug_set_mode(c, mode);
        kcore_debug_register_callback(c, collect);
        gLines.clear();
    }
    ~Core() { kcore_debug_destroy(c); }
};

// Only the text after the time stamp.
std::string textOf(const std::string& line) {
    // Static, so the expression is compiled once and not for every line.
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )");
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The stamp is 24 characters: 10 for the date, the T, 12 for the time with milliseconds, and a
    // space. A shorter line would make substr throw.
    return line.substr(24);
}

TEST(KcoreDebug, FilterRule) {
    // A line passes when the component shares a bit with its mask and the level is either within
    // the threshold or in the level mask. In the third row 3 & 4 is 0, so level 1 fails although
    // it is below 2.
    struct Case {
        unsigned threshold, levelMask, componentMask, component, level;
        bool passes;
    } cases[] = {
        {2, 0, 3, 3, 1, true},                      // level at or below the threshold
        {2, 0, 3, 3, 8, false},                     // above it, not in the mask
        {2, 0, 3, 4, 1, false},                     // component not in the mask
        {0, 8, 3, 3, 8, true},                      // level in the mask
        {0, 8, 3, 3, 1, false},                     // neither
        {16, 0, 3, 1, 16, true},                    // any shared component bit
        {0xffffffffu, 0, 3, 3, 0x80000000u, true},  // unsigned comparison
    };
    for (const auto& c : cases) {
        Core core(c.threshold, c.levelMask, c.componentMask);
        // The call returns 0 for a filtered line too, so only the number of collected lines tells
        // the cases apart.
        EXPECT_EQ(0, kcore_debug_printf(core.c, c.component, c.level, "x"));
        EXPECT_EQ(c.passes ? 1u : 0u, gLines.size())
            << c.threshold << " " << c.levelMask << " " << c.componentMask << " " << c.component << " " << c.level;
    }
}

TEST(KcoreDebug, LineFormat) {
    Core core(16, 0, 3);
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"  [ERROR]: abc\n\n", "  [ERROR]: abc\n\n"},  // one trailing line feed dropped, one added
        {"plain", "plain\n"},
        {"one\n", "one\n"},
        {"\n", "\n"},
    };
    for (const auto& c : cases) {
        gLines.clear();
        // The text goes in as an argument, so it is never read as a format.
        EXPECT_EQ(0, kcore_debug_printf(core.c, 3, 1, "%s", c.text));
        ASSERT_EQ(1u, gLines.size());
        EXPECT_EQ(c.written, textOf(gLines[0]));
    }
    gLines.clear();
    // Empty text is refused and writes nothing, which leaves the long line below at index 0.
    EXPECT_EQ(1, kcore_debug_printf(core.c, 3, 1, "%s", ""));
    // Long text must arrive uncut: 3 characters, 5000 letters and the line feed.
    EXPECT_EQ(0, kcore_debug_printf(core.c, 3, 1, "%d-%s", 42, std::string(5000, 'y').c_str()));
    EXPECT_EQ("42-" + std::string(5000, 'y') + "\n", textOf(gLines.at(0)));
    EXPECT_EQ(1, kcore_debug_printf(nullptr, 3, 1, "x"));
    EXPECT_EQ(1, kcore_debug_printf(core.c, 3, 1, nullptr));
}

TEST(KcoreDebug, SinksInOrder) {
    // Declared before the core, so it is destroyed after it and the core is gone first.
    kavro::testing::TempDir dir;
    const std::string path = dir.file("core.log");
    Core core(16, 0, 3, KCORE_DEBUG_MODE_STDOUT | KCORE_DEBUG_MODE_STDERR | KCORE_DEBUG_MODE_FILE);
    ASSERT_EQ(0, kcore_debug_set_filename(core.c, path.c_str(), "a"));
    // Capturing has to begin before the print, or the line would go to the real streams.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, kcore_debug_printf(core.c, 3, 1, "to all\n"));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("to all\n", textOf(out));
    // Equality includes the time stamp, so all sinks must get the same finished line and not one
    // stamped for each sink.
    EXPECT_EQ(out, err);
    EXPECT_EQ(out, kavro::testing::readFile(path));
    EXPECT_TRUE(gLines.empty());  // callbacks only with their mode bit

    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask removes the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // "w" starts the file afresh.
    ASSERT_EQ(0, kcore_debug_set_filename(core.c, path.c_str(), "w"));
    kcore_debug_set_mode(core.c, KCORE_DEBUG_MODE_FILE);
    kcore_debug_printf(core.c, 3, 1, "second");
    kcore_debug_flush(core.c);
    // textOf cuts just the first 24 characters, so a line left from before would still show up in
    // the comparison.
    EXPECT_EQ("second\n", textOf(kavro::testing::readFile(path)));

    const char *name = nullptr, *mode = nullptr;
    EXPECT_EQ(0, kcore_debug_get_filename(core.c, &name, &mode));
    EXPECT_EQ(path, name);
    EXPECT_STREQ("w", mode);
    // Either output pointer may be null.
    EXPECT_EQ(0, kcore_debug_get_filename(core.c, nullptr, nullptr));

    // A file that cannot be opened leaves no file but keeps the texts.
    const std::string bad = dir.file("missing/folder/x.log");
    EXPECT_EQ(1, kcore_debug_set_filename(core.c, bad.c_str(), "a"));
    // A non-null dummy, never dereferenced: the null seen afterwards must have been written by the
    // getter.
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(0, kcore_debug_get_file(core.c, &f));
    EXPECT_EQ(nullptr, f);
    kcore_debug_get_filename(core.c, &name, nullptr);
    EXPECT_EQ(bad, name);
    // File mode without an open file is not an error; the line is dropped.
    EXPECT_EQ(0, kcore_debug_printf(core.c, 3, 1, "nowhere"));

    EXPECT_EQ(0, kcore_debug_unset_filename(core.c));
    kcore_debug_get_filename(core.c, &name, &mode);
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(nullptr, mode);

    // A stream set from outside is used, never closed by the core.
    FILE* external = fopen(dir.file("ext.log").c_str(), "w");
    EXPECT_EQ(0, kcore_debug_set_file(core.c, external));
    kcore_debug_printf(core.c, 3, 1, "ext");
    EXPECT_EQ(0, kcore_debug_get_file(core.c, &f));
    EXPECT_EQ(external, f);
    // Read while the stream is still open, so the line must have been flushed by then.
    EXPECT_EQ("ext\n", textOf(kavro::testing::readFile(dir.file("ext.log"))));
    // The stream is detached before it is closed, so the core is not left with a dead pointer.
    kcore_debug_set_file(core.c, nullptr);
    fclose(external);
}

TEST(KcoreDebug, CallbacksAndFields) {
    Core core(16, 0, 3);
    // Core has already registered collect. A second registration succeeds without adding it, so
    // the next print gives two lines and not three.
    EXPECT_EQ(0, kcore_debug_register_callback(core.c, collect));  // already there
    EXPECT_EQ(0, kcore_debug_register_callback(core.c, collectAgain));
    kcore_debug_printf(core.c, 3, 1, "cb");
    ASSERT_EQ(2u, gLines.size());
    EXPECT_EQ("cb\n", textOf(gLines[0]));
    // Callbacks run in the order of registration and get the same line.
    EXPECT_EQ("2:" + gLines[0], gLines[1]);
    EXPECT_EQ(0, kcore_debug_unregister_callback(core.c, collect));
    // Removing a callback that is no longer registered still returns 0.
    EXPECT_EQ(0, kcore_debug_unregister_callback(core.c, collect));
    gLines.clear();
    kcore_debug_printf(core.c, 3, 1, "cb");
    ASSERT_EQ(1u, gLines.size());
    EXPECT_EQ("2:", gLines[0].substr(0, 2));

    unsigned v = 0;
    EXPECT_EQ(0, kcore_debug_get_mode(core.c, &v));
    EXPECT_EQ(KCORE_DEBUG_MODE_CALLBACK, v);
    EXPECT_EQ(0, kcore_debug_get_level(core.c, &v));
    EXPECT_EQ(16u, v);
    EXPECT_EQ(0, kcore_debug_get_component_mask(core.c, &v));
    EXPECT_EQ(3u, v);
    EXPECT_EQ(1, kcore_debug_get_level_mask(nullptr, &v));
    EXPECT_EQ(1, kcore_debug_set_mode(nullptr, 1));
    EXPECT_EQ(1, kcore_debug_register_callback(nullptr, collect));
    EXPECT_EQ(1, kcore_debug_set_filename(core.c, nullptr, "a"));
    // Unlike the calls above, destroy accepts null and returns 0.
    EXPECT_EQ(0, kcore_debug_destroy(nullptr));

    kcore_debug* fresh = kcore_debug_create();
    for (auto get :
         {kcore_debug_get_mode, kcore_debug_get_level, kcore_debug_get_level_mask, kcore_debug_get_component_mask}) {
        // The 99 exposes a getter that returns without storing a value.
        v = 99;
        get(fresh, &v);
        EXPECT_EQ(0u, v);
    }
    kcore_debug_destroy(fresh);
}

// Turns its variable arguments into the va_list that _vscprintf takes. The result counts
// characters without the terminator.
int measure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vscprintf(format, args);
    va_end(args);
    return n;
}

TEST(KcoreDebug, MeasuresFormattedText) {
    // "abcdef-0007" has 6 + 1 + 4 = 11 characters.
    EXPECT_EQ(11, measure("%s-%04d", "abcdef", 7));
    EXPECT_EQ(0, measure("%s", ""));
}

}  // namespace
