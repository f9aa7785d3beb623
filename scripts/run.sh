#!/usr/bin/env bash
# Starts the application in demonstration mode: installs what is missing
# (scripts/deps.sh), builds the application bundle (build/KavroApp.app) and
# runs its host, which starts or finds the local broker and the stand-in
# services and seeds them with media made by ffmpeg.
#
#   scripts/run.sh [kavro-host options]
#   e.g. scripts/run.sh --screenshot /tmp/kavro.png --quit-after 20
#   scripts/run.sh --journey
#     runs the user's-day journey test (ctest -R host_app_journey_test) in the
#     desktop session, visibly, for a person to watch; its screenshots go to
#     build/test-output/journey. Without a desktop session it runs on its own
#     Xvfb, as in CI.
#
# Without a desktop session (neither DISPLAY nor WAYLAND_DISPLAY) it starts a
# private Xvfb and says so. Exits non-zero naming what is missing (mosquitto,
# ffmpeg, Xvfb), or when the broker or the window does not come up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/deps.sh"

# Builds a target of the plain build; its progress goes to a log, and only
# its failure is shown.
build_target() {
  mkdir -p "$root/build"
  local build_log=$root/build/run-build.log
  if ! KAVRO_BUILD_TARGET=$1 "$root/scripts/build.sh" plain >"$build_log" 2>&1; then
    tail -n 30 "$build_log" >&2
    echo "run.sh: the build failed (its whole output: $build_log)" >&2
    exit 4
  fi
}

if [ "${1:-}" = "--journey" ]; then
  build_target host_app_journey_test
  journey=$(find "$root/build" -name host_app_journey_test -type f -perm -u+x | head -n 1)
  [ -n "$journey" ] || { echo "run.sh: the build made no journey test" >&2; exit 4; }
  if [ -n "${DISPLAY:-}" ]; then
    export KAVRO_JOURNEY_VISIBLE=1
  else
    echo "run.sh: no X desktop session (DISPLAY), so the journey runs on its own Xvfb server."
  fi
  export KAVRO_TEST_BINARY_DIR=$root/build
  # The test's own output (the in-process host's and the engine's lines) goes
  # to a log; what a person reads here is the verdict and where to look.
  journey_log=$root/build/test-output/journey.log
  shots=${KAVRO_JOURNEY_OUTPUT:-$root/build/test-output/journey}
  mkdir -p "$(dirname "$journey_log")"
  cd "$(dirname "$journey")"
  if "$journey" >"$journey_log" 2>&1; then
    echo "run.sh: the journey passed; its screenshots are in $shots (output: $journey_log)."
  else
    status=$?
    grep -E 'Failure|^ *(Expected|Value of|Which is|  Actual)|step [0-9]' "$journey_log" | head -n 20 >&2 || true
    echo "run.sh: the journey failed; its screenshots are in $shots (output: $journey_log)." >&2
    exit $status
  fi
  exit 0
fi

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
fi
missing=()
command -v mosquitto >/dev/null 2>&1 || missing+=("mosquitto (Debian package mosquitto)")
command -v ffmpeg >/dev/null 2>&1 || missing+=("ffmpeg (Debian package ffmpeg)")
if [ $headless -eq 1 ]; then
  command -v Xvfb >/dev/null 2>&1 || missing+=("Xvfb (Debian package xvfb)")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "run.sh: not found on PATH: ${missing[*]}" >&2
  exit 3
fi

build_target kavro_app_bundle
host=$root/build/KavroApp.app/bin/kavro-host
[ -x "$host" ] || { echo "run.sh: the build made no $host" >&2; exit 4; }

xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
if [ $headless -eq 1 ]; then
  # Xvfb picks a free display and writes its number to the descriptor; in a
  # session of its own, Ctrl-C reaches the host, which ends first.
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/kavro-run-XXXXXX")
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  display=
  read -r -t 10 display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "run.sh: Xvfb did not come up, so there is no window to show" >&2
    exit 5
  fi
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
  echo "run.sh: no desktop session, so the window opens on a private Xvfb server (DISPLAY=$DISPLAY)."
  # How to see and stop it, unless the run takes its picture or ends by itself.
  case " $* " in
    *" --screenshot "* | *" --quit-after "*) ;;
    *)
      echo "run.sh: to see it, take a picture:  $0 --screenshot /tmp/kavro.png --quit-after 20"
      echo "run.sh: to stop, press Ctrl-C (or: kill $$)."
      ;;
  esac
fi

# The HLS player page runs in the web engine, whose browser sandbox Chromium
# refuses to start for root; headless, it draws without a GPU.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
  echo "run.sh: running as root, so the web engine's sandbox is off."
fi
if [ $headless -eq 1 ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}
fi

# Outside a desktop session (a console, a container) no per-user runtime
# folder is set; the host's sockets and records, and Qt, need one of the
# user's own.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=/tmp/runtime-$(id -u)
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR" 2>/dev/null || true
  # Someone else's folder of that name is never used.
  if [ ! -O "$XDG_RUNTIME_DIR" ] || [ "$(stat -c %a "$XDG_RUNTIME_DIR")" != 700 ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
  fi
  export XDG_RUNTIME_DIR
fi

status=0
"$host" --demo "$@" || status=$?
case $status in
  0) ;;
  3) echo "run.sh: the local broker did not come up" >&2 ;;
  *) echo "run.sh: the host ended with status $status (broker or window did not come up; see above)" >&2 ;;
esac
exit $status
