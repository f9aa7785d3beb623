// Arbitrary text as an overlay's XML form, read by a fresh entry of an engine
// started on a data folder of its own (the shipped data, one template with a
// bar, and a small GPX track at a fixed path the seeds name). The entry is
// then drawn, written as XML and JSON and copied. Never a crash, a hang, an
// out-of-bounds access or a leak; every status is 0, 1 or 2.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kavro/overlay/KinetraApi.h"
#include "kavro/telemetry_data/ShippedData.h"

using namespace Kinetra;

namespace {

const char* const kFolder = "/tmp/kavro-entry-fuzz";

void Write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
        abort();
    }
}

void Check(int status) {
    if (status < 0 || status > 2) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Trace lines would flood the fuzzer's output.
    if (!freopen("/dev/null", "w", stdout)) {
        abort();
    }
    const std::string root = kFolder;
    if (system(("rm -rf " + root + " && mkdir -p " + root + "/Templates/T/Gauges/Bar && cp -r '" +
                ShippedDataDirectory() + "/.' " + root)
                   .c_str()) != 0) {
        abort();
    }
    Write(root + "/Templates/T/template.cdp",
          R"(<Template width="1920" height="1080"><GaugeSettings><Gauge name="Bar" transparency="1" x="1900" )"
          R"(y="10"/></GaugeSettings></Template>)");
    Write(root + "/Templates/T/Gauges/Bar/gauge.xml",
          R"(<Gauge width="40" height="10"><Components><Bar x="0" y="0" width="40" height="10" minValue="0" )"
          R"(maxValue="10" direction="LeftToRight" startTransparency="1" startRed="255" startGreen="0" )"
          R"(startBlue="0" endTransparency="1" endRed="0" endGreen="0" endBlue="255"><Inputs><Input )"
          R"x(name="Value">A</Input></Inputs></Bar></Components><Inputs><Input category="GPS" name="Altitude (m)">)x"
          R"(A</Input></Inputs></Gauge>)");
    std::string gpx = R"(<?xml version="1.0"?><gpx version="1.1" creator="t"><trk><trkseg>)";
    for (int i = 0; i < 5; ++i) {
        gpx += "<trkpt lat=\"47.1" + std::to_string(i) + "\" lon=\"8.5\"><ele>" + std::to_string(i) +
               "</ele><time>2015-03-01T10:00:0" + std::to_string(i) + "Z</time></trkpt>";
    }
    Write(root + "/track.gpx", gpx + "</trkseg></trk></gpx>");
    if (KinetraApi::Initialize(root.c_str(), false) != 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TelemetryEntry* entry = KinetraApi::CreateTelemetryEntry();
    Check(entry->SetResolution(64, 48));
    Check(entry->DeSerialize(text.c_str()));
    std::vector<unsigned char> pixels(64 * 48 * 4);
    Check(entry->DrawGauges(pixels.data(), 64, 48, 64 * 4, 1.5, 0, 0, true));
    Check(entry->DrawGauge(0, pixels.data(), 64 * 4, 64, 48, 100, false));
    std::vector<char> out(1 << 16);
    Check(entry->Serialize(out.data(), static_cast<unsigned>(out.size())));
    Check(entry->SerializeJSON(out.data(), static_cast<unsigned>(out.size())));
    TelemetryEntry* copy = KinetraApi::CloneTelemetryEntry(entry, true);
    Check(copy->ScaleGauges(1920, 1080, 32, 24));
    KinetraApi::DestroyTelemetryEntry(copy);
    KinetraApi::DestroyTelemetryEntry(entry);
    return 0;
}
