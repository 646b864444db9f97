#!/usr/bin/env python3
"""Start-up time and memory of Corvina against a bare WebKitGTK reference, in the same run, alternating.

usage: scripts/test-session python3 bench/framework/run.py [runs]
Needs the test build (build/test, with the test seams that report the shell's first frame).
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP = os.path.join(ROOT, "build/test/host/corvina")
REF = os.path.join(ROOT, "build/bench/reference")


def build_reference():
    os.makedirs(os.path.dirname(REF), exist_ok=True)
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"], text=True).split()
    subprocess.check_call(["g++", "-O2", "-std=c++20", os.path.join(ROOT, "bench/framework/reference.cpp"), "-o", REF, *flags])


def tree(pid):
    """pid and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def start(binary, marker, hold_seconds=0.0):
    home = tempfile.mkdtemp(prefix="corvina-bench-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/c", XDG_DATA_HOME=f"{home}/d",
               XDG_CACHE_HOME=f"{home}/k", CORVINA_TEST_REPORT_READY="1")
    t0 = time.monotonic_ns()
    proc = subprocess.Popen([binary], env=env, stderr=subprocess.PIPE, text=True, start_new_session=True)
    ready_ns = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        line = proc.stderr.readline()
        if not line:
            break
        if line.startswith(marker):
            ready_ns = int(line.split()[1])
            break
    memory = None
    if hold_seconds:
        time.sleep(max(0.0, t0 / 1e9 + hold_seconds - time.monotonic()))
        memory = pss_kib(tree(proc.pid))
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    shutil.rmtree(home, ignore_errors=True)
    if ready_ns is None:
        raise RuntimeError(f"{binary} never reported its first frame")
    return (ready_ns - t0) / 1e6, memory


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    build_reference()
    app_ms, ref_ms = [], []
    for _ in range(runs):
        ref_ms.append(start(REF, "reference-ready")[0])
        app_ms.append(start(APP, "corvina-ready")[0])
    app_mem, ref_mem = [], []
    for _ in range(3):
        ref_mem.append(start(REF, "reference-ready", hold_seconds=10)[1])
        app_mem.append(start(APP, "corvina-ready", hold_seconds=10)[1])
    load = " ".join(f"{x:.2f}" for x in os.getloadavg())
    a, r = statistics.median(app_ms), statistics.median(ref_ms)
    print(f"start-up to first frame, median of {runs}: corvina {a:.0f} ms ({min(app_ms):.0f}-{max(app_ms):.0f}), "
          f"reference {r:.0f} ms ({min(ref_ms):.0f}-{max(ref_ms):.0f}), ratio {a / r:.2f} (target <= 1.15); load average {load}")
    am, rm = statistics.median(app_mem), statistics.median(ref_mem)
    print(f"process tree PSS 10 s after start, median of 3: corvina {am / 1024:.1f} MiB, reference {rm / 1024:.1f} MiB, "
          f"ratio {am / rm:.2f} (target <= 1.3); load average {load}")


if __name__ == "__main__":
    main()
