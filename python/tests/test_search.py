"""vormap.search is vxltool search: the same records, and it stops when asked."""
import itertools
import json
import os
import pty
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import vormap


def tool_records(vxltool, *args):
    return [json.loads(line) for line in vxltool("search", *args).splitlines()]


def threads_running():
    return len(os.listdir("/proc/self/task"))


@pytest.mark.parametrize("seeds,where,top,by,variants", [
    ("-3-4", "water_percent < 12 or not fairness <= 0.3", None, None, None),
    ("-3-4", "land_percent > 80", 3, "fairness", None),
    ("-3-4", None, 4, "-mean_slope", None),
    ("1-3", "fairness < 0.5", None, None, ["default", "lake=north,water=0.5"]),
    ("1-3", None, 3, "fairness", ["symmetry=turn", "lake=west"]),
])
def test_search_equals_vxltool_search(vxltool, seeds, where, top, by, variants):
    args = [seeds]
    if where is not None:
        args += ["--where", where]
    if top is not None:
        args += ["--top", str(top), "--by", by]
    for v in variants or []:
        args += ["--variant", v]
    expected = tool_records(vxltool, *args, "--jobs", "2")
    assert expected
    got = list(vormap.search(seeds, where=where, top=top, by=by, jobs=2, variants=variants))
    if variants is None:
        # vxltool names the map only when it is a variant.
        assert [r.pop("map") for r in got] == [str(r["seed"]) for r in got]
    assert got == expected


def test_a_variant_search_equals_vxltool_and_names_each_map(vxltool):
    expected = tool_records(vxltool, "1-200", "--symmetry", "mirror", "--where", "fairness > 0.99", "--format", "jsonl")
    got = list(vormap.search("1-200", symmetry="mirror", where="fairness > 0.99"))
    assert len(got) == 200 and got == expected
    assert all(r["map"].endswith("symmetry=mirror") for r in got)
    assert vormap.generate(name=got[7]["map"]).figures()["fairness"] == got[7]["fairness"]


def test_seeds_as_lists_ranges_iterables_and_arrays():
    def seeds(s, **kwargs):
        return [r["seed"] for r in vormap.search(s, jobs=2, **kwargs)]

    assert seeds("8-10,13") == [8, 9, 10, 13]
    # An iterable is made in its own order, each seed as often as it comes.
    assert seeds([13, 10, 9, 10]) == [13, 10, 9, 10]
    assert seeds(range(8, 11)) == [8, 9, 10]
    assert seeds(range(10, 4, -3)) == [10, 7]
    assert seeds(7) == [7] and seeds(np.int64(7)) == [7]
    assert seeds(np.arange(1, 50)) == list(range(1, 50))
    assert seeds(x for x in (4, 2)) == [4, 2]
    assert seeds([]) == []
    assert [r["map"] for r in vormap.search([2, 1], variants=["default", {"lake": "north"}])] == \
        ["2", "2:lake=north", "1", "1:lake=north"]


def test_len_is_the_number_of_records_where_it_is_known():
    assert len(vormap.search("1-1000")) == 1000
    assert len(vormap.search(np.arange(5), variants=["default", "lake=north"])) == 10
    assert len(vormap.search(range(0, 10, 2))) == 5
    assert len(vormap.search("all", top=7, by="fairness")) == 7
    for unknown in (vormap.search(x for x in range(3)), vormap.search("1-9", where="fairness > 0.5")):
        with pytest.raises(TypeError):
            len(unknown)
    assert len(list(vormap.search(range(3), top=5, by="fairness"))) == 3


def test_an_endless_iterable_is_read_only_a_little_ahead():
    given = 0

    def fives():
        nonlocal given
        while True:
            given += 1
            yield 5

    with vormap.search(fives(), jobs=2) as records:
        for _ in itertools.islice(records, 30):
            pass
        assert given <= 30 + 2 * 8 + 2
    assert next(records, None) is None


def test_close_from_another_thread_ends_the_loop():
    before = threads_running()
    records = vormap.search("all", top=3, by="fairness", jobs=2)
    closer = threading.Timer(0.5, records.close)
    closer.start()
    start = time.monotonic()
    assert list(records) == []
    assert time.monotonic() - start < 1.5
    closer.join()
    assert threads_running() == before


CTRL_C = """
import itertools, os, sys, time, vormap
threads = len(os.listdir("/proc/self/task"))
print("go", flush=True)
try:
    list(vormap.search({seeds}, **{kwargs}))
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), len(os.listdir("/proc/self/task")) - threads, flush=True)
"""


@pytest.mark.parametrize("seeds,kwargs", [
    ('"1-100000"', dict(top=5, by="fairness")),
    ('itertools.repeat(5)', dict(variants=[f"water={w / 100}" for w in range(1, 200)])),
])
def test_ctrl_c_stops_any_search_at_once_and_leaves_no_thread(seeds, kwargs):
    child = subprocess.Popen([sys.executable, "-c", CTRL_C.format(seeds=seeds, kwargs=kwargs)],
                             stdout=subprocess.PIPE, text=True, env=os.environ)
    assert child.stdout.readline() == "go\n"
    time.sleep(1)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=30)
    word, at, threads_left = out.split()
    assert word == "interrupted"
    assert float(at) - sent < 0.5
    assert threads_left == "0"


@pytest.mark.parametrize("call", [
    lambda s: s.close(), repr, next, len, iter, lambda s: s.__enter__(),
])
def test_a_search_never_started_raises_type_error(call):
    with pytest.raises(TypeError, match="holds no search"):
        call(vormap.Search.__new__(vormap.Search))


@pytest.mark.parametrize("hide_tqdm", [True, False])
def test_progress_shows_a_bar_on_a_terminal(hide_tqdm):
    if not hide_tqdm:
        pytest.importorskip("tqdm")
    code = ("import sys\n" + ("sys.modules['tqdm'] = None\n" if hide_tqdm else "") +
            "import vormap\nprint(len(list(vormap.search('1-12', progress=True))))\n")
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(sys.executable, [sys.executable, "-c", code], os.environ)
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.waitpid(pid, 0)
    assert b"12/12" in shown and b"search" in shown
    # Not on a pipe.
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ)
    assert done.stdout == "12\n" and done.stderr == ""


@pytest.mark.parametrize("kwargs,error,message", [
    (dict(seeds="5-1"), ValueError, None),
    (dict(seeds="1-3", where="fairness >"), ValueError, "--where"),
    (dict(seeds="1-3", where="no_such_figure > 1"), ValueError, "--where"),
    (dict(seeds="1-3", top=2, by="nothing"), ValueError, None),
    (dict(seeds="1-3", top=2), TypeError, None),
    (dict(seeds="1-3", top=0, by="fairness"), ValueError, None),
    (dict(seeds="1-3", jobs=257), ValueError, None),
    (dict(seeds=1.5), TypeError, None),
    (dict(seeds=b"1-3"), TypeError, None),
    (dict(seeds="1-3", where=3), TypeError, None),
    (dict(seeds="1-3", lake="up"), ValueError, None),
    (dict(seeds="1-3", water="much"), TypeError, None),
    (dict(seeds="1-3", variants="lake=north"), TypeError, None),
    (dict(seeds="1-3", variants=["lake=north", "lake=north"]), ValueError, None),
    (dict(seeds="1-3", variants=["lake=up"]), ValueError, None),
    (dict(seeds="1-3", variants=[]), ValueError, None),
    (dict(seeds="1-3", progress=1), TypeError, None),
])
def test_bad_searches_raise(vxltool_exe, kwargs, error, message):
    with pytest.raises(error) as raised:
        vormap.search(**kwargs)
    if message:
        # The same reason as vxltool gives for the same option.
        done = subprocess.run([vxltool_exe, "search", kwargs["seeds"], "--where", kwargs["where"]],
                              capture_output=True, text=True)
        assert done.returncode == 2
        reason = str(raised.value).removeprefix("where: ")
        assert f"{message}: {reason}" in done.stderr


@pytest.mark.parametrize("seeds", [[1, 2**31], [1, "2"]])
def test_a_bad_seed_of_an_iterable_raises_when_read(seeds):
    before = threads_running()
    with pytest.raises((ValueError, TypeError)):
        list(vormap.search(seeds))
    assert threads_running() == before
