#!/usr/bin/env python3
"""Times the folder-walking file commands on a generated tree, side by side with grep.

Builds (once, in a temporary folder) 50,000 text files seven folder levels deep holding about 200 MB,
then drives corvina-cli: each figure is the median wall time of one call, from sending the call line
to reading its reply line, so it includes the JSON answer the page would receive.
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILES = 50_000
TARGET_BYTES = 200 * 1024 * 1024
FANOUT = 4  # folders per folder; levels 1..6 hold folders, so files reach level 7
NEEDLE = "Quokkaphrase"  # occurs in a few dozen lines, so every search reads the whole tree
NEEDLE_LINES = 60


def make_tree(root):
    rng = random.Random(7)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(5000)]
    words += ["blåbærsyltetøy", "Ærlighet", "øyeblikk", "Åpning", "naïve", "ΣΟΦΙΑ"]  # some text is not ASCII
    pool = []
    for _ in range(4000):
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14)))
        pool.append(line.capitalize() + ("\r\n" if rng.random() < 0.1 else "\n"))
    folders = [root]
    level = [root]
    for _ in range(6):
        level = [os.path.join(parent, f"d{i}") for parent in level for i in range(FANOUT)]
        folders += level
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    per_file = TARGET_BYTES // FILES
    needle_files = set(rng.sample(range(FILES), NEEDLE_LINES))
    exts = ["txt", "md", "log", "py", "json", "csv"]
    for n in range(FILES):
        folder = folders[n % len(folders)]
        parts, size = [], 0
        while size < per_file:
            line = rng.choice(pool)
            parts.append(line)
            size += len(line.encode())
        if n in needle_files:
            parts.insert(rng.randrange(len(parts)), f"The {NEEDLE.upper()} is here\n")
        with open(os.path.join(folder, f"file{n}.{exts[n % len(exts)]}"), "w", encoding="utf-8") as out:
            out.write("".join(parts))


class Cli:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.next_id = 0

    def call(self, cmd, args):
        self.next_id += 1
        start = time.perf_counter()
        self.proc.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        reply = json.loads(self.proc.stdout.readline())
        elapsed = time.perf_counter() - start
        if "err" in reply:
            raise RuntimeError(f"{cmd}: {reply['err']}")
        return elapsed, reply["ok"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def median_time(fn, runs):
    fn()  # warm the page cache and the process
    return statistics.median(fn() for _ in range(runs))


def timed_process(argv, env):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, env=env, check=False)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--tree", help="reuse or create the tree here instead of a temporary folder")
    parser.add_argument("--runs", type=int, default=5)
    opts = parser.parse_args()

    root = opts.tree or tempfile.mkdtemp(prefix="corvina-files-bench-")
    if not os.path.exists(os.path.join(root, "d0")):
        started = time.perf_counter()
        make_tree(root)
        print(f"generated the tree in {time.perf_counter() - started:.1f} s: {root}")
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
    count = sum(len(fs) for _, _, fs in os.walk(root))
    print(f"tree: {count} files, {total / 1e6:.0f} MB, {opts.runs} runs each, median shown")

    cli = Cli(opts.cli)
    rows = []
    try:
        def measure(label, cmd, args):
            results = {}

            def once():
                elapsed, results["value"] = cli.call(cmd, args)
                return elapsed

            rows.append((label, median_time(once, opts.runs), len(results["value"])))

        measure("fs_list_directory recursive", "fs_list_directory", {"path": root, "recursive": True})
        measure("fs_search_files (rare name)", "fs_search_files", {"root": root, "pattern": "file4999"})
        measure("fs_search_files (no match)", "fs_search_files", {"root": root, "pattern": "zzz-none"})
        measure("fs_search_content (literal)", "fs_search_content", {"root": root, "query": NEEDLE})
        measure("fs_search_content (no match)", "fs_search_content", {"root": root, "query": "zzz-none"})
    finally:
        cli.close()

    c_env = dict(os.environ, LC_ALL="C")
    utf8_env = dict(os.environ, LC_ALL="C.UTF-8")
    grep_rows = [
        ("grep -rF (C locale)", ["grep", "-rF", "--", NEEDLE, root], c_env),
        ("grep -rFi (C locale)", ["grep", "-rFi", "--", NEEDLE, root], c_env),
        ("grep -rFi (C.UTF-8)", ["grep", "-rFi", "--", NEEDLE, root], utf8_env),
    ]
    for label, argv, env in grep_rows:
        rows.append((label, median_time(lambda: timed_process(argv, env), opts.runs), None))

    for label, seconds, n in rows:
        print(f"{label:34s} {seconds * 1000:9.1f} ms" + (f"   ({n} results)" if n is not None else ""))
    content = dict((label, s) for label, s, _ in rows)
    ratio = content["fs_search_content (literal)"] / content["grep -rF (C locale)"]
    print(f"fs_search_content / grep -rF: {ratio:.2f}x")
    if not opts.tree:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
