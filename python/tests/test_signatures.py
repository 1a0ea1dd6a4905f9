"""Every function and method shows its real signature, and the stubs say the same."""
import ast
import inspect
from pathlib import Path

import vormap

STUBS = Path(__file__).resolve().parents[1] / "vormap.pyi"
KINDS = {"posonlyargs": inspect.Parameter.POSITIONAL_ONLY, "args": inspect.Parameter.POSITIONAL_OR_KEYWORD,
         "kwonlyargs": inspect.Parameter.KEYWORD_ONLY}


def stub_parameters(function):
    """[(name, kind, default)] of a stub's def, inspect.Parameter.empty where it has no default."""
    a = function.args
    positional = a.posonlyargs + a.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(a.defaults)) + [ast.literal_eval(d) for d in a.defaults]
    params = [(p.arg, KINDS["posonlyargs" if p in a.posonlyargs else "args"], d) for p, d in zip(positional, defaults)]
    if a.vararg:
        params.append((a.vararg.arg, inspect.Parameter.VAR_POSITIONAL, inspect.Parameter.empty))
    for p, d in zip(a.kwonlyargs, a.kw_defaults):
        params.append((p.arg, inspect.Parameter.KEYWORD_ONLY, inspect.Parameter.empty if d is None else ast.literal_eval(d)))
    if a.kwarg:
        params.append((a.kwarg.arg, inspect.Parameter.VAR_KEYWORD, inspect.Parameter.empty))
    return params


def stubbed_callables():
    """(qualified name, stub def) of every function and method in the stubs: properties left out, and
    the dunders of classes other than Map (the iterator protocol's, which pybind11 gives no text)."""
    tree = ast.parse(STUBS.read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if (isinstance(item, ast.FunctionDef) and (node.name == "Map" or not item.name.startswith("__"))
                        and not any(getattr(d, "id", None) == "property" for d in item.decorator_list)):
                    yield f"{node.name}.{item.name}", item


def resolve(qualified):
    obj = vormap
    for part in qualified.split("."):
        obj = getattr(obj, part)
    return obj


def test_every_callable_has_the_signature_of_its_stub():
    stubbed = dict(stubbed_callables())
    assert {"generate", "search", "Map.save", "read_vxl", "Map.__setstate__"} <= set(stubbed)
    for qualified, function in stubbed.items():
        signature = inspect.signature(resolve(qualified))
        actual = [(p.name, p.kind, p.default) for p in signature.parameters.values()]
        assert actual == stub_parameters(function), qualified
    # Nothing public is left out of the stubs.
    public = {name for name, value in vars(vormap).items() if callable(value) and not name.startswith("_")
              and not isinstance(value, type)}
    public |= {f"Map.{name}" for name, value in vars(vormap.Map).items()
               if callable(value) and not isinstance(value, (property, type)) and name not in ("__init__", "__new__")}
    assert public <= set(stubbed)

