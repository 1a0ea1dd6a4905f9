"""The README's Python examples run as they stand and print what they say."""
import ast
import re
import subprocess
import sys
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"


def test_readme_python_examples_run_and_print_records(tmp_path):
    blocks = re.findall(r"^```python\n(.*?)^```", README.read_text(), re.S | re.M)
    assert blocks, "the README shows Python"
    records = []
    for block in blocks:
        done = subprocess.run([sys.executable, "-c", block], cwd=tmp_path, capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stderr
        records += [ast.literal_eval(line) for line in done.stdout.splitlines() if line.startswith("{")]
    # The search finds records for the specified map, best first.
    assert records and all("seed" in r and r["fairness"] > 0.25 for r in records)
    assert [r["fairness"] for r in records] == sorted((r["fairness"] for r in records), reverse=True)
