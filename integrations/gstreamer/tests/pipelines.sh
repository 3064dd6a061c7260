#!/usr/bin/env bash
# pipelines.sh: orlosrc in gst-launch-1.0 pipelines and gst-inspect-1.0, with
# GStreamer's own elements reading what it delivers.
#   pipelines.sh CASE WORKDIR      CASE: fakesink, png, bayer, inspect
# GST_PLUGIN_PATH names the plugin's folder; VENDORCAM_SIM the cameras.
set -euo pipefail
case_name=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
log=$work/log.txt

fail() { echo "pipelines: $case_name: $*" >&2; cat "$log" >&2; exit 1; }

launch() { timeout 60 gst-launch-1.0 "$@" >"$log" 2>&1 || fail "gst-launch-1.0 $* failed"; }

# Nothing GStreamer warns about.
clean() { ! grep -E "WARNING|CRITICAL|ERROR" "$log" || fail "warnings in the output"; }

case $case_name in
  fakesink)
    launch orlosrc num-buffers=60 ! fakesink
    clean
    ;;
  png)
    launch orlosrc num-buffers=3 ! videoconvert ! pngenc ! multifilesink location="$work/frame-%02d.png"
    clean
    for i in 00 01 02; do [[ -s $work/frame-$i.png ]] || fail "no frame-$i.png"; done
    # GStreamer's PNG decoder reads the file back, at the camera's size.
    timeout 60 gst-launch-1.0 -v filesrc location="$work/frame-02.png" ! pngdec ! fakesink >"$log" 2>&1 ||
      fail "pngdec cannot read frame-02.png"
    grep -q "width=(int)2592, height=(int)1944" "$log" || fail "the PNG is not 2592x1944"
    ;;
  bayer)
    launch -v orlosrc num-buffers=10 ! bayer2rgb ! videoconvert ! fakesink
    grep -q "video/x-bayer, format=(string)rggb" "$log" || fail "the frames were not Bayer frames"
    clean
    ;;
  inspect)
    timeout 60 gst-inspect-1.0 orlosrc >"$log" 2>&1 || fail "gst-inspect-1.0 orlosrc failed"
    clean
    for word in trigger trigger-timeout exposure binning camera num-buffers do-timestamp video/x-bayer GRAY16_LE; do
      grep -q -- "$word" "$log" || fail "gst-inspect-1.0 does not show $word"
    done
    ;;
  *)
    echo "pipelines: unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "pipelines: $case_name passed"
