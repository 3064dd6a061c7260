"""The examples of examples/python run as a user runs them."""
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples", "python")
CAMERA = "model=485,serial=48501,width=64,height=48,pattern=8,timing=fast"


def run_example(name, *args, cwd):
    env = dict(os.environ, VENDORCAM_SIM=CAMERA, PYTHONPATH=os.path.dirname(HERE))
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *args], env=env, cwd=str(cwd),
                          capture_output=True, text=True, timeout=120)


def test_capture_to_npy(tmp_path):
    run = run_example("capture_npy.py", "frames.npy", cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    frames = np.load(tmp_path / "frames.npy")
    meta = np.load(tmp_path / "frames-meta.npy")
    assert frames.shape == (100, 48, 64, 3) and frames.dtype == np.uint8
    assert list(meta["sequence"]) == list(range(100))
    assert frames.any()


def test_live_histogram(tmp_path):
    run = run_example("live_histogram.py", "--frames", "3", "--bins", "4", cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.count("frame ") == 3
    assert "delivered=3" in run.stdout
