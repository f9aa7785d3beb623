#!/usr/bin/env bash
# Installs what is missing and builds everything. The host program that loads
# the plug-ins does not exist yet, so this stops after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" plain
echo "Built everything in $root/build. There is no main program to start yet:"
echo "the host application that loads the plug-ins is still to come."
