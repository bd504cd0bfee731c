"""Running code in a fresh interpreter of the same build."""

import os
import subprocess
import sys
import textwrap

TESTS = os.path.dirname(os.path.abspath(__file__))


def run_python(code, timeout=120, **env):
    """Runs `code` with the test helpers importable and returns its stdout.
    A failure shows the child's stderr; a hang fails after `timeout` seconds."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(filter(None, [TESTS, os.environ.get("PYTHONPATH")])), **env},
        timeout=timeout,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()
