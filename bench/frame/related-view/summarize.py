# Summarize related.cpp logs: per second-window step gaps (ms), each run + median.
import re, sys, statistics
steps = ["create view", "decide-policy navigation-action", "load-changed STARTED", "served",
         "load-changed COMMITTED", "load-changed FINISHED", "title='second-dcl'"]
short = ["create>policy", "policy>STARTED", "STARTED>served", "served>COMMIT", "COMMIT>FINISH", "FINISH>DCL", "TOTAL"]
rows = {}
for f in sys.argv[1:]:
    ev = {}
    for line in open(f):
        m = re.match(r"\s*([\d.]+) ms  \[(\w+)\] (.*)", line)
        if not m: continue
        t, who, what = float(m[1]), m[2], m[3]
        if who == "scheme" and what.startswith("served /second"):
            # attribute served to the most recently created second window
            who = max((k for k in ev if k.startswith("second")), default=None); what = "served"
        if who and who.startswith("second"):
            for s in steps:
                if what.startswith(s) and s not in ev.setdefault(who, {}):
                    ev[who][s] = t
    for w, e in ev.items():
        ts = [e.get(s) for s in steps]
        if None in ts: rows.setdefault(w, []).append(None); continue
        gaps = [ts[i+1]-ts[i] for i in range(len(ts)-1)] + [ts[-1]-ts[0]]
        rows.setdefault(w, []).append(gaps)
for w in sorted(rows):
    print(f"  {w}: " + " ".join(f"{s:>15}" for s in short))
    for r in rows[w]:
        print("    run     " + (" ".join(f"{g:15.1f}" for g in r) if r else "   INCOMPLETE"))
    good = [r for r in rows[w] if r]
    if good:
        print("    median  " + " ".join(f"{statistics.median(c):15.1f}" for c in zip(*good)))
