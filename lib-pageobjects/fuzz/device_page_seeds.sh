#!/usr/bin/env bash
# Writes the device service's texts of the page tests into the folder given,
# one file each, and the device messages' own seeds beside them.
set -euo pipefail
out=${1:?usage: device_page_seeds.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
python3 - "$here/../tests/device_service_texts.py" "$out" <<'PY'
import json, os, subprocess, sys
texts = json.loads(subprocess.check_output([sys.executable, sys.argv[1]]))
for name, text in texts.items():
    with open(os.path.join(sys.argv[2], "page-" + name), "w") as f:
        f.write(text)
PY
"$here/../../lib-msgbus/messages/device/fuzz/seeds.sh" "$out"
