"""execute_many when the process is short of address space: far more workers
asked for than the process can hold, or the default count with little room
left. A call prices every demand or raises MemoryError, the process lives,
and once the room is back the next call prices everything.

Each case runs in a child process under `resource.setrlimit(RLIMIT_AS)`.
The address sanitizer reserves its own shadow memory and ends the process
when it cannot map more, so the cases are left to the plain build.
"""

import os

import pytest

from python_subprocess import run_python

CHILD = """
    import resource
    from program_helpers import demand, formula_chain

    def address_space():
        with open("/proc/self/status") as status:
            return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))

    program = formula_chain(300)
    demands = [demand()] * 20_000
    if {warm}:
        program.execute_many(demands[:10], None)
    unlimited = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, ({limit}, unlimited[1]))
    try:
        limited = "priced" if program.execute_many(demands, None) == [300.0] * len(demands) else "wrong"
    except MemoryError:
        limited = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, unlimited)
    print(limited, program.execute_many(demands, None) == [300.0] * len(demands))
"""

sanitized = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                               reason="the address sanitizer cannot run short of address space")


def priced_under_limit(workers, limit, warm):
    """What the child prints: `limit` is its address space, a Python expression
    that may use `address_space()`, the address space in use before the limit."""
    env = {"SOLVANE_WORKERS": workers} if workers is not None else {}
    return run_python(CHILD.format(limit=limit, warm=warm), PYTHONWARNINGS="ignore", **env)


@sanitized
@pytest.mark.parametrize("workers", ["300", "1000000"])
def test_oversized_worker_counts_in_two_gigabytes(workers):
    assert priced_under_limit(workers, 2_000_000_000, warm=False) in ("priced True", "MemoryError True")


@sanitized
@pytest.mark.parametrize("warm", [False, True], ids=["cold", "warm"])
@pytest.mark.parametrize("mebibytes_left", [0, 1, 4, 16])
@pytest.mark.parametrize("workers", [None, "1000000"], ids=["default", "oversized"])
def test_little_address_space_left(workers, mebibytes_left, warm):
    limit = f"address_space() + {mebibytes_left} * 2**20"
    assert priced_under_limit(workers, limit, warm) in ("priced True", "MemoryError True")
