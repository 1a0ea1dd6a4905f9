"""Maps behave as Python objects: pickled, copied, and held cheaply."""
import copy
import gc
import os
import pickle

import numpy as np
import pytest

import vormap

MiB = 1 << 20


@pytest.fixture(scope="module")
def maps(tmp_path_factory):
    """A generated map, a variant, a debug map, one read from a file and one decoded from bytes."""
    path = tmp_path_factory.mktemp("maps") / "m.vxl"
    vormap.generate(21, threads=2, symmetry="turn", water=0.5).save(path)
    return {
        "generated": vormap.generate(20, threads=2),
        "variant": vormap.generate(name="-20:lake=south,keep=green,symmetry=mirror,trees=1.5"),
        "debug": vormap.generate(20, debug=True, threads=1),
        "read": vormap.read_vxl(path),
        "decoded": vormap.decode_vxl(path.read_bytes()),
    }


@pytest.mark.parametrize("kind", ["generated", "variant", "debug", "read", "decoded"])
def test_pickles_and_copies_are_the_same_map(maps, kind):
    m = maps[kind]
    data = pickle.dumps(m)
    # A generated map travels as its name, a map from a file as its bytes.
    assert (len(data) < 1000) == (m.name is not None)
    for twin in (pickle.loads(data), copy.copy(m), copy.deepcopy(m)):
        assert twin is not m
        assert twin.vxl() == m.vxl()
        assert (twin.name, twin.seed, twin.debug, twin.options, twin.source) == (
            m.name, m.seed, m.debug, m.options, m.source)
        assert np.array_equal(twin.heights, m.heights)
        assert twin.figures() == m.figures()


def test_unpickling_a_foreign_state_raises():
    empty = vormap.Map.__new__(vormap.Map)
    for state in [(), (1, "name"), (2, "name", "1", False, 0), (1, "name", "1:lake=up", False, 0),
                  (1, "vxl", b"junk", None)]:
        with pytest.raises(ValueError):
            empty.__setstate__(state)


def test_made_again_grids_equal_the_first_ones(maps):
    m = maps["variant"]
    solid, colors = m.solid, m.colors
    kept = solid.copy(), colors.copy()
    del solid, colors
    gc.collect()
    # Made again (a generated map is generated again): the same voxels,
    # hidden voxels' colours included.
    assert np.array_equal(m.solid, kept[0]) and np.array_equal(m.colors, kept[1])
    back = maps["read"]
    assert np.array_equal(back.solid, vormap.decode_vxl(back.vxl()).solid)


def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads the resident size from /proc")
def test_a_hundred_kept_maps_cost_at_most_16_mib_each():
    gc.collect()
    start = resident()
    kept = []
    for seed in range(100):
        m = vormap.generate(seed, threads=2)
        # The voxel grids are made for the arrays and freed with the last one.
        assert m.solid[:, :, 0].all()
        assert m.figures()["max_height"] > 0 and m.preview().shape == (512, 512, 3)
        kept.append(m)
        gc.collect()
        grown = resident() - start
        # Checked as the list grows, so that a leak fails early, not by
        # running out of memory.
        assert grown <= len(kept) * 16 * MiB + 128 * MiB, (seed, grown / MiB)
    grown = resident() - start
    print(f"100 maps held: resident size grew by {grown / MiB:.0f} MiB")
    assert grown <= 1.6e9
