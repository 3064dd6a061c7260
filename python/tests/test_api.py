"""The generated lists agree with the header, and the check notices drift."""
import os
import subprocess
import sys

import pytest

import orlo
from orlo import _api, _formats

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_DIR = os.path.dirname(HERE)
HEADER = os.path.join(PACKAGE_DIR, "..", "include", "orlo.h")
GEN = os.path.join(PACKAGE_DIR, "gen_api.py")

sys.path.insert(0, PACKAGE_DIR)
import gen_api  # noqa: E402


def test_generated_lists_match_the_header():
    with open(os.path.join(PACKAGE_DIR, "orlo", "_api.py"), encoding="utf-8") as f:
        committed = f.read()
    assert committed == gen_api.generate(HEADER), "orlo/_api.py is stale: run python3 python/gen_api.py"
    assert subprocess.run([sys.executable, GEN, "--check", HEADER]).returncode == 0


@pytest.mark.parametrize("edit", [
    ("X(Orlo_ErrBusy, 21)", "X(Orlo_ErrBusy, 23)"),                     # a number changes
    ('X(ParamBinning, 3, "binning")', 'X(ParamBinning, 3, "bin")'),        # a short name changes
    ("X(InfoImageBytes, 32)", "X(InfoImageBytes, 32) X(InfoExtra, 33)"),  # a key is added
    ('X(Orlo_FormatRgb48, 10, "rgb48")', ""),                             # a format goes
])
def test_check_fails_when_the_header_drifts(tmp_path, edit):
    with open(HEADER, encoding="utf-8") as f:
        text = f.read()
    old, new = edit
    assert old in text
    drifted = tmp_path / "orlo.h"
    drifted.write_text(text.replace(old, new, 1), encoding="utf-8")
    run = subprocess.run([sys.executable, GEN, "--check", str(drifted)], capture_output=True, text=True)
    assert run.returncode == 1
    assert "differs" in run.stdout


def test_lists_hold_what_the_module_answers():
    names = {ident for ident, _, _ in _api.RESULTS}
    assert {"Orlo_Success", "Orlo_ErrBusy", "Orlo_ErrTimeout", "Orlo_ErrInvalidState"} <= names
    assert dict((s, n) for _, n, s, _ in _api.PARAMS)["exposure"] == 2
    assert _api.SETTINGS_RECORD_SIZE == 252
    assert orlo.version() == (1, 90, 4)


def test_every_format_has_a_layout():
    for ident, code, short, _ in _api.FORMATS:
        assert code in _formats.LAYOUT, "no NumPy layout for %s" % ident
        assert _formats.code_of(short) == code
