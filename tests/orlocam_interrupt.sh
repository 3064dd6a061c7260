#!/usr/bin/env bash
# orlocam_interrupt.sh: a person presses Ctrl-C while orlocam runs: SIGINT
# (which Wine turns into the console's Ctrl-C for a win32 orlocam) once the
# verb is under way; orlocam must exit with 130 and report what it did.
#   orlocam_interrupt.sh stream|watch|record WORK PROGRAM [EMULATOR...]
# stream: a stream until stopped on a real-time camera (a small sensor, so
#   that the sanitizer builds deliver frames at its rate too); its summary
#   must be printed and no callback may come after Orlo_Abort.
# watch: list --watch; it must say how it stopped.
# record: a recording to SER until stopped; the file must be whole.
set -uo pipefail
mode=$1 work=$2 program=$3
shift 3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export VENDORCAM_SIM="model=485,serial=48501,pattern=8,width=640,height=480;model=139,serial=13901"

case $mode in
  stream) args=(stream 1 --frames 0 -v) ready='orlocam: streaming:' ;;
  watch) args=(list --watch) ready='watching for cameras' ;;
  record) args=(record 1 -o run.ser --format raw8 -v) ready='orlocam: recording' ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

# The emulator (wine-run.sh) execs Wine, so the process started here is the
# one that receives the signal.
"$@" "$program" "${args[@]}" >out.txt 2>err.txt &
pid=$!

show() { echo "--- stdout ---"; cat out.txt; echo "--- stderr ---"; cat err.txt; }
fail() { show; echo "FAILED: $*"; kill -KILL "$pid" 2>/dev/null; exit 1; }

# Until the verb is under way (a first Wine start can take a while).
for ((i = 0; i < 600; ++i)); do
  grep -q "$ready" out.txt err.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "orlocam ended before it was interrupted"
  sleep 0.1
done
grep -q "$ready" out.txt err.txt || fail "orlocam did not get under way within 60 s"
sleep 1  # some frames at 30 frames/s, or a poll of the cameras
kill -INT "$pid"
for ((i = 0; i < 300; ++i)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "orlocam did not end within 30 s of SIGINT"
wait "$pid"
rc=$?
show
[[ $rc == 130 ]] || fail "exit code $rc, expected 130"
case $mode in
  stream)
    grep -Eq '^[1-9][0-9]* frames in [0-9.]+ s: [0-9.]+ frames/s \(4 buffers\), 0 failed' out.txt ||
      fail "no summary of the frames so far"
    grep -q 'latency queued to callback: median' out.txt || fail "no latency figures"
    grep -q "interrupted by SIGINT: the camera's queue was aborted; 0 callbacks after Orlo_Abort" out.txt ||
      fail "the abort is not reported, or callbacks came after it"
    ;;
  record)
    # The file is whole: the header's count of 640x480 8-bit frames, each
    # with its 8-byte time after them.
    frames=$(sed -En 's/^recorded ([0-9]+) frames to run.ser.*/\1/p' out.txt)
    [[ -n $frames && $frames -gt 0 ]] || fail "no summary of the frames recorded"
    grep -q 'interrupted by SIGINT: the file was completed' out.txt || fail "no word of the interrupt"
    size=$(stat -c %s run.ser)
    [[ $size == $((178 + frames * (640 * 480 + 8))) ]] || fail "run.ser has $size bytes for $frames frames"
    ;;
  watch)
    grep -q '2 cameras' out.txt || fail "no camera list"
    grep -q 'stopped by SIGINT' out.txt || fail "no word of the interrupt"
    ;;
esac
echo "passed: $mode interrupted with exit code 130"
