#!/usr/bin/env bash
# Seeds for the application settings fuzzer: settings files as Python's
# ElementTree writes them, and the same reformatted by xmllint.
set -euo pipefail
out=${1:?usage: app_settings_seeds.sh <folder>}
mkdir -p "$out"
python3 - "$out" <<'PY'
import sys
import xml.etree.ElementTree as ET
out = sys.argv[1]
cases = {
    "plain": ("1", "0.5", "/home/user/Kinetra Projects", "Videos", "False"),
    "odd": ("2147483647", "-1.7976931348623157e308", "Ünï & <code> \"q\"", "\t spaced \n", "True"),
    "tiny": ("-3", "5e-324", "", "a]]>b", "1"),
}
for name, (version, offset, projects, videos, debug) in cases.items():
    root = ET.Element("Settings", version=version, chaseCamGPSDataOffset=offset)
    ET.SubElement(root, "ProjectsDir").text = projects
    ET.SubElement(root, "VideoExportDir").text = videos
    ET.SubElement(root, "DebugSettings", DebugWriteGraphFiles=debug)
    ET.ElementTree(root).write(f"{out}/{name}.xml", encoding="utf-8", xml_declaration=True)
# Without the optional parts.
ET.ElementTree(ET.Element("Settings")).write(f"{out}/bare.xml", encoding="utf-8")
PY
for f in "$out"/*.xml; do
  xmllint --format "$f" >"${f%.xml}.formatted.xml"
done
