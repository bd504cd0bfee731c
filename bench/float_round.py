"""Per-call cost of float_round(x, 2, "HALF-UP") next to the builtin round(x, 2).

Both run in the same process over the same prices, best of several repeats,
so the ratio is what a caller pays for decimal rounding over Python's own.
"""

import random
import timeit

from solvane._lowlevel import float_round

PRICE_COUNT = 10_000
REPEATS = 7
LOOPS = 20


def typical_prices() -> list[float]:
    # Amounts in cents after a tax rate or discount, as a price table makes them.
    rng = random.Random(20261214)
    factors = [1.0, 1.19, 0.85, 1.07, 0.9, 1 / 3]
    return [rng.randint(1, 1_000_000) / 100 * factors[i % len(factors)] for i in range(PRICE_COUNT)]


def nanoseconds_per_call(statement: str, prices: list[float]) -> float:
    namespace = {"prices": prices, "float_round": float_round}
    timer = timeit.Timer(f"for x in prices: {statement}", globals=namespace)
    best = min(timer.repeat(repeat=REPEATS, number=LOOPS))
    return best / (LOOPS * len(prices)) * 1e9


def main() -> None:
    prices = typical_prices()
    ours = nanoseconds_per_call('float_round(x, 2, "HALF-UP")', prices)
    builtin = nanoseconds_per_call("round(x, 2)", prices)
    loop = nanoseconds_per_call("pass", prices)
    print(f"float_round(x, 2, 'HALF-UP'): {ours:7.1f} ns per call")
    print(f"round(x, 2):                  {builtin:7.1f} ns per call")
    print(f"ratio:                        {ours / builtin:7.2f}x")
    print(f"(the bare loop over the prices costs {loop:.1f} ns per element, included above)")


if __name__ == "__main__":
    main()
