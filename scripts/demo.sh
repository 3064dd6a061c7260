#!/usr/bin/env bash
# demo.sh: a tour of orlocam on the simulated camera library.
#   demo.sh BUILD_DIR
# Each step is one line in STEPS below (a title and an orlocam command line);
# the tour stops at the first failing step. Output files go to build/demo/.
set -euo pipefail
dir=$(cd "${1:-build/release}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/demo"
mkdir -p "$out"

orlocam="$dir/orlocam"
[[ -x $orlocam ]] || { echo "demo: $orlocam is not built yet" >&2; exit 1; }
# The module and the simulator sit beside orlocam; the library search finds them there.
export LD_LIBRARY_PATH="$dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# The simulated cameras keep real time (the default): the streams below run
# at the cameras' frame rate.
# title | arguments to orlocam ($out is the output folder)
STEPS=(
  "The attached (simulated) cameras|list"
  "What the module knows about camera 1|info 1"
  "Every parameter of camera 1 by its readable name, with its unit|params 1"
  "Gain and colour gains by name, the exposure in any time unit|params 1 --set gain=2 --set red=1.2 --set exposure=0.02s"
  "One-shot auto-exposure|autoexpose 1"
  "One-shot white balance over the white bar|whitebalance 1 --region 0,0,320,1944"
  "A colour frame from camera 1, as the camera opens|grab 1 -o \"\$out/frame.png\""
  "The same after auto-exposure (no clipped highlights) and white balance|grab 1 --auto -o \"\$out/frame-auto.png\""
  "What the auto-exposed frame keeps about its capture|info \"\$out/frame-auto.png\""
  "A 16-bit frame from the monochrome camera, as a TIFF|grab 2 --format mono16 -o \"\$out/mono16.tif\""
  "Camera 2 chosen by its serial number, three numbered frames|grab serial:13901 --count 3 -o \"\$out/mono-%02d.pgm\""
  "Settings saved as a file: 20 ms exposure, binning 2|params 1 --set exposure=20ms --set binning=2 --save \"\$out/settings.txt\""
  "A colour frame grabbed with the saved settings|grab 1 --load \"\$out/settings.txt\" --format rgb24 -o \"\$out/frame-binned.png\""
  "A stream of 3 seconds at the camera's real rate, with its live rate line|stream 1 --duration 3"
  "A stream whose 100 ms exposure caps the rate at 10 frames/s|stream 1 --frames 20 --set exposure=100ms"
  "Ten frames, each released by a software trigger|stream 1 --frames 10 --trigger soft --interval 50"
  "Three seconds of raw Bayer frames recorded to SER, each with its UTC time|record 1 --format raw8 --duration 3 -o \"\$out/recording.ser\""
  "Three seconds of 16-bit frames, binned 2, as a FITS cube with a table of frame times|record 2 --format mono16 --set binning=2 --duration 3 -o \"\$out/recording.fits\""
)
# A recording never replaces a file: the last tour's go first.
rm -f "$out/recording.ser" "$out/recording.fits"


for step in "${STEPS[@]}"; do
  title=${step%%|*}
  args=${step#*|}
  echo
  echo "== $title: orlocam $args"
  status=0
  eval "\"\$orlocam\" $args" || status=$?
  if [[ $status != 0 ]]; then
    echo "demo: step failed with exit code $status" >&2
    exit "$status"
  fi
done
echo
echo "== The saved settings file ($out/settings.txt)"
cat "$out/settings.txt"
echo
echo "demo: done (files in $out)"
# The GStreamer element, where the build has it: ten frames as PNG files
# through GStreamer's own converter and encoder.
if [[ -f $dir/gstreamer-1.0/libgstorlo.so ]] && command -v gst-launch-1.0 >/dev/null; then
  echo
  echo "== Ten frames through GStreamer: orlosrc ! videoconvert ! pngenc ! multifilesink"
  GST_PLUGIN_PATH="$dir/gstreamer-1.0" gst-launch-1.0 -q orlosrc num-buffers=10 ! videoconvert ! pngenc ! \
    multifilesink location="$out/gst-frame-%02d.png"
  ls "$out"/gst-frame-*.png
fi
echo
echo "== The live view in a browser (Ctrl-C ends it):"
echo "  $orlocam view 1        # then open http://127.0.0.1:8080/"
