// Gauge and template folders written by the tests: "gauge.xml" files with
// shapes of the engine's own kinds, "template.cdp" files with placements,
// and pictures made by ffmpeg.
#pragma once

#include <sys/stat.h>

#include <string>

#include "kavro/testing/Support.h"

namespace overlay_test {

// A filled rectangle of an opaque colour.
inline std::string FilledRect(float x, float y, float w, float h, int r, int g, int b) {
    return "<FilledRectangle x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" transparency=\"1\" red=\"" + std::to_string(r) +
           "\" green=\"" + std::to_string(g) + "\" blue=\"" + std::to_string(b) + "\"/>";
}

// Writes <folder>/gauge.xml with the root's attributes and the inner XML
// (components, inputs); makes the folder. Returns: the folder.
inline std::string WriteGauge(const std::string& folder, const std::string& attributes, const std::string& inner) {
    mkdir(folder.c_str(), 0755);
    kavro::testing::writeFile(folder + "/gauge.xml",
                              "<?xml version=\"1.0\"?>\n<Gauge " + attributes + ">" + inner + "</Gauge>\n");
    return folder;
}

// One gauge of a template: its name, opaque, at (x, y).
inline std::string TemplatePlacement(const std::string& name, float x, float y) {
    return "<Gauge name=\"" + name + "\" transparency=\"1\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/>";
}

// Writes <root>/Templates/<name>/template.cdp with the root's attributes and
// the placements, and makes its Gauges folder.
inline void WriteTemplate(const std::string& root, const std::string& name, const std::string& attributes,
                          const std::string& placements) {
    const std::string folder = root + "/Templates/" + name;
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/Gauges").c_str(), 0755);
    kavro::testing::writeFile(folder + "/template.cdp", "<Template " + attributes + "><GaugeSettings>" + placements +
                                                            "</GaugeSettings></Template>");
}

// Fills an engine data folder: the shipped data, empty Templates, Fonts
// (with DejaVu Sans) and Settings folders.
inline void WriteDataFolder(const std::string& root, const std::string& shipped) {
    kavro::testing::run({"cp", "-r", shipped + "/.", root});
    for (const char* sub : {"Templates", "Fonts", "Settings"})
        mkdir((root + "/" + sub).c_str(), 0755);
    kavro::testing::run({"cp", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root + "/Fonts"});
}

// A plain gauge of 40 by 30 with one red rectangle.
inline std::string WriteSimpleGauge(const std::string& folder) {
    return WriteGauge(folder, "width=\"40\" height=\"30\"",
                      "<Components>" + FilledRect(2, 3, 20, 10, 255, 0, 0) + "</Components>");
}

// Writes a PNG of ffmpeg's testsrc2 pattern (opaque) of the size.
inline bool WriteTestPicture(const std::string& path, int width, int height) {
    return kavro::testing::ffmpeg({"-f", "lavfi", "-i",
                                   "testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v",
                                   "1", "-pix_fmt", "rgba", path});
}

}  // namespace overlay_test
