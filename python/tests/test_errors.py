"""Bad input raises the exception that fits, with a clear message."""
import os

import numpy as np
import pytest

import vormap


@pytest.mark.parametrize("args,kwargs,error,words", [
    ((), {}, TypeError, "seed"),
    (("12",), {}, TypeError, "seed must be an int"),
    ((1.0,), {}, TypeError, "seed must be an int"),
    ((True,), {}, TypeError, "seed must be an int"),
    ((2**31,), {}, ValueError, "-2147483648 to 2147483647"),
    ((-2**31 - 1,), {}, ValueError, "-2147483648 to 2147483647"),
    ((2**80,), {}, ValueError, "-2147483648 to 2147483647"),
    ((1,), dict(debug=1), TypeError, "debug must be a bool"),
    ((1,), dict(threads=-1), ValueError, "threads"),
    ((1,), dict(threads=257), ValueError, "threads"),
    ((1,), dict(colour="red"), TypeError, "unknown map option 'colour'"),
    ((1,), dict(lake="up"), ValueError, "lake 'up' is not east, north, west or south"),
    ((1,), dict(lake=1), TypeError, "lake must be a str"),
    ((1,), dict(symmetry="spin"), ValueError, "symmetry"),
    ((1,), dict(keep="red"), ValueError, "keep"),
    ((1,), dict(water=2.5), ValueError, "water 2.5 is outside 0 to 2"),
    ((1,), dict(hills=0.1), ValueError, "hills 0.1 is outside 0.25 to 1.75"),
    ((1,), dict(trees=float("nan")), ValueError, "trees not a number is outside 0 to 2"),
    ((1,), dict(water="1.5"), TypeError, "water must be a number"),
    ((1,), dict(trees=True), TypeError, "trees must be a number"),
    ((1,), dict(trees=np.bool_(True)), TypeError, "trees must be a number"),
    ((1,), dict(water=1j), TypeError, "water must be a number"),
    ((1,), dict(water=10**400), ValueError, "water"),
    ((1,), dict(hills=float("inf")), ValueError, "hills inf"),
    ((1,), dict(water=np.float32("-inf")), ValueError, "water -inf"),
    ((1,), dict(name="1"), TypeError, "not both"),
    # A name holds its variant: options beside it are refused like a seed.
    ((), dict(name="5:lake=west", water=0.5), TypeError, "not both"),
    ((), dict(name="5", lake="east"), TypeError, "not both"),
    ((), dict(name="1\udc80"), ValueError, "name is not valid text"),
    ((), dict(name="1:lake=up"), ValueError, "map name '1:lake=up': lake 'up' is not"),
    ((), dict(name="x"), ValueError, "not a decimal number"),
    ((), dict(name=5), TypeError, "name must be a str"),
])
def test_bad_generate_arguments_raise(args, kwargs, error, words):
    with pytest.raises(error, match=None) as raised:
        vormap.generate(*args, **kwargs)
    assert words in str(raised.value)


def test_bad_map_arguments_raise(tmp_path):
    m = vormap.generate(1, threads=2)
    for call, error, words in [
            (lambda: m.preview(0), ValueError, "scale"), (lambda: m.preview(9), ValueError, "scale"),
            (lambda: m.preview(heightmap="yes"), TypeError, "heightmap"),
            (lambda: m.vxl(threads=-1), ValueError, "threads"), (lambda: m.save(3), TypeError, "path must be"),
            (lambda: vormap.decode_vxl(42), TypeError, "data must be"),
            (lambda: vormap.decode_vxl("text"), TypeError, "data must be"),
            (lambda: vormap.parse_name("1:water=3"), ValueError, "water")]:
        with pytest.raises(error, match=words):
            call()
    with pytest.raises(TypeError):
        vormap.Map()


def test_numbers_of_any_kind_are_amounts():
    for water in (np.float32(0.5), np.float64(0.5), np.int64(1), 0.5, 1):
        assert vormap.parse_name(vormap.generate(1, threads=2, water=water, trees=0).name)["water"] == float(water)
    m = vormap.generate(np.int32(1), debug=np.bool_(True), threads=np.uint8(2))
    assert (m.seed, m.debug) == (1, True)


def test_files_that_cannot_be_written_raise_the_oserror_that_fits(tmp_path):
    m = vormap.generate(1, threads=2)
    for write, name in [(m.save, "m.vxl"), (m.save_preview, "m.png")]:
        missing = tmp_path / "no-such-folder" / name
        with pytest.raises(FileNotFoundError) as raised:
            write(missing)
        assert raised.value.filename == str(missing) and str(missing) in str(raised.value)
        if os.getuid() != 0:
            locked = tmp_path / "locked"
            locked.mkdir(exist_ok=True)
            locked.chmod(0o500)
            with pytest.raises(PermissionError) as raised:
                write(locked / name)
            assert raised.value.filename == str(locked / name)


def test_paths_with_a_nul_byte_are_refused_as_open_refuses_them(tmp_path, monkeypatch):
    m = vormap.generate(1, threads=2)
    monkeypatch.chdir(tmp_path)
    m.save("m1.vxl")
    for call in (lambda: m.save("keep.vxl\0.bak"), lambda: m.save_preview("x\0y.vxl"),
                 lambda: vormap.read_vxl("m1.vxl\0junk"), lambda: m.save(b"keep.vxl\0.bak")):
        with pytest.raises(ValueError, match="null byte"):
            call()
    # Nothing was written under the name before the NUL.
    assert sorted(os.listdir(tmp_path)) == ["m1.vxl"]


def test_an_object_that_was_never_made_raises_instead_of_crashing():
    empty = vormap.Map.__new__(vormap.Map)
    for read in (lambda: empty.seed, lambda: repr(empty), lambda: empty.heights, lambda: empty.vxl(),
                 lambda: empty.figures(), lambda: empty.save("never.vxl")):
        with pytest.raises(TypeError, match="holds no map"):
            read()


def test_read_vxl_of_a_damaged_file_raises(tmp_path):
    data = bytearray(vormap.generate(2, threads=2).vxl())
    cases = {
        "empty": b"",
        "cut": data[: len(data) // 2],
        "trailing": data + b"\0\0\0\0",
        # The first column's span header says its colours end before they start.
        "bad span": bytes([0xFF, 0xFF, 0xFF, 0xFF]) + data[4:],
    }
    for name, content in cases.items():
        path = tmp_path / f"{name}.vxl"
        path.write_bytes(content)
        with pytest.raises(vormap.VxlError) as raised:
            vormap.read_vxl(path)
        assert isinstance(raised.value, ValueError)
        message = str(raised.value)
        assert message.startswith(f"'{path}' is damaged: byte offset {raised.value.offset}"), message
        with pytest.raises(vormap.VxlError):
            vormap.decode_vxl(content)
    with pytest.raises(FileNotFoundError):
        vormap.read_vxl(tmp_path / "missing.vxl")
    with pytest.raises(OSError, match="not a regular file"):
        vormap.read_vxl(tmp_path)
    with pytest.raises(TypeError):
        vormap.read_vxl(42)
    if os.getuid() != 0:
        locked = tmp_path / "locked.vxl"
        locked.write_bytes(bytes(data))
        locked.chmod(0)
        with pytest.raises(PermissionError):
            vormap.read_vxl(locked)
