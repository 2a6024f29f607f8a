"""Whether this process can advise Python sinks: a sanitizer build that checks the dynamic
type of every member call (UBSan vptr) stops at the first call into an object that is not
a C++ object, so there the tests that need sinks are skipped, saying why."""

import os
import subprocess
import sys

import pytest

# What the check leaves on standard error: its report, or the frames of its type lookup
# when it faults reading a vtable that has no C++ type information before it.
VPTR_CHECK = ("does not point to an object of type", "checkDynamicType",
              "dynamic_type_cache_miss")

PROBE = """
import scrivora
class Handler:
    pass
scrivora.DispatchWithEvents("kelvane.Scrivora", Handler)
"""


@pytest.fixture(scope="session")
def sinks():
    if not os.environ.get("SCRIVORA_SANITIZED"):
        return
    probe = subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True)
    if probe.returncode != 0 and any(sign in probe.stderr for sign in VPTR_CHECK):
        pytest.skip("this sanitizer build checks the dynamic type of calls into objects that "
                    "are not C++ objects (UBSan vptr), so it cannot call a Python event sink")
    assert probe.returncode == 0, probe.stderr
