#!/usr/bin/env python3
"""indi_driver_test.py: indi_orlo_ccd under a real indiserver on 127.0.0.1,
driven by the framework's own command-line clients (indi_setprop,
indi_getprop); FITS files read back with astropy, SER recordings by their
header and length.

    indi_driver_test.py BUILD_DIR WORK_DIR [GROUP]

GROUP (one of GROUPS) runs that group's cases alone, in their numbered order,
so that the groups can run side by side, each with a server of its own;
without it every case runs. The server and the driver are started with the
simulated cameras and the driver's simulator controls on, and stopped by
their process ids whatever happens.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

import numpy as np
from astropy.io import fits

BUILD = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
COLOUR = "Orlo 485 48501"
MONO = "Orlo 139 13901"
SENSOR = (2592, 1944)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self):
        # The port is free when chosen, but another process may take it before
        # the server binds it: a server that ends at once is started again on
        # another port. Another server that answers there does not count: the
        # one started here must still be running once the devices answer.
        for _ in range(5):
            if self.start():
                return
        raise RuntimeError("indiserver did not stay up on five free ports (indiserver.log)")

    def start(self):
        self.port = free_port()
        env = dict(os.environ, ORLO_INDI_SIM_CONTROL="1", LD_LIBRARY_PATH=BUILD, HOME=WORK)
        env.pop("VENDORCAM_SIM", None)
        self.log = open(os.path.join(WORK, "indiserver.log"), "w")
        # The server runs the driver as its child; a process group of their own
        # lets the test stop both by id.
        self.proc = subprocess.Popen(
            # A local socket of its own, so that another server on the machine
            # does not take it.
            ["indiserver", "-p", str(self.port), "-u", os.path.join(WORK, "indiserver.socket"),
             os.path.join(BUILD, "indi_orlo_ccd")],
            stdout=self.log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        deadline = time.monotonic() + 60  # a sanitizer build on a loaded machine starts slowly
        while time.monotonic() < deadline:
            if self.get(f"{COLOUR}.CONNECTION.CONNECT", wait=1) is not None and self.proc.poll() is None:
                return True
            if self.proc.poll() is not None:
                self.stop()
                return False
        self.stop()
        raise RuntimeError("the driver's devices did not appear")

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(5)
        self.log.close()

    def get(self, name, wait=2):
        out = subprocess.run(["indi_getprop", "-p", str(self.port), "-t", str(wait), "-1", name],
                             capture_output=True, text=True, timeout=wait + 10)
        return out.stdout.strip() if out.returncode == 0 else None

    def getall(self, name, wait=2):
        out = subprocess.run(["indi_getprop", "-p", str(self.port), "-t", str(wait), name],
                             capture_output=True, text=True, timeout=wait + 10)
        values = {}
        for line in out.stdout.splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return values

    def set(self, name):
        subprocess.run(["indi_setprop", "-p", str(self.port), name], check=True, timeout=10)

    def number(self, name):
        value = self.get(name)
        return None if value is None else float(value)

    def wait_state(self, name, wanted, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.get(name + "._STATE", wait=1) in wanted:
                return True
            time.sleep(0.1)
        return False

    def calls(self, device):
        return int(self.number(f"{device}.SIM_CALLS.CALLS"))

    def settled_calls(self, device, timeout=20):
        """The call count once the driver's own work after a connect is done:
        the same in three reads half a second apart."""
        deadline = time.monotonic() + timeout
        seen = [self.calls(device)]
        while time.monotonic() < deadline:
            time.sleep(0.5)
            seen.append(self.calls(device))
            if len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]:
                return seen[-1]
        raise AssertionError(f"the vendor call count kept moving: {seen[-5:]}")


def wait_for_file(folder, suffix, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = [f for f in os.listdir(folder) if f.endswith(suffix)] if os.path.isdir(folder) else []
        if found:
            time.sleep(0.3)  # the writer closes the file
            return os.path.join(folder, sorted(found)[-1])
        time.sleep(0.1)
    return None


def orlocam_frame(args, out):
    """A frame of orlocam grab with the same settings, as raw bytes."""
    subprocess.run([os.path.join(BUILD, "orlocam"), "grab", *args, "-o", out], check=True, timeout=60,
                   capture_output=True, env=dict(os.environ, LD_LIBRARY_PATH=BUILD))
    with open(out, "rb") as f:
        return f.read()


class IndiDriverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def connect(self, device):
        self.server.set(f"{device}.CONNECTION.CONNECT=On")
        self.assertTrue(self.server.wait_state(f"{device}.CONNECTION", ("Ok",), 30), "connect")

    def upload_to(self, device, folder):
        # Empty, so that a file of an earlier run is never taken for this one's.
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.server.set(f"{device}.UPLOAD_MODE.UPLOAD_LOCAL=On")
        self.server.set(f"{device}.UPLOAD_SETTINGS.UPLOAD_DIR;UPLOAD_PREFIX={folder};frame_XXX")

    def test_1_a_device_per_camera_with_its_sensor(self):
        for device, (width, height) in ((COLOUR, SENSOR), (MONO, (2048, 1536))):
            self.assertIsNotNone(self.server.get(f"{device}.CONNECTION.CONNECT"), device)
            self.connect(device)
            self.assertEqual(self.server.number(f"{device}.CCD_INFO.CCD_MAX_X"), width)
            self.assertEqual(self.server.number(f"{device}.CCD_INFO.CCD_MAX_Y"), height)
        self.assertEqual(self.server.get(f"{COLOUR}.CCD_CFA.CFA_TYPE"), "RGGB")
        # The monochrome camera offers grey transfers only, the colour one its mosaic.
        formats = self.server.getall(f"{MONO}.CCD_CAPTURE_FORMAT.*")
        self.assertEqual(sorted(k.split(".")[-1] for k in formats), ["mono16", "mono8"])

    def test_2_region_and_binning_are_read_back_as_stored(self):
        self.connect(COLOUR)
        self.server.set(f"{COLOUR}.CCD_BINNING.HOR_BIN;VER_BIN=2;2")
        self.assertTrue(self.server.wait_state(f"{COLOUR}.CCD_BINNING", ("Ok",), 5))
        self.assertEqual(self.server.number(f"{COLOUR}.CCD_BINNING.HOR_BIN"), 2)
        # Offsets are aligned down to 8 sensor pixels by the camera's rules.
        self.server.set(f"{COLOUR}.CCD_FRAME.X;Y;WIDTH;HEIGHT=100;52;1000;800")
        time.sleep(0.5)
        x = self.server.number(f"{COLOUR}.CCD_FRAME.X")
        y = self.server.number(f"{COLOUR}.CCD_FRAME.Y")
        w = self.server.number(f"{COLOUR}.CCD_FRAME.WIDTH")
        h = self.server.number(f"{COLOUR}.CCD_FRAME.HEIGHT")
        self.assertEqual(x % 8, 0)
        self.assertLessEqual(x, 100)
        self.assertGreater(x, 100 - 16)
        self.assertLessEqual(w, 1000)
        self.assertGreater(w, 1000 - 32)
        self.assertEqual(h, 800)
        self.assertLessEqual(y, 52)
        # Back to the whole sensor for the exposures below.
        self.server.set(f"{COLOUR}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")
        self.server.set(f"{COLOUR}.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;{SENSOR[0]};{SENSOR[1]}")
        time.sleep(0.5)
        self.assertEqual(self.server.number(f"{COLOUR}.CCD_FRAME.WIDTH"), SENSOR[0])

    def test_3_bad_values_are_refused_and_nothing_reaches_the_camera(self):
        self.connect(COLOUR)
        self.connect(MONO)
        before = self.server.settled_calls(COLOUR)
        cases = [
            f"{COLOUR}.CCD_BINNING.HOR_BIN;VER_BIN=3;3",      # not a listed factor
            f"{COLOUR}.CCD_BINNING.HOR_BIN;VER_BIN=1;2",      # not the same both ways
            f"{COLOUR}.CCD_FRAME.X;Y;WIDTH;HEIGHT=2000;0;1000;100",  # beyond the sensor
            f"{COLOUR}.CCD_CONTROLS.GAIN=9",                  # beyond the gain's limit
            f"{COLOUR}.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=100000",  # beyond the exposure's
        ]
        for name in cases:
            with self.subTest(name=name):
                self.server.set(name)
                time.sleep(0.4)
        self.assertEqual(self.server.calls(COLOUR), before)
        self.assertEqual(self.server.number(f"{COLOUR}.CCD_BINNING.HOR_BIN"), 1)
        self.assertEqual(self.server.number(f"{COLOUR}.CCD_CONTROLS.GAIN"), 1)
        self.assertEqual(self.server.get(f"{COLOUR}.CCD_CONTROLS._STATE"), "Alert")
        self.assertEqual(self.server.number(f"{MONO}.CCD_CONTROLS.WB_RED"), 1)

    def test_4_an_exposure_gives_a_fits_file_with_the_camera_frame(self):
        self.connect(COLOUR)
        folder = os.path.join(WORK, "fits")
        self.upload_to(COLOUR, folder)
        self.server.set(f"{COLOUR}.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=0.1")
        path = wait_for_file(folder, ".fits", 20)
        self.assertIsNotNone(path, "no FITS file")
        with fits.open(path) as hdul:
            header, data = hdul[0].header, hdul[0].data
        self.assertAlmostEqual(header["EXPTIME"], 0.1, places=4)
        self.assertEqual(header["XBINNING"], 1)
        self.assertEqual(header["BAYERPAT"].strip(), "RGGB")
        self.assertEqual(data.shape, (SENSOR[1], SENSOR[0]))
        self.assertEqual(data.dtype.itemsize, 1)
        # orlocam's frame with the same settings: the scene's moving parts
        # differ from frame to frame, the rest is the same picture.
        raw = orlocam_frame(["1", "--set", "exposure=100ms", "--format", "bayer8", "--set", "convert=0"],
                            os.path.join(WORK, "orlocam.raw"))
        ours = np.frombuffer(raw, dtype=np.uint8).reshape(SENSOR[1], SENSOR[0])
        same = np.mean(np.abs(ours.astype(int) - data.astype(int)) <= 2)
        self.assertGreater(same, 0.9)

    def test_5_an_abort_mid_exposure_delivers_nothing(self):
        self.connect(COLOUR)
        folder = os.path.join(WORK, "aborted")
        self.upload_to(COLOUR, folder)
        # Long enough that the abort, sent at once, comes mid-exposure however
        # slow the machine.
        started = time.monotonic()
        self.server.set(f"{COLOUR}.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=6.5")
        # Each tool is a client of its own, whose messages the server may pass
        # on in any order: the abort goes once the exposure is seen running.
        self.assertTrue(self.server.wait_state(f"{COLOUR}.CCD_EXPOSURE", ("Busy",), 4))
        self.server.set(f"{COLOUR}.CCD_ABORT_EXPOSURE.ABORT=On")
        self.assertLess(time.monotonic() - started, 6.5, "the abort came too late to tell")
        self.assertTrue(self.server.wait_state(f"{COLOUR}.CCD_EXPOSURE", ("Idle", "Alert"), 5))
        # The server answers while the aborted capture winds down.
        self.assertIsNotNone(self.server.get(f"{COLOUR}.CCD_INFO.CCD_MAX_X"))
        # The capture under way ends when its exposure does; nothing of it is kept.
        self.assertIsNone(wait_for_file(folder, ".fits", max(0.5, started + 8 - time.monotonic())))

    def test_6_a_stream_records_fifty_frames_to_ser(self):
        self.connect(MONO)
        folder = os.path.join(WORK, "ser")
        os.makedirs(folder, exist_ok=True)
        self.server.set(f"{MONO}.CCD_BINNING.HOR_BIN;VER_BIN=2;2")
        time.sleep(0.5)
        self.server.set(f"{MONO}.RECORD_FILE.RECORD_FILE_DIR;RECORD_FILE_NAME={folder};run")
        self.server.set(f"{MONO}.RECORD_OPTIONS.RECORD_DURATION;RECORD_FRAME_TOTAL=60;50")
        self.server.set(f"{MONO}.STREAMING_EXPOSURE.STREAMING_EXPOSURE_VALUE=0.01")
        self.server.set(f"{MONO}.RECORD_STREAM.RECORD_FRAME_ON=On")
        deadline = time.monotonic() + 30
        path = None
        while time.monotonic() < deadline:
            path = wait_for_file(folder, ".ser", 1)
            if path and self.server.get(f"{MONO}.RECORD_STREAM.RECORD_OFF") == "On":
                break
        self.assertIsNotNone(path, "no SER file")
        time.sleep(0.5)
        with open(path, "rb") as f:
            head = f.read(178)
        # The file ID is the recorder's name ("LUCAM-RECORDER" by the format's
        # definition; readers accept any).
        self.assertTrue(head[:14].rstrip(b"\0").endswith(b"RECORDER"), head[:14])
        width, height, depth, count = struct.unpack_from("<iiii", head, 26)
        self.assertEqual((width, height, depth), (1024, 768, 8))
        self.assertEqual(count, 50)
        self.assertGreaterEqual(os.path.getsize(path), 178 + count * width * height)
        self.server.set(f"{MONO}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")

    def test_7_an_unplugged_camera_alerts_and_comes_back(self):
        self.connect(MONO)
        self.server.set(f"{MONO}.SIM_CAMERAS.CAMERAS=model=485,serial=48501,pattern=8")
        self.assertTrue(self.server.wait_state(f"{MONO}.CONNECTION", ("Alert",), 10), "no alert after the unplug")
        self.server.set(f"{MONO}.SIM_CAMERAS.CAMERAS=model=485,serial=48501,pattern=8|model=139,serial=13901")
        self.assertTrue(self.server.wait_state(f"{MONO}.CONNECTION", ("Ok",), 10), "no reconnect")
        folder = os.path.join(WORK, "back")
        self.upload_to(MONO, folder)
        self.server.set(f"{MONO}.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=0.05")
        self.assertIsNotNone(wait_for_file(folder, ".fits", 20), "no frame after the return")

    def test_7b_a_camera_unplugged_and_back_between_two_lists_is_reopened(self):
        self.connect(MONO)
        both = "model=485,serial=48501,pattern=8|model=139,serial=13901"
        # Out and back within one message: no camera list runs in between, so
        # only the next list can tell that the driver's handle died.
        self.server.set(f"{MONO}.SIM_CAMERAS.CAMERAS=model=485,serial=48501,pattern=8>{both}")
        time.sleep(3)  # three periods of the driver's camera list, which has no sign of its own to wait for
        self.assertTrue(self.server.wait_state(f"{MONO}.CONNECTION", ("Ok",), 10))
        folder = os.path.join(WORK, "replugged")
        self.upload_to(MONO, folder)
        self.server.set(f"{MONO}.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=0.05")
        self.assertIsNotNone(wait_for_file(folder, ".fits", 20), "no frame after the camera came back")

    def test_8_one_shots_report_what_the_camera_settled_on(self):
        self.connect(COLOUR)
        self.server.set(f"{COLOUR}.CCD_ONE_SHOT.WHITE_BALANCE=On")
        self.assertTrue(self.server.wait_state(f"{COLOUR}.CCD_ONE_SHOT", ("Ok",), 20))
        gains = [self.server.number(f"{COLOUR}.CCD_CONTROLS.{g}") for g in ("WB_RED", "WB_GREEN", "WB_BLUE")]
        self.assertNotEqual(gains, [1.0, 1.0, 1.0])
        self.connect(MONO)
        self.server.set(f"{MONO}.CCD_ONE_SHOT.WHITE_BALANCE=On")
        self.assertTrue(self.server.wait_state(f"{MONO}.CCD_ONE_SHOT", ("Alert",), 10))

    def test_9_a_camera_attached_later_gets_a_device(self):
        later = "Orlo 139 13902"
        both = "model=485,serial=48501,pattern=8|model=139,serial=13901"
        self.assertIsNone(self.server.get(f"{later}.CONNECTION.CONNECT", wait=1))
        self.server.set(f"{MONO}.SIM_CAMERAS.CAMERAS={both}|model=139,serial=13902,width=640,height=480")
        try:
            deadline = time.monotonic() + 15
            while self.server.get(f"{later}.CONNECTION.CONNECT", wait=1) is None and time.monotonic() < deadline:
                time.sleep(0.2)
            self.connect(later)
            self.assertEqual(self.server.number(f"{later}.CCD_INFO.CCD_MAX_X"), 640)
            self.assertEqual(self.server.number(f"{later}.CCD_INFO.CCD_MAX_Y"), 480)
            self.server.set(f"{later}.CONNECTION.DISCONNECT=On")
        finally:
            self.server.set(f"{MONO}.SIM_CAMERAS.CAMERAS={both}")


# The groups, by case number; every case is in exactly one.
GROUPS = {
    "devices": ("1", "2", "3", "4"),
    "exposures": ("5", "6"),
    "hotplug": ("7", "7b", "8", "9"),
}


def group_suite(group):
    names = unittest.TestLoader().getTestCaseNames(IndiDriverTest)  # sorted: the numbered order
    numbers = {name: name.split("_")[1] for name in names}
    grouped = [n for cases in GROUPS.values() for n in cases]
    stray = sorted(set(numbers.values()) ^ set(grouped)) + sorted({n for n in grouped if grouped.count(n) > 1})
    if stray:
        sys.exit(f"indi_driver_test.py: cases in no group, in two, or groups without a case: {stray}")
    if group not in GROUPS:
        sys.exit(f"indi_driver_test.py: no group {group!r} (groups: {', '.join(GROUPS)})")
    return unittest.TestSuite(IndiDriverTest(n) for n in names if numbers[n] in GROUPS[group])


if __name__ == "__main__":
    if len(sys.argv) > 3:
        result = unittest.TextTestRunner(verbosity=2).run(group_suite(sys.argv[3]))
        sys.exit(0 if result.wasSuccessful() else 1)
    unittest.main(argv=[sys.argv[0], "-v"])
