// The movie-file telemetry sources against files made by ffmpeg, by the
// movie-file library's writer and by hand: the samples, their times, reads
// across samples, and malformed files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TelemetryFiles.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/PVMFFileSource.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"

namespace Kinetra {
namespace {

using testing::BigEndian;
using testing::Container;
using testing::Producer;

// One sample as a source delivered it.
struct Delivered {
    // In seconds, as the source reports it once the sample has been read.
    double time;
    std::string bytes;
};

// Opens the source and reads it sample by sample until its end.
std::vector<Delivered> ReadSamples(TelemetrySource& source) {
    // The source signals its end by an exception, so the loop leaves through the catch. Any other
    // KTException also ends the reading, but is recorded as a failure by the two checks there.
    std::vector<Delivered> samples;
    source.Open();
    while (true) {
        try {
            // Called before the first read as well: after Open the first move leads to sample 0.
            source.MoveToNextSample();
        } catch (const KTException& e) {
            EXPECT_TRUE(source.IsAtEnd()) << e.what();
            EXPECT_STREQ(e.what(), "End of file.");
            break;
        }
        // Right after a move nothing has been read yet, so the bytes left are the whole sample.
        // This may be 0, as for an empty second in a raw stream, and &bytes[0] is still valid
        // then.
        std::string bytes(source.GetSampleBytesLeft(), '\0');
        source.Read(&bytes[0], static_cast<unsigned>(bytes.size()));
        // Reading a sample to its last byte does not move on to the next one, so the time still
        // belongs to the sample just read.
        samples.push_back({source.GetCurrentSampleTime(), bytes});
    }
    // Callers go on to ask a closed source for its sample count, offsets, sizes and rate, so those
    // have to outlive Close.
    source.Close();
    return samples;
}

// Returns: the text of the KTException that `act` throws, or "".
std::string ErrorOf(const std::function<void()>& act) {
    // Only KTException is turned into text. Any other exception passes through and fails the test
    // that called this.
    try {
        act();
    } catch (const KTException& e) {
        return e.what();
    }
    return "";
}

// Samples of different sizes (multiples of 4), each one DEVC record whose
// bytes are the sample's own.
std::vector<std::string> DistinctSamples(size_t count, size_t equalSize = 0) {
    std::vector<std::string> samples;
    for (size_t i = 0; i < count; ++i) {
        // The body lengths run 12, 28, 44, 20, 36 for the first five samples, so a size taken from
        // the wrong sample shows. A non-zero equalSize gives every body that length instead.
        const size_t length = equalSize ? equalSize : 12 + 8 * ((i * 7) % 5);
        std::string body;
        for (size_t k = 0; k < length; ++k) {
            // Every sample starts 31 further on, with the value wrapping to one byte, so bytes
            // taken from a neighbouring sample do not match either.
            body += static_cast<char>(i * 31 + k);
        }
        samples.push_back(Container("DEVC", body));
    }
    return samples;
}

// Compares what a source delivered with what went into the file. The time function gives the
// expected seconds for a sample index, because the two sources count time differently.
void ExpectSamples(const testing::TelemetryFile& file, const std::vector<Delivered>& got,
                   const std::function<double(size_t)>& time) {
    // Files with a closing cue hold one more sample than was put in. Its size is checked below,
    // its time is not. A wrong count leaves this helper only, and the caller carries on.
    ASSERT_EQ(got.size(), file.samples.size() + (file.closingCue ? 1 : 0));
    for (size_t i = 0; i < file.samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].bytes, file.samples[i]);
        EXPECT_NEAR(got[i].time, time(i), 1e-9);
    }
    if (file.closingCue) {
        EXPECT_EQ(got.back().bytes.size(), 2u);
    }
}

// googletest builds a new fixture for each test, so each one has a directory to itself and file
// names can repeat between tests.
class MovieFileSourceTest : public ::testing::Test {
protected:
    kavro::testing::TempDir dir_;
};

TEST_F(MovieFileSourceTest, EveryProducerReadsAsMadeThroughBothSources) {
    for (Producer producer : testing::AllProducers()) {
        SCOPED_TRACE(testing::ProducerName(producer));
        // One producer needs samples of equal size, and the 24-byte body is a multiple of 4 like
        // the others.
        const bool equal = producer == Producer::WriterEqualSizes;
        const auto file = testing::MakeTelemetryFile(producer, testing::FileName(dir_, producer, "producer"),
                                                     DistinctSamples(5, equal ? 24 : 0));
        ASSERT_FALSE(file.path.empty());

        // The source that opens by path counts one second per sample, so the expected time is
        // simply the index.
        PVMFFileSource byPath(file.path);
        ExpectSamples(file, ReadSamples(byPath), [](size_t i) { return static_cast<double>(i); });
        EXPECT_EQ(byPath.GetSampleCount(), static_cast<int>(file.samples.size() + (file.closingCue ? 1 : 0)));
        // A raw stream is not a movie, and the rest of the loop reads through the movie library.
        if (producer == Producer::RawStream) {
            continue;
        }
        if (producer == Producer::Writer || producer == Producer::WriterEqualSizes) {
            // ffprobe finds the writer's samples where the index does.
            const auto packets = testing::kt::probePackets(file.path, "d:0");
            ASSERT_EQ(packets.size(), file.samples.size());
            // The offsets from the index are positions in the file, so they can be compared with
            // the packet positions that ffprobe reports.
            for (size_t i = 0; i < packets.size(); ++i) {
                EXPECT_EQ(packets[i].pos, static_cast<int64_t>(byPath.getSampleOffsets()[i]));
                EXPECT_EQ(packets[i].size, static_cast<int64_t>(byPath.getSampleSizes()[i]));
            }
        }
        // Through the movie library the samples follow the track's own clock instead of whole
        // seconds.
        const auto trackTime = [&](size_t i) { return file.trackTimes[i]; };
        QuicktimeFileSource movie(file.path);
        ExpectSamples(file, ReadSamples(movie), trackTime);

        FileIO io;
        // The file is opened by the caller and only lent to the source, so it has to outlive it.
        // ReadSamples closes the source, which must leave the file open.
        ASSERT_EQ(io.openRead(file.path.c_str()), 0u);
        QuicktimeFileSource borrowed(&io);
        ExpectSamples(file, ReadSamples(borrowed), trackTime);
        EXPECT_TRUE(io.isOpen()) << "a borrowed file stays open";
        // A borrowed file comes without a path, so the name is empty, and asking for the sample
        // count after the source was closed throws.
        EXPECT_EQ(borrowed.GetName(), "");
        EXPECT_THROW(borrowed.GetSampleCount(), KTException);
    }
}

// The writer's track of 1001/1000 s per sample through the movie library;
// the same file by path counts whole seconds.
TEST_F(MovieFileSourceTest, SampleClockOfEachSource) {
    const auto file = testing::MakeTelemetryFile(Producer::Writer, dir_.file("clock.mov"), DistinctSamples(3));
    ASSERT_FALSE(file.path.empty());
    QuicktimeFileSource movie(file.path);
    const auto samples = ReadSamples(movie);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_DOUBLE_EQ(samples[1].time, 1.001);
    EXPECT_DOUBLE_EQ(samples[2].time, 2.002);
    // Despite its name the rate is the seconds per sample, 1001/1000 here, and not samples per
    // second.
    EXPECT_DOUBLE_EQ(movie.GetSampleRate(), 1.001);
    PVMFFileSource byPath(file.path);
    EXPECT_DOUBLE_EQ(ReadSamples(byPath)[2].time, 2.0);
    EXPECT_DOUBLE_EQ(byPath.GetSampleRate(), 1.0);
}

// A track whose edit starts inside its first sample (a trimmed clip's)
// plays from there: through either source every sample starts that much
// earlier, the first before 0, and the data begin at 0 (the movie's start).
// Without an edit the data begin with their first reading.
TEST_F(MovieFileSourceTest, SampleClockStartsAtTheTracksEdit) {
    testing::TelemetryFile file;
    // The last argument puts the start of the edit 0.25 s into the first sample.
    ASSERT_TRUE(testing::detail::MakeWithWriter(dir_.file("edited.mov"), DistinctSamples(3), file, 0.25));
    // The movie library times the samples by the track, the file source
    // counts seconds.
    QuicktimeFileSource movie(dir_.file("edited.mov"));
    PVMFFileSource byPath(dir_.file("edited.mov"));
    // Each source comes with its own length of a sample, so one loop can check both.
    const std::pair<SampledFileSource*, double> sources[] = {{&movie, 1.001}, {&byPath, 1.0}};
    for (const auto& [source, duration] : sources) {
        SCOPED_TRACE(duration);
        const auto samples = ReadSamples(*source);
        ASSERT_EQ(samples.size(), 3u);
        EXPECT_DOUBLE_EQ(samples[0].time, -0.25);
        // The edit moves every sample by the same amount: the third starts at 2.002 - 0.25 = 1.752
        // s through the movie library, and at 1.75 s by path.
        EXPECT_DOUBLE_EQ(samples[2].time, 2 * duration - 0.25);
        EXPECT_EQ(source->GetTimeOrigin(), 0.0);
    }

    const auto plain = testing::MakeTelemetryFile(Producer::Writer, dir_.file("plain.mov"), DistinctSamples(3));
    PVMFFileSource unedited(plain.path);
    EXPECT_DOUBLE_EQ(ReadSamples(unedited)[0].time, 0.0);
    // NaN means that the file sets no origin, which is different from an origin of 0.
    EXPECT_TRUE(std::isnan(unedited.GetTimeOrigin()));
}

TEST_F(MovieFileSourceTest, ReadsAndSkipsSpanSamples) {
    // Each sample is an 8-byte record header and 8 bytes of body, 16 in all.
    const std::vector<std::string> samples = {Container("DEVC", "abcdefgh"), Container("DEVC", "ijklmnop")};
    const std::string path = dir_.file("span.pvmf");
    ASSERT_TRUE(testing::kt::writeFile(path, testing::RawStream(samples)));
    PVMFFileSource source(path);
    source.Open();
    EXPECT_FALSE(source.IsAtEnd());
    char bytes[32] = {};
    // No move is needed first: a read on a freshly opened source loads sample 0 by itself.
    source.Read(bytes, 14);  // all but the last 2 bytes of sample 0
    EXPECT_EQ(source.GetSampleBytesLeft(), 2u);
    // The 2 bytes left of sample 0 and the first 4 of sample 1 arrive in one read. The current
    // time then belongs to the sample that the last byte came from.
    source.Read(bytes, 6);
    EXPECT_EQ(std::string(bytes, 6), "ghDEVC");
    EXPECT_DOUBLE_EQ(source.GetCurrentSampleTime(), 1.0);
    // 12 bytes of sample 1 are left. Skipping 8 passes the rest of its header and "ijkl", so the
    // next byte is the m, and "nop" remains.
    source.Ignore(8);
    EXPECT_EQ(source.Read(), 'm');
    EXPECT_THROW(source.Ignore(6), KTException);  // 3 bytes are left
    EXPECT_TRUE(source.IsAtEnd());
    // The message names the class, and the second source throws it without having been opened.
    EXPECT_EQ(ErrorOf([&] { source.ReadLine(); }), "PVMFFileSource::ReadLine() not supported!");
    QuicktimeFileSource movie(path);
    EXPECT_EQ(ErrorOf([&] { movie.ReadLine(); }), "QuicktimeFileSource::ReadLine() not supported!");
}

// A sample begins at the first DEVC after the start or a remark and ends at
// the next remark; DEVC records after the last remark form no sample.
TEST_F(MovieFileSourceTest, RawStreamSamplesEndAtRemarks) {
    // Built by hand so that the stream can hold records after the last remark and two remarks in a
    // row.
    const std::string a = Container("DEVC", "aaaa"), b = Container("DEVC", "bbbbbbbb"), c = Container("DEVC", "cc");
    const std::string remark = testing::TextRecord("RMRK", "x");
    const std::string path = dir_.file("remarks.pvmf");
    ASSERT_TRUE(testing::kt::writeFile(path, a + remark + b + c + remark + a + remark + remark + c));
    PVMFFileSource source(path);
    const auto samples = ReadSamples(source);
    // The stream is a, remark, b and c, remark, a, two remarks, c. The records b and c fall into
    // one sample, the pair of remarks makes the empty fourth, and the last c is dropped.
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].bytes, a);
    EXPECT_EQ(samples[1].bytes, b + c);
    EXPECT_EQ(samples[2].bytes, a);
    EXPECT_EQ(samples[3].bytes, "") << "a remark without records ends an empty second";
    // The empty sample takes up its second like the others.
    EXPECT_DOUBLE_EQ(samples[3].time, 3.0);

    // No remark, or a first code that is no record: no samples.
    for (const std::string& bytes : {a + b, std::string("RMRK"), std::string()}) {
        // The three files are records without a remark, a bare code with nothing behind it, and an
        // empty file. Each overwrites the last at the same path.
        ASSERT_TRUE(testing::kt::writeFile(path, bytes));
        PVMFFileSource none(path);
        EXPECT_EQ(ErrorOf([&] { none.Open(); }), "No metadata in '" + path + "'");
    }
    PVMFFileSource missing(dir_.file("missing.mov"));
    // A file that cannot be opened gives a different message from one that opens but holds no
    // samples.
    EXPECT_EQ(ErrorOf([&] { missing.Open(); }), "Error opening file '" + dir_.file("missing.mov") + "'.");
}

// ------------------------------------------------ movies built by hand

std::string Atom(const std::string& type, const std::string& body) {
    // The big-endian size counts its own 4 bytes and the 4 of the type, so a body of 4 bytes makes
    // an atom of 12.
    return BigEndian(8 + body.size(), 4) + type + body;
}

std::string Handler(const std::string& componentType, const std::string& subtype, const std::string& name) {
    // The body is 4 bytes of version and flags, the two codes, 12 bytes of zeros and the name. The
    // name is written as given, so the caller supplies its length byte or its terminator.
    return Atom("hdlr", std::string(4, '\0') + componentType + subtype + std::string(12, '\0') + name);
}

// The count is separate from the entries, so a table can claim more entries than it holds.
std::string Table(const std::string& type, const std::vector<uint32_t>& entries, uint32_t count) {
    std::string body = std::string(4, '\0') + BigEndian(count, 4);
    for (uint32_t e : entries) {
        body += BigEndian(e, 4);
    }
    return Atom(type, body);
}

// A common size other than 0 applies to every sample, and the table of single sizes is then left
// empty. As in Table, the count need not match the entries.
std::string Sizes(uint32_t common, uint32_t count, const std::vector<uint32_t>& table) {
    std::string body = std::string(4, '\0') + BigEndian(common, 4) + BigEndian(count, 4);
    for (uint32_t e : table) {
        body += BigEndian(e, 4);
    }
    return Atom("stsz", body);
}

// ftyp, then the media data (starting at byte 24), then the movie atom
// with one track of the given handler and sample-table atoms.
std::string Movie(const std::string& mediaData, const std::string& handler, const std::string& tables) {
    // The data handler inside minf is a second hdlr atom, so a walk over the atoms meets one that
    // does not tell the kind of the track. Its name is split after the length byte 0x0b because D
    // and a are hex digits and would be read as part of the escape.
    const std::string track = Atom("trak", Atom("mdia", handler + Atom("minf", Handler("dhlr", "url ",
                                                                                       "\x0b"
                                                                                       "DataHandler") +
                                                                                   Atom("stbl", tables))));
    // The ftyp atom takes 16 bytes and the mdat header 8, which puts the media data at byte 24.
    // The tables give their offsets from the start of the file, so a change to ftyp changes them
    // all.
    return Atom("ftyp", std::string("qt  ") + std::string(4, '\0')) + Atom("mdat", mediaData) + Atom("moov", track);
}

// The name with its length in front: 9 characters. The cases below also use the name with a
// terminating zero in its place.
const std::string kCounted = std::string("\x09") + "Kavro MET";

struct IndexCase {
    const char* what;
    std::string file;
    std::vector<std::string> samples;  // empty: Open fails with "No metadata"
};

TEST_F(MovieFileSourceTest, IndexOfHandMadeMovies) {
    // Each character occurs once, so the text of a sample shows where it was read from.
    const std::string data = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::string meta = Handler("mhlr", "meta", kCounted);
    const uint32_t at = 24;
    // Without an stsc atom each chunk holds one sample. The case with one puts three samples in
    // chunk 1 and one in each later chunk: sizes 1, 2 and 3 follow each other from the first
    // offset, 4 is read at data byte 20 and 5 at byte 30. Where offsets and sizes differ in
    // number, the shorter list decides. A count of 0x40000000 entries of 4 bytes is 2^32, which
    // wraps to 0 in 32 bits, so a reader has to go by the bytes in the atom.
    const std::vector<IndexCase> cases = {
        {"one chunk per sample",
         Movie(data, meta, Table("stco", {at, at + 10}, 2) + Sizes(0, 2, {4, 6})),
         {"0123", "abcdef"}},
        {"a C-string name",
         Movie(data, Handler(std::string(4, '\0'), "meta", std::string("Kavro MET", 10)),
               Table("stco", {at}, 1) + Sizes(0, 1, {5})),
         {"01234"}},
        {"the text form",
         Movie(data, Handler("mhlr", "text", std::string("\x09") + "Kavro TXT"),
               Table("stco", {at}, 1) + Sizes(0, 1, {2})),
         {"01"}},
        {"a short name is not checked",
         Movie(data,
               Handler("mhlr", "pvmf",
                       "\x03"
                       "abc"),
               Table("stco", {at}, 1) + Sizes(0, 1, {2})),
         {"01"}},
        {"another name",
         Movie(data, Handler("mhlr", "meta", std::string("\x09") + "Other MET"),
               Table("stco", {at}, 1) + Sizes(0, 1, {2})),
         {}},
        {"another kind", Movie(data, Handler("mhlr", "soun", kCounted), Table("stco", {at}, 1) + Sizes(0, 1, {2})), {}},
        {"samples in chunks",
         Movie(data, meta,
               Atom("stsc", std::string(4, '\0') + BigEndian(2, 4) + BigEndian(1, 4) + BigEndian(3, 4) +
                                BigEndian(1, 4) + BigEndian(2, 4) + BigEndian(1, 4) + BigEndian(1, 4)) +
                   Table("stco", {at, at + 20, at + 30}, 3) + Sizes(0, 5, {1, 2, 3, 4, 5})),
         {"0", "12", "345", "klmn", "uvwxy"}},
        {"a common size",
         Movie(data, meta, Table("stco", {at, at + 4, at + 8}, 3) + Sizes(4, 3, {})),
         {"0123", "4567", "89ab"}},
        {"more sizes than offsets", Movie(data, meta, Table("stco", {at}, 1) + Sizes(0, 3, {1, 2, 3})), {"0"}},
        {"more offsets than sizes", Movie(data, meta, Table("stco", {at, at + 1}, 2) + Sizes(0, 1, {3})), {"012"}},
        {"counts beyond their atoms",
         Movie(data, meta, Table("stco", {at, at + 1}, 0x40000000) + Sizes(0, 0xFFFFFFFF, {1, 2})),
         {"0", "12"}},
        {"a common size with a huge count",
         Movie(data, meta, Table("stco", {at}, 1) + Sizes(1, 0xFFFFFFFF, {})),
         {"0"}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("hand.mov");
        ASSERT_TRUE(testing::kt::writeFile(path, c.file));
        PVMFFileSource source(path);
        // Cases without samples must already fail in Open, so there is nothing to read.
        if (c.samples.empty()) {
            EXPECT_THROW(source.Open(), KTException);
            continue;
        }
        std::vector<Delivered> got;
        // ReadSamples catches the exceptions of a move but not those of Open or Read, which would
        // end up here.
        ASSERT_NO_THROW(got = ReadSamples(source));
        ASSERT_EQ(got.size(), c.samples.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, c.samples[i]) << i;
        }
    }
}

// Malformed atom sizes end the walk: a size of 0 or below 8, one past the
// end of the file, and a 64-bit media-data atom before the movie atom.
TEST_F(MovieFileSourceTest, MalformedAtomSizesEndTheWalk) {
    // A movie that reads correctly, from which each case differs in a single size field.
    const std::string good =
        Movie("0123", Handler("mhlr", "meta", kCounted), Table("stco", {24}, 1) + Sizes(0, 1, {4}));
    // The size stands in the 4 bytes before the type, so this is where the atom starts.
    const size_t moov = good.find("moov") - 4;
    std::vector<std::pair<const char*, std::string>> cases;
    // In the QuickTime format a size of 0 means up to the end of the file and 1 announces a 64-bit
    // size. Neither is followed here. 7 is less than the atom's own header.
    for (uint32_t size : {0u, 1u, 7u}) {
        std::string bytes = good;
        bytes.replace(moov, 4, BigEndian(size, 4));
        cases.push_back({"bad movie-atom size", bytes});
    }
    std::string past = good;
    // The movie atom is the last in the file, so the rest of the file is its exact size, and one
    // more byte points past the end.
    past.replace(moov, 4, BigEndian(good.size() - moov + 1, 4));
    cases.push_back({"movie atom past the end", past});
    std::string wide = good;
    // Byte 16 is the size field of the media data, right after the 16 bytes of ftyp. With the walk
    // ended there, the movie atom behind it is not reached.
    wide.replace(16, 4, BigEndian(1, 4));
    cases.push_back({"64-bit media data", wide});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string path = dir_.file("bad.mov");
        ASSERT_TRUE(testing::kt::writeFile(path, c.second));
        PVMFFileSource source(path);
        EXPECT_THROW(source.Open(), KTException);
    }
}

// A sample larger than the buffer, or one the library cannot read, fails
// alone: the next load goes on with the following sample.
TEST_F(MovieFileSourceTest, ABadSampleIsPassedOver) {
    // Three samples back to back: 65536 bytes, one byte more than that, and 4. The text at both
    // ends shows which of them was read.
    std::string data(65536 + 65537 + 4, 'z');
    data.replace(0, 4, "head");
    data.replace(data.size() - 4, 4, "tail");
    const uint32_t at = 24;
    const std::string path = dir_.file("big.mov");
    ASSERT_TRUE(testing::kt::writeFile(
        path, Movie(data, Handler("mhlr", "meta", kCounted),
                    Table("stco", {at, at + 65536, at + 65536 + 65537}, 3) + Sizes(0, 3, {65536, 65537, 4}))));
    PVMFFileSource source(path);
    source.Open();
    source.MoveToNextSample();
    // A sample of exactly 65536 bytes still fits.
    EXPECT_EQ(source.GetSampleBytesLeft(), 65536u);
    // The index in the message counts from 0, so [1] is the second sample.
    EXPECT_EQ(ErrorOf([&] { source.MoveToNextSample(); }), "Sample [1] size too big [65537] in file '" + path + "'");
    EXPECT_FALSE(source.IsAtEnd());
    char bytes[4];
    // The failed move leaves no sample loaded, so this read goes on to the third one. The second
    // still counts towards the time, which is why it is 2 s below.
    source.Read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "tail");
    EXPECT_DOUBLE_EQ(source.GetCurrentSampleTime(), 2.0);

    // The writer's file with sample 1 moved past the end of the file.
    const auto file = testing::MakeTelemetryFile(Producer::Writer, dir_.file("moved.mov"), DistinctSamples(3));
    ASSERT_FALSE(file.path.empty());
    std::string bytesOfFile = testing::kt::readFile(file.path);
    const size_t stco = bytesOfFile.find("stco");
    ASSERT_NE(stco, std::string::npos);
    // After the type come 4 bytes of version and flags, the count, and then the offsets, so 16
    // bytes from the type is the second offset. The new value is far past the end of the file but
    // still positive as a signed 32-bit number.
    bytesOfFile.replace(stco + 16, 4, BigEndian(0x7FFFFFF0, 4));
    ASSERT_TRUE(testing::kt::writeFile(file.path, bytesOfFile));
    QuicktimeFileSource movie(file.path);
    movie.Open();
    movie.MoveToNextSample();
    EXPECT_THROW(movie.MoveToNextSample(), KTException);
    movie.MoveToNextSample();
    // The time follows the sample's number, so the one that failed keeps its 1.001 s.
    EXPECT_DOUBLE_EQ(movie.GetCurrentSampleTime(), 2 * 1.001);
    std::string last(movie.GetSampleBytesLeft(), '\0');
    movie.Read(&last[0], static_cast<unsigned>(last.size()));
    EXPECT_EQ(last, file.samples[2]);
}

// Media headers patched to a time scale or a duration of 0: one second
// per sample, never a division by zero or every sample at 0.
TEST_F(MovieFileSourceTest, ZeroRateOrScaleMeansOneSecond) {
    // Made by the writer, whose samples would otherwise last 1.001 s, so the fallback to one
    // second can be told apart from the file's own rate.
    const auto file = testing::MakeTelemetryFile(Producer::Writer, dir_.file("timing.mov"), DistinctSamples(3));
    ASSERT_FALSE(file.path.empty());
    const std::string original = testing::kt::readFile(file.path);
    const size_t mdhd = original.find("mdhd");
    ASSERT_NE(mdhd, std::string::npos);
    // Version 0 has 32-bit times: from the type, the version and flags are at 4, the creation and
    // modification times at 8 and 12, the time scale at 16 and the duration at 20. In version 1
    // the times are 64 bits wide and these positions would be wrong.
    ASSERT_EQ(original[mdhd + 4], 0) << "a version-0 media header";
    for (size_t field : {mdhd + 16, mdhd + 20}) {  // time scale, duration
        SCOPED_TRACE(field - mdhd);
        // Each round starts from the untouched bytes, so only one of the two fields is 0 at a
        // time.
        std::string bytes = original;
        bytes.replace(field, 4, BigEndian(0, 4));
        ASSERT_TRUE(testing::kt::writeFile(file.path, bytes));
        QuicktimeFileSource movie(file.path);
        const auto samples = ReadSamples(movie);
        ASSERT_EQ(samples.size(), 3u);
        EXPECT_DOUBLE_EQ(samples[2].time, 2.0);
        EXPECT_DOUBLE_EQ(movie.GetSampleRate(), 1.0);
    }
}

TEST_F(MovieFileSourceTest, MoviesWithoutATelemetryTrack) {
    // A movie with nothing but a video track. It opens as a movie and then fails for want of
    // telemetry, with a different message from the one for a missing file below.
    const std::string plain = dir_.file("plain.mov");
    ASSERT_TRUE(
        testing::kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-t", "1", "-c:v", "libx264", plain}));
    QuicktimeFileSource movie(plain);
    EXPECT_EQ(ErrorOf([&] { movie.Open(); }), "No metadata track in '" + plain + "': 0");
    QuicktimeFileSource missing(dir_.file("missing.mov"));
    EXPECT_EQ(ErrorOf([&] { missing.Open(); }),
              "Error opening quicktime file '" + dir_.file("missing.mov") + "': 65537");

    // A "meta" track named otherwise opens with no samples.
    const auto file = testing::MakeTelemetryFile(Producer::Writer, dir_.file("named.mov"), DistinctSamples(2));
    ASSERT_FALSE(file.path.empty());
    std::string bytes = testing::kt::readFile(file.path);
    const size_t name = bytes.find("Kavro MET");
    ASSERT_NE(name, std::string::npos);
    // The new name has the same length, so the atom sizes and the sample offsets stay right.
    bytes.replace(name, 9, "Other MET");
    ASSERT_TRUE(testing::kt::writeFile(file.path, bytes));
    QuicktimeFileSource other(file.path);
    // The movie source finds the track by its kind and then delivers nothing. The source by path
    // refuses another name already in Open, as the hand-made movies show.
    EXPECT_TRUE(ReadSamples(other).empty());
}

}  // namespace
}  // namespace Kinetra
