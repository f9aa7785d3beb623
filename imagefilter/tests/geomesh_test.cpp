// The geometry mesh: grids after plane transforms and re-pointing against
// the numpy model (geomesh_model.py) on the mesh sizes the displacement-map
// cache uses, dumps byte for byte, and the documented values and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/kil/geomesh.h"
#include "kavro/testing/Support.h"

namespace {

// Two kinds of test share this code: one replays lists of operation words on a mesh and in a
// Python model and compares the resulting files, the others check single calls against values
// worked out by hand. ModelCases writes the lists, Apply turns each word into a call on the mesh,
// and the model gets the same words through a batch file. Both sides write under one file prefix
// per case, which is how results are matched. Grid accessors take the row before the column.
constexpr const char* kPython = "/usr/bin/python3";

bool HaveNumpy() {
    // Asking the interpreter to import the module tests Python and numpy together.
    return kavro::testing::run({kPython, "-c", "import numpy"}).exitCode == 0;
}

std::vector<float> ReadFloats(const std::string& path) {
    std::string bytes = kavro::testing::readFile(path);
    // The division drops a trailing partial float, and an empty file gives an empty vector, so
    // callers compare the length before they index. The file must hold raw floats in the byte
    // order of this machine.
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

struct MeshDeleter {
    // The unique_ptr calls this only for a pointer that is not null, so a refused geomesh_create
    // needs no extra care.
    void operator()(geomesh* m) const { geomesh_destroy(m); }
};
using MeshPtr = std::unique_ptr<geomesh, MeshDeleter>;

// A mesh of the grid size over equal source and destination sizes, format
// 3, as the displacement-map cache makes them.
MeshPtr Identity(int32_t columns, int32_t rows, int32_t width, int32_t height, int32_t edge = 0) {
    MeshPtr m(geomesh_create(columns, rows));
    // EXPECT records a null mesh but does not leave the function, so the condition below keeps the
    // null from geomesh_init.
    EXPECT_NE(m, nullptr);
    if (m) {
        EXPECT_EQ(geomesh_init(m.get(), width, height, width * 3, 3, width, height, width * 3, 3, edge), 0);
    }
    return m;
}

// One case for the model: the mesh, its operations in the model's words
// and the same operations on the C side.
struct Case {
    std::string name;
    int32_t columns, rows, width, height;
    // Each word is a name with its arguments after colons, such as pan:32:-10.8. The words go into
    // a line whose fields are separated by spaces, so they must not contain one; the name above
    // never reaches that line and may.
    std::vector<std::string> ops;
    // Tells the comparison to expect a displacement map file from the model; it has to agree with
    // a map word in the list.
    bool map = false;
};

std::string Num(float v) {
    char text[32];
    // Nine significant digits bring every float back unchanged when the text is read, so the mesh
    // and the model start from the same number. Fewer digits would add a difference of their own
    // to the comparison.
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// Applies the model's operation words to a mesh.
void Apply(geomesh* m, const std::string& op, std::vector<float>* map, const std::string& dumpPath) {
    // An ASSERT in this function leaves only the function, and the caller goes on with the next
    // word. A word without a branch below does not touch the mesh, so a new operation needs a
    // branch here as well as one in the model.
    std::vector<std::string> a;
    std::stringstream ss(op);
    for (std::string part; std::getline(ss, part, ':');)
        a.push_back(part);
    auto f = [&](size_t i) { return std::stof(a[i]); };
    if (a[0] == "scale")
        ASSERT_EQ(geomesh_transform_scale(m, f(1), f(2)), 0);
    else if (a[0] == "pan")
        ASSERT_EQ(geomesh_transform_pan(m, f(1), f(2)), 0);
    else if (a[0] == "rotate")
        ASSERT_EQ(geomesh_transform_rotate(m, f(1)), 0);
    else if (a[0] == "flipx")
        ASSERT_EQ(geomesh_transform_flip_horz(m), 0);
    else if (a[0] == "flipy")
        ASSERT_EQ(geomesh_transform_flip_vert(m), 0);
    else if (a[0] == "stretch")
        ASSERT_EQ(geomesh_transform_horizontal_stretch_poly(m, f(1), f(2), f(3)), 0);
    else if (a[0] == "custom") {
        // The first list is for the source lens and the second for the destination. The array is
        // not initialised, so each list must supply six numbers.
        float side[2][6];
        for (int s = 0; s < 2; ++s) {
            std::stringstream values(a[1 + size_t(s)]);
            std::string v;
            for (int k = 0; k < 6 && std::getline(values, v, ','); ++k)
                side[s][k] = std::stof(v);
        }
        // The length is in bytes: six floats of four bytes are 24.
        ASSERT_EQ(geomesh_set_custom_lens(m, side[0], side[1], 24), 0);
    } else if (a[0] == "repoint")
        ASSERT_EQ(geomesh_transform_repoint_src_to_dst(m, std::stoi(a[1]), std::stoi(a[2]), f(3), f(4), f(5), f(6)), 0);
    else if (a[0] == "map") {
        // The map holds two floats for each pixel, x and then y. Widening to size_t before the
        // multiplication keeps the product from being computed in 32 bits.
        map->assign(size_t(std::stoi(a[1])) * size_t(std::stoi(a[2])) * 2, 0.0f);
        ASSERT_EQ(geomesh_generate_displacement_map(m, std::stoi(a[1]), std::stoi(a[2]), map->data()), 0);
    } else if (a[0] == "dump") {
        FILE* file = std::fopen(dumpPath.c_str(), "w");
        ASSERT_NE(file, nullptr);
        geomesh_dump(m, file);
        // Closing the file flushes it, which has to happen before the test reads the dump back.
        std::fclose(file);
    }
}

// The meshes of the cache: 39 x 29 over the GPU grid and a narrow CPU
// image, 79 x 59 over a 1920-wide one, 159 x 119 over one above 2880.
struct MeshSize {
    int32_t columns, rows, width, height;
    // Whether the displacement map is compared as well. At 3840 x 2160 one map is 3840 * 2160 * 2
    // = 16588800 floats, about 66 MB for each case, and the two large sizes go without it.
    bool map;
};
const MeshSize kMeshSizes[] = {
    {39, 29, 40, 30, true}, {39, 29, 640, 360, true}, {79, 59, 1920, 1080, false}, {159, 119, 3840, 2160, false}};

std::vector<Case> ModelCases() {
    std::vector<Case> cases;
    for (const MeshSize& s : kMeshSizes) {
        std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        // The list is taken by value so that the closing words can be appended. The dump comes
        // last because it has to show the finished grid.
        auto add = [&](const std::string& name, std::vector<std::string> ops) {
            if (s.map)
                ops.push_back("map:" + std::to_string(s.width) + ":" + std::to_string(s.height));
            ops.push_back("dump");
            cases.push_back({name + " " + size, s.columns, s.rows, s.width, s.height, ops, s.map});
        };
        // The plain case: scale, pan by fractions of the grid, rotation.
        add("plain", {"scale:1.1:0.9", "pan:" + Num(float(s.width) * 0.05f) + ":" + Num(float(s.height) * -0.03f),
                      "rotate:7.5"});
        add("flips and stretch", {"flipx", "flipy", "stretch:0.1:-0.05:0.02", "rotate:-90"});
        // Re-pointing with every lens code the cache passes, with and
        // without rolls.
        for (int src : {0, 1, 2, 3, 4, 16, 32})
            for (int dst : {0, 2, 4, 16, 32})
                for (bool rolls : {false, true}) {
                    // Rolls are tried on the two 39-column meshes only. Those get 7 * 5 * 2 = 70
                    // re-pointing cases each and the larger ones 35; with three other cases per
                    // size that makes 2 * 73 + 2 * 38 = 222.
                    if (rolls && s.columns != 39)
                        continue;
                    // After the two lens codes come the zoom and three roll values, so a rolled
                    // case reads repoint:0:32:0.9:0.2:-0.3:0.4. The rotation and scale before it
                    // make sure that the re-pointing starts from a changed grid.
                    add("repoint " + std::to_string(src) + "->" + std::to_string(dst) + (rolls ? " rolled" : ""),
                        {"rotate:3", "scale:1.2:1.2",
                         "repoint:" + std::to_string(src) + ":" + std::to_string(dst) +
                             (rolls ? ":0.9:0.2:-0.3:0.4" : ":1:0:0:0")});
                }
        // The lens numbers are put into the mesh first, so that they are there when the
        // re-pointing with code 33 runs.
        add("custom lens", {"custom:80,5,-12,0,0,0.01:70,4,-10,1,0,-0.02", "repoint:33:33:1.1:0:0:0"});
    }
    return cases;
}

TEST(GeomeshModel, GridsMapsAndDumpsMatchTheModel) {
    if (!HaveNumpy())
        GTEST_SKIP() << "python3 with numpy is not installed";
    kavro::testing::TempDir dir;
    std::vector<Case> cases = ModelCases();
    // All cases go to the model in one file, so the interpreter and numpy start once instead of
    // once per case.
    std::string batch;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        // A line holds the file prefix, the source size, the destination size, the grid size and
        // then the words. Source and destination are equal here, so width and height appear twice.
        batch += dir.file("case" + std::to_string(n)) + " " + std::to_string(c.width) + " " + std::to_string(c.height) +
                 " " + std::to_string(c.width) + " " + std::to_string(c.height) + " " + std::to_string(c.columns) +
                 " " + std::to_string(c.rows);
        for (const std::string& op : c.ops)
            batch += " " + op;
        batch += "\n";
    }
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("batch"), batch));
    kavro::testing::ProcessResult r = kavro::testing::run({kPython, KIL_GEOMESH_MODEL, "batch", dir.file("batch")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        // This must be built exactly as in the batch file, since the model's .x, .y, .map and
        // .dump files are found through it. The mesh's own dump ends in .got and cannot overwrite
        // the model's.
        std::string prefix = dir.file("case" + std::to_string(n));
        MeshPtr m = Identity(c.columns, c.rows, c.width, c.height);
        std::vector<float> map;
        for (const std::string& op : c.ops)
            Apply(m.get(), op, &map, prefix + ".got");
        std::vector<float> wantX = ReadFloats(prefix + ".x"), wantY = ReadFloats(prefix + ".y");
        // The loop below indexes the mesh's grid by the length of the model's data, so the length
        // has to be checked first.
        ASSERT_EQ(wantX.size(), size_t(c.columns) * size_t(c.rows));
        float worst = 0;
        for (size_t k = 0; k < wantX.size(); ++k) {
            worst = std::max(worst, std::fabs(m->grid_x[k] - wantX[k]));
            worst = std::max(worst, std::fabs(m->grid_y[k] - wantY[k]));
        }
        EXPECT_LE(worst, 1e-3f) << "pixels";
        if (c.map) {
            std::vector<float> want = ReadFloats(prefix + ".map");
            ASSERT_EQ(want.size(), map.size());
            float mapWorst = 0;
            for (size_t k = 0; k < map.size(); ++k) {
                // In pixels: the map is normalised by the size less one.
                float scale = float((k % 2 == 0 ? c.width : c.height) - 1);
                // Even elements are x and odd ones y. On a 640-wide map a difference of 0.000001
                // counts as 0.000001 * 639 = 0.00064 pixels, which is within the limit.
                mapWorst = std::max(mapWorst, std::fabs(map[k] - want[k]) * scale);
            }
            EXPECT_LE(mapWorst, 1e-3f) << "pixels";
        }
        // The dump prints one decimal, so grids that agree to a thousandth of a pixel normally
        // give the same text. What this adds is the layout, the signs and the choice of rows and
        // columns.
        EXPECT_EQ(kavro::testing::readFile(prefix + ".got"), kavro::testing::readFile(prefix + ".dump"));
    }
}

TEST(Geomesh, LifecycleCopyAndChecks) {
    EXPECT_EQ(geomesh_create(1, 5), nullptr) << "one column: no cell";
    EXPECT_EQ(geomesh_create(5, 0), nullptr);
    MeshPtr m = Identity(5, 4, 100, 60);
    EXPECT_STREQ(m->signature, "GeoMesh");
    EXPECT_EQ(geomesh_check(nullptr, 1), GEOMESH_ERR_NULL);
    EXPECT_EQ(geomesh_check(m.get(), GEOMESH_CHECK_SIGNATURE | GEOMESH_CHECK_GRID), 0);
    // The mesh has already been through geomesh_init and this check still fails, so the flag
    // cannot be used to ask whether a mesh is ready for use.
    EXPECT_EQ(geomesh_check(m.get(), GEOMESH_CHECK_INITIALISED), GEOMESH_ERR_UNINITIALISED) << "never set";
    EXPECT_EQ(geomesh_check(m.get(), GEOMESH_CHECK_CACHE), GEOMESH_ERR_CACHE);
    ASSERT_EQ(geomesh_alloc_cache(m.get()), 0);
    EXPECT_EQ(geomesh_check(m.get(), GEOMESH_CHECK_CACHE), 0);
    // Allocating the cache is enough for the plain cache check but does not make the cache count
    // as ready.
    EXPECT_EQ(geomesh_check(m.get(), GEOMESH_CHECK_CACHE_READY), GEOMESH_ERR_CACHE);
    m->signature[0] = 'X';
    EXPECT_EQ(geomesh_check(m.get(), GEOMESH_CHECK_SIGNATURE), GEOMESH_ERR_SIGNATURE);
    // The signature is repaired at once because the calls below work on the same mesh.
    m->signature[0] = 'G';

    // A copy between different grids changes nothing.
    MeshPtr other = Identity(6, 4, 10, 10);
    // Element 7 of a grid with 6 columns is row 1, column 1. Its value and the source size
    // together show that neither the points nor the header fields were partly copied.
    float before = other->grid_x[7];
    EXPECT_EQ(geomesh_copy(m.get(), other.get()), -1);
    EXPECT_EQ(other->grid_x[7], before);
    EXPECT_EQ(other->src_width, 10);

    m->spare = 42;
    geomesh_transform_pan(m.get(), 3, 4);
    MeshPtr clone(geomesh_clone(m.get()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->spare, 42);
    EXPECT_EQ(clone->src_width, 100);
    // The grid has 5 * 4 = 20 points. The pan above moved them, so a clone that was merely set up
    // as an identity would not match.
    EXPECT_EQ(0, std::memcmp(clone->grid_x, m->grid_x, 20 * sizeof(float)));
    // The source mesh was given a cache further up, so the null here comes from the cloning and
    // not from an empty source.
    EXPECT_EQ(clone->cache, nullptr) << "the cache is not copied";

    EXPECT_EQ(geomesh_resize(m.get(), 1, 4), -1);
    EXPECT_EQ(m->columns, 5) << "a refused size leaves the mesh";
    EXPECT_EQ(geomesh_resize(m.get(), 9, 7), 0);
    // The resize changes the number of points and the reinit lays them out over the old image
    // size. Row 6, column 8 is the last point of the 9 x 7 grid and falls on the corner (100, 60).
    EXPECT_EQ(geomesh_reinit(m.get()), 0);
    EXPECT_FLOAT_EQ(geomesh_getx(m.get(), 6, 8), 100.0f);
    EXPECT_FLOAT_EQ(geomesh_gety(m.get(), 6, 8), 60.0f);

    // A new destination size drops a cache laid out for the old one.
    ASSERT_EQ(geomesh_alloc_cache(m.get()), 0);
    EXPECT_EQ(geomesh_init(m.get(), 100, 60, 0, 3, 200, 60, 0, 3, 0), 0);
    EXPECT_EQ(m->cache, nullptr);
    EXPECT_EQ(m->src_pitch, 400) << "pitch 0 is width x bytes per pixel";

    int32_t w = 0, h = 0, pitch = 0, bpp = 0;
    EXPECT_EQ(geomesh_get_dest_info(m.get(), &w, &h, &pitch, &bpp), 0);
    EXPECT_EQ(w, 200);
    // The pitch was given as 0, so it becomes 200 * 4 = 800 bytes.
    EXPECT_EQ(pitch, 800);
    EXPECT_EQ(bpp, 4);
}

TEST(Geomesh, FormatsGiveTheirLayouts) {
    struct Want {
        int32_t format, channels, bpp, packed, bits13;
    } table[] = {{3, 4, 4, 0, 0},          {4, 4, 8, 0, 0},          {0x52473438, 3, 6, 0, 0},
                 {0x57313341, 4, 8, 0, 1}, {0x57503133, 3, 6, 0, 1}, {0x32767579, 3, 2, 1, 0}};
    // One mesh goes through all formats, so each geomesh_init has to replace the whole layout. The
    // last row expects bits13 to be 0 again after two formats that set it.
    MeshPtr m = Identity(3, 3, 8, 8);
    for (const Want& w : table) {
        SCOPED_TRACE(w.format);
        geomesh_init(m.get(), 8, 8, 0, w.format, 8, 8, 0, w.format, 0);
        EXPECT_EQ(m->src_channels, w.channels);
        EXPECT_EQ(m->src_bytes_per_pixel, w.bpp);
        EXPECT_EQ(m->src_packed422, w.packed);
        EXPECT_EQ(m->src_13bit, w.bits13);
        EXPECT_EQ(m->dst_13bit, w.bits13);
        // Pitch 0 was passed, so a format of 6 bytes per pixel gives 8 * 6 = 48.
        EXPECT_EQ(m->src_pitch, 8 * w.bpp);
    }
}

TEST(Geomesh, IdentityPlaneTransformsAndMaps) {
    // Equal sizes: each point is its own destination point; the map is 0.
    MeshPtr m = Identity(9, 5, 80, 40);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 9; ++j) {
            EXPECT_NEAR(geomesh_getx(m.get(), i, j), float(j) * 10.0f, 1e-4f);
            EXPECT_NEAR(geomesh_gety(m.get(), i, j), float(i) * 10.0f, 1e-4f);
        }
    // The map starts at 1, so an element that the call left unwritten would fail the comparison
    // with 0.
    std::vector<float> map(80 * 40 * 2, 1.0f);
    ASSERT_EQ(geomesh_generate_displacement_map(m.get(), 80, 40, map.data()), 0);
    for (float v : map)
        ASSERT_NEAR(v, 0.0f, 1e-6f);
    // A map larger than the destination, or one pixel wide, is refused.
    EXPECT_EQ(geomesh_generate_displacement_map(m.get(), 81, 40, map.data()), -1);
    // The map is normalised by the size less one, which would be a division by zero for a width or
    // height of 1.
    EXPECT_EQ(geomesh_generate_displacement_map(m.get(), 1, 40, map.data()), -1);
    EXPECT_EQ(geomesh_generate_displacement_map(m.get(), 80, 1, map.data()), -1);

    // A smaller destination maps onto the centre of the source.
    MeshPtr centred(geomesh_create(5, 5));
    // The 1000 x 500 destination is centred in the 2000 x 1000 source, so its first point lies at
    // (2000 - 1000) / 2 = 500 and (1000 - 500) / 2 = 250.
    geomesh_init(centred.get(), 2000, 1000, 0, 3, 1000, 500, 0, 3, 0);
    EXPECT_FLOAT_EQ(geomesh_getx(centred.get(), 0, 0), 500.0f);
    EXPECT_FLOAT_EQ(geomesh_gety(centred.get(), 0, 0), 250.0f);

    // Rotation by 90: right of the centre becomes below it.
    MeshPtr r = Identity(3, 3, 100, 100);
    // Row 1, column 2 starts at (100, 50), which is 50 to the right of the centre. The quarter
    // turn makes that 50 downwards, so the point ends at (50, 100).
    geomesh_transform_rotate(r.get(), 90);
    EXPECT_NEAR(geomesh_getx(r.get(), 1, 2), 50.0f, 1e-3f);
    EXPECT_NEAR(geomesh_gety(r.get(), 1, 2), 100.0f, 1e-3f);
    // Scale 2: half the distance from the centre.
    MeshPtr s = Identity(3, 3, 100, 100);
    // The grid holds source positions, so enlarging the picture draws them together: 50 + (0 - 50)
    // / 2 = 25 and 50 + (100 - 50) / 2 = 75.
    geomesh_transform_scale(s.get(), 2, 2);
    EXPECT_FLOAT_EQ(geomesh_getx(s.get(), 0, 0), 25.0f);
    EXPECT_FLOAT_EQ(geomesh_gety(s.get(), 2, 2), 75.0f);
}

TEST(Geomesh, InterpolationEdgesAndSeam) {
    MeshPtr m = Identity(5, 5, 100, 100);
    // Grid points are 25 apart and the corner started at (100, 100). At fraction 1 in both
    // directions only this corner has weight, so the result is the moved point itself.
    geomesh_setxy(m.get(), 4, 4, 110, 140);  // moves only the far corner
    float x = 0, y = 0;
    // The right and bottom edges use the last cell with fraction 1.
    geomesh_interp_bilinear(m.get(), &x, &y, 100, 100);
    EXPECT_FLOAT_EQ(x, 110.0f);
    EXPECT_FLOAT_EQ(y, 140.0f);
    geomesh_interp_bilinear(m.get(), &x, &y, 250, 250);
    EXPECT_FLOAT_EQ(x, 110.0f);
    // Negative coordinates and values that are not numbers use the first
    // cell with fraction 0.
    geomesh_interp_bilinear(m.get(), &x, &y, -30, -0.5f);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    geomesh_interp_bilinear(m.get(), &x, &y, NAN, NAN);
    EXPECT_FLOAT_EQ(x, 0.0f);

    // A cell whose x values are 10 and 3830 on a 3840-wide destination is
    // taken across the seam.
    MeshPtr pano = Identity(3, 3, 3840, 1920);
    // The four points set here are the corners of the first cell, which is 1920 wide; the rest of
    // the grid keeps its identity values.
    for (int32_t i = 0; i < 2; ++i) {
        geomesh_setx(pano.get(), i, 0, 3830);
        geomesh_setx(pano.get(), i, 1, 10);
    }
    // The row coordinate comes before the column, so 480 of 1920 is a quarter across. The value 10
    // is taken as 3850, which gives 3830 + 0.25 * 20 = 3835; plain interpolation would give 2875.
    // At three quarters the sum is 3845, which wraps to 5.
    geomesh_interp_bilinear(pano.get(), &x, &y, 0, 480);  // a quarter into the cell
    EXPECT_NEAR(x, 3835.0f, 1e-3f) << "not through the middle of the image";
    geomesh_interp_bilinear(pano.get(), &x, &y, 0, 1440);  // three quarters
    EXPECT_NEAR(x, 5.0f, 1e-3f);
}

TEST(Geomesh, DumpShowsAtMostFourByFour) {
    MeshPtr m = Identity(6, 2, 50, 10);
    kavro::testing::TempDir dir;
    FILE* f = std::fopen(dir.file("dump").c_str(), "w");
    geomesh_dump(m.get(), f);
    std::fclose(f);
    // Four of six columns, both rows: a header, the rule, two rows, a blank.
    std::stringstream text(kavro::testing::readFile(dir.file("dump")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    // Each value is right-aligned in 17 characters: 14 blanks and 0.0, or 13 blanks and 10.0. The
    // rule in the next line is therefore 4 * 17 dashes long.
    EXPECT_EQ(lines[0], "    " + std::string(14, ' ') + "0.0" + std::string(13, ' ') + "10.0" + std::string(13, ' ') +
                            "20.0" + std::string(13, ' ') + "30.0");
    EXPECT_EQ(lines[1], "        +" + std::string(4 * 17, '-'));
    EXPECT_EQ(lines[3].substr(0, 10), "   10.0 | ");
    EXPECT_EQ(lines[4], "");
}

TEST(GeomeshLens, RadiusSearch) {
    // The coefficients run from the highest power down to the linear one. At radius 1 the
    // polynomial is -10.28871 + 84.948 = 74.65929, the value searched for.
    EXPECT_NEAR(EstimateNormalizedRadius(74.65929f, 0, 0, 0, 0, -10.28871f, 84.948f, 0.001f), 1.0f, 1e-4f);
    EXPECT_EQ(EstimateNormalizedRadius(0, 0, 0, 0, 0, -10.28871f, 84.948f, 0.001f), 0.0f);
    // Above the polynomial's maximum: 100 steps end near its radius.
    EXPECT_NEAR(EstimateNormalizedRadius(200, 0, 0, 0, -12.047899f, 5.3339f, 80.560547f, 0.001f), 1.648f, 2e-3f);
    // The derivative, -71.955 r^2 + 15.498 r + 106.236, is zero near r = 1.327, where the
    // polynomial is only about 98.6. The value 200 is out of reach, and the search has to stop
    // near that radius instead of running away.
    EXPECT_NEAR(EstimateNormalizedRadius(200, 0, 0, 0, -23.985f, 7.749f, 106.236f, 0.001f), 1.327f, 2e-3f);
    float t = 0, p = 0;
    // Both angles start at 0 and are updated through the pointers; the return value repeats the
    // second one. The angles are in radians, as the check with std::cos and std::sin shows.
    const float answered = roll_spherical_axis(&t, &p, 0.5f, 0.25f);
    EXPECT_EQ(answered, p);
    EXPECT_NEAR(t, std::acos(std::cos(0.25) * std::sin(0.5)), 1e-6);
}

TEST(GeomeshLens, CentreStaysAndRefusals) {
    for (int src : {0, 1, 2, 3, 4, 16})
        for (int dst : {0, 2, 3, 4, 16}) {
            SCOPED_TRACE(testing::Message() << src << "->" << dst);
            MeshPtr m = Identity(5, 5, 400, 400);  // point (2, 2) is the centre
            // Without rolls the centre lies on the axis of both lenses, so neither the pair of
            // codes nor the zoom of 1.3 may move it.
            ASSERT_EQ(geomesh_transform_repoint_src_to_dst(m.get(), src, dst, 1.3f, 0, 0, 0), 0);
            EXPECT_NEAR(geomesh_getx(m.get(), 2, 2), 200.0f, 1e-3f);
            EXPECT_NEAR(geomesh_gety(m.get(), 2, 2), 200.0f, 1e-3f);
        }
    MeshPtr m = Identity(5, 5, 400, 400);
    float x = geomesh_getx(m.get(), 1, 3);
    EXPECT_EQ(geomesh_transform_repoint_src_to_dst(m.get(), 2, 2, 0.0f, 0, 0, 0), -1) << "zoom 0";
    // The comparison is exact: a refused zoom must leave the point untouched, not merely close to
    // its old place.
    EXPECT_EQ(geomesh_getx(m.get(), 1, 3), x);

    // An equirectangular destination closes at its seam: both edges of a
    // row point the same way.
    MeshPtr pano = Identity(9, 5, 800, 400);
    ASSERT_EQ(geomesh_transform_repoint_src_to_dst(pano.get(), 0, 32, 1, 0, 0, 0), 0);
    EXPECT_NEAR(geomesh_getx(pano.get(), 1, 0), geomesh_getx(pano.get(), 1, 8), 1e-2f);
    EXPECT_NEAR(geomesh_gety(pano.get(), 1, 0), geomesh_gety(pano.get(), 1, 8), 1e-2f);
}

TEST(GeomeshLens, CustomLensLengths) {
    MeshPtr m = Identity(3, 3, 10, 10);
    const float a[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, b[10] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (int32_t length : {40, -5}) {
        // The arrays are cleared in each round, because the numbers left by the first length would
        // otherwise hide what the second one copies.
        std::memset(m->custom_src, 0, sizeof m->custom_src);
        std::memset(m->custom_dst, 0, sizeof m->custom_dst);
        EXPECT_EQ(geomesh_set_custom_lens(m.get(), a, b, length), 0);
        EXPECT_EQ(m->custom_src[1], 2.0f);
        EXPECT_EQ(m->custom_src[2], 0.0f) << "only two floats for length " << length;
        EXPECT_EQ(m->custom_dst[1], 12.0f);
        EXPECT_EQ(m->custom_dst[2], 0.0f);
    }
    // Here 24 bytes cover six floats, so index 5 is the last one filled. The lengths 40 and -5
    // above both fall back to two floats.
    EXPECT_EQ(geomesh_set_custom_lens(m.get(), a, b, 24), 0);
    EXPECT_EQ(m->custom_src[5], 6.0f);
    EXPECT_EQ(m->custom_dst[5], 16.0f);
}

TEST(GeomeshLens, SingleModelsKeepTheCentreAndZeroDegrees) {
    using Transform = int (*)(geomesh*, float);
    const Transform transforms[] = {geomesh_transform_fisheye, geomesh_transform_orthographic,
                                    geomesh_transform_stereographic, geomesh_transform_defish};
    for (Transform t : transforms) {
        MeshPtr m = Identity(5, 5, 400, 300);
        // The clone keeps the untouched grid for the comparison. It is made byte by byte, so at 0
        // degrees even a rounding difference counts as a change.
        MeshPtr before(geomesh_clone(m.get()));
        ASSERT_EQ(t(m.get(), 0.0f), 0);
        EXPECT_EQ(0, std::memcmp(m->grid_x, before->grid_x, 25 * sizeof(float))) << "0 degrees changes nothing";
        EXPECT_EQ(0, std::memcmp(m->grid_y, before->grid_y, 25 * sizeof(float)));
        for (float degrees : {-60.0f, 45.0f}) {
            // Transforms work on the grid as it stands, so without this step the second angle
            // would be applied on top of the first.
            geomesh_reinit(m.get());
            ASSERT_EQ(t(m.get(), degrees), 0);
            EXPECT_NEAR(geomesh_getx(m.get(), 2, 2), 200.0f, 1e-3f);
            EXPECT_NEAR(geomesh_gety(m.get(), 2, 2), 150.0f, 1e-3f);
            // The 25 points include the centre, where the radius is 0 and a division by it would
            // give NaN, and the corners, where the radius is largest.
            for (int32_t k = 0; k < 25; ++k)
                EXPECT_TRUE(std::isfinite(m->grid_x[k]) && std::isfinite(m->grid_y[k])) << k;
        }
    }
    // Fisheye compression pulls a corner towards the centre.
    MeshPtr f = Identity(3, 3, 400, 300);
    geomesh_transform_fisheye(f.get(), -60.0f);
    // The corner starts at x = 0 and the centre is at 200. Landing strictly between them means
    // that the point moved inwards and did not cross the centre.
    EXPECT_GT(geomesh_getx(f.get(), 0, 0), 0.0f);
    EXPECT_LT(geomesh_getx(f.get(), 0, 0), 200.0f);
    MeshPtr k = Identity(5, 5, 400, 300);
    geomesh_transform_kavro_to_rectilinear(k.get(), 1.0f);
    EXPECT_NEAR(geomesh_getx(k.get(), 2, 2), 200.0f, 1e-3f);
}

}  // namespace
