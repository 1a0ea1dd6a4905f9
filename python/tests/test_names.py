"""A map's name: what Map.name writes, parse_name reads back as the same
options and generate makes into the same bytes; values that make no map are
refused, never named."""
import math
import os
import random

import pytest

import vormap


@pytest.mark.parametrize("kwargs,name", [
    (dict(water=-0.0), "1:water=0"),
    (dict(water=0.001), "1:water=0.001"),
    (dict(trees=0.0012345678901234567), "1:trees=0.0012345678901234567"),
    (dict(hills=1.75, water=2), "1:water=2,hills=1.75"),
])
def test_names_are_plain_decimals_that_read_back(kwargs, name):
    m = vormap.generate(1, **kwargs)
    assert m.name == name
    assert vormap.parse_name(m.name) == m.options


@pytest.mark.parametrize("call,words", [
    (lambda: vormap.generate(1, water=0.0001), "water 0.0001 is too small: a factor above 0 is at least 0.001"),
    (lambda: vormap.generate(1, water=5e-324), "water 5e-324 is too small"),
    (lambda: vormap.generate(1, trees=-5e-324), "trees -5e-324 is outside 0 to 2"),
    (lambda: vormap.parse_name("1:water=1e-04"), "water '1e-04' is not a decimal number"),
    (lambda: vormap.parse_name("1:water=0.0001"), "water '0.0001' is too small"),
    (lambda: vormap.parse_name("99999999999999999999"), "the seed is outside -2147483648 to 2147483647"),
])
def test_values_that_make_no_map_are_refused(call, words):
    with pytest.raises(ValueError) as raised:
        call()
    assert words in str(raised.value)


def test_a_long_factor_reads_as_its_number():
    assert vormap.parse_name("1:water=1.5" + "0" * 100)["water"] == 1.5


def _factor(rng, low, high):
    least = max(low, 0.001)
    return rng.choice([low, high, least, math.nextafter(least, high), math.nextafter(high, low), 1.0,
                       -0.0 if low == 0 else low, rng.uniform(least, min(high, least * 10)), rng.uniform(least, high)])


def test_random_options_read_back_as_the_same_options_and_bytes():
    seed = int(os.environ.get("VORMAP_TEST_SEED", random.SystemRandom().randrange(2**32)))
    print(f"random seed of the options: {seed} (VORMAP_TEST_SEED)")
    rng = random.Random(seed)
    for _ in range(4):
        options = dict(lake=rng.choice(["east", "north", "west", "south"]),
                       symmetry=rng.choice(["none", "mirror", "turn"]), keep=rng.choice(["blue", "green"]),
                       water=_factor(rng, 0, 2), trees=_factor(rng, 0, 2), hills=_factor(rng, 0.25, 1.75))
        m = vormap.generate(rng.randrange(-2**31, 2**31), threads=2, **options)
        back = vormap.parse_name(m.name)
        for key in ("water", "trees", "hills"):
            assert back[key] == options[key], m.name
        assert (back["lake"], back["symmetry"]) == (options["lake"], options["symmetry"]), m.name
        if options["symmetry"] != "none":
            assert back["keep"] == options["keep"], m.name
        assert vormap.generate(name=m.name, threads=2).vxl(2) == m.vxl(2), m.name
