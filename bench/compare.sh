#!/usr/bin/env bash
# bench/compare.sh: the door's speed figures of two builds, measured interleaved.
#
# usage: bench/compare.sh BEFORE_BIN AFTER_BIN [ROUNDS=3] [SCREEN_RUNS=8]
#   BEFORE_BIN, AFTER_BIN: the bin/ directories of two Release builds made with the bench on
#     (cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF \
#        -DKORVEX_BENCH=ON && cmake --build build-rel -j6)
#   One door_bench (AFTER_BIN's, or $DOOR_BENCH) measures both, the other build's programs taken
#   with --bin, so the harness is the same. Each round runs, for before and then for after:
#     door_bench screen --runs SCREEN_RUNS   (exec to screen, processor and wake-ups per call)
#     door_bench wait --runs WAIT_RUNS --seconds WAIT_SECONDS   (idle processor, wake-ups, PSS)
#     door_bench memory                      (peak resident memory and where it is)
#     one scripted call under callgrind      (instructions per call and per screen byte;
#                                             counted, not sampled: the same to 0.01%)
#   Environment: WAIT_RUNS (1), WAIT_SECONDS (10), OUT (the raw output and summary.md; default
#   /tmp/discora-compare.DATE), DOOR_BENCH, CALLGRIND=0 to leave the instruction count out.
#   Defaults take about 6.5 minutes. Runs one thing at a time (one core busy at most).
#   The summary: per figure, the median of the round medians [lowest-highest round], the ratio
#   after/before, and whether it is within 5% (or lower) or within the rounds' own spread (the
#   noise: highest minus lowest round median over the median, the larger of the two builds).
set -euo pipefail

if [[ $# -lt 2 ]]; then
  sed -n 3,4p "$0" >&2
  exit 2
fi
BEFORE=$(realpath "$1")
AFTER=$(realpath "$2")
ROUNDS=${3:-3}
RUNS=${4:-8}
WAIT_RUNS=${WAIT_RUNS:-1}
WAIT_SECONDS=${WAIT_SECONDS:-10}
BENCH=${DOOR_BENCH:-$AFTER/door_bench}
OUT=${OUT:-/tmp/discora-compare.$(date -u +%Y%m%d-%H%M%S)}
CALLGRIND=${CALLGRIND:-1}
command -v valgrind >/dev/null || CALLGRIND=0
mkdir -p "$OUT"
OUT=$(realpath "$OUT")
for d in "$BEFORE" "$AFTER"; do
  for p in showdisc lean_reference lean_reference_static; do
    [[ -x $d/$p ]] || { echo "compare: no $d/$p" >&2; exit 1; }
  done
done

# One call of the door under callgrind, played as a RIP terminal with the quick probe: the
# caller answers the RIP query and the status request at once and presses a key on the screen.
cat >"$OUT/call.py" <<'EOF'
import os, select, shutil, socket, subprocess, sys, tempfile, time
bin_dir, out_file = sys.argv[1], sys.argv[2]
node = tempfile.mkdtemp(prefix="discora-bc.")
def put(name, text):
    with open(os.path.join(node, name), "w", newline="") as f: f.write(text)
put("tavo.cfg", "BBSTYPE DOORSYS\r\nBBSNAME The Copper Kettle BBS\r\n")
put("tavo.bbs", "Encarta 97\r\n")
lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH", "Springfield",
         "555-0100", "555-0101", "SECRET", "100", "12", "12/22/26", "3600", "60", "GR"] + ["0"] * 32
put("DOOR.SYS", "".join(l + "\r\n" for l in lines))
mine, theirs = socket.socketpair()
env = dict(os.environ, KORVEX_CONSOLE="none", KORVEX_COM1="fd:3", KORVEX_RIPPROBE="QUICK",
           KORVEX_WATCH_DIR=os.path.join(node, "watch"))
p = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file,
                      os.path.join(bin_dir, "showdisc")], cwd=node, env=env,
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, pass_fds=(3,),
                     preexec_fn=lambda: os.dup2(theirs.fileno(), 3))
theirs.close()
got, answered, asked, deadline = b"", False, False, time.time() + 60
try:
    while not got.endswith(b"\x1b[21;33f"):
        r, _, _ = select.select([mine], [], [], max(0, deadline - time.time()))
        if not r: sys.exit("call.py: no screen within 60 s")
        chunk = mine.recv(65536)
        if not chunk: sys.exit("call.py: the line closed before the screen")
        got += chunk
        q = got.find(b"\x1b[!")
        if q >= 0 and not answered: mine.send(b"RIPSCRIP015400"); answered = True
        if q >= 0 and not asked and got.find(b"\x1b[5n", q) >= 0: mine.send(b"\x1b[0n"); asked = True
    mine.send(b"x")
    p.wait(60)
finally:
    if p.poll() is None: p.kill(); p.wait()
    shutil.rmtree(node)
print("bytes to the caller", len(got))
EOF

# Median of the round medians, range, ratio and verdict per figure.
cat >"$OUT/summarise.py" <<'EOF'
import glob, os, re, statistics, subprocess, sys
out = sys.argv[1]
NUM = r"(-?[\d.]+)"
SCEN = ["RIP terminal, FULL", "RIP terminal, QUICK", "plain ANSI terminal, FULL",
        "plain ANSI terminal, QUICK", "silent terminal, FULL", "silent terminal, QUICK"]

def screen(text):
    f = {}
    lines = text.splitlines()
    for i, l in enumerate(lines):
        for s in SCEN:
            m = re.match(r"\s+" + re.escape(s) + r"\s+to screen " + NUM, l)
            if m:
                f[s + ": exec to screen, ms"] = float(m.group(1))
                m2 = re.search(r"processor " + NUM + r" ms .*wake-ups " + NUM, lines[i + 1])
                f[s + ": processor per call, ms"] = float(m2.group(1))
                f[s + ": wake-ups per call"] = float(m2.group(2))
        m = re.match(r"\s+lean reference, (\w+)\s+to screen " + NUM + r" ms .*processor " + NUM, l)
        if m:
            f["control: lean reference (%s): exec to screen, ms" % m.group(1)] = float(m.group(2))
            f["control: lean reference (%s): processor, ms" % m.group(1)] = float(m.group(3))
        m = re.search(r"own time to screen\s+door " + NUM, l)
        if m: f["RIP FULL: door's own time to screen, ms"] = float(m.group(1))
        m = re.search(r"exec to first byte " + NUM + r" ms .*probe end to screen " + NUM, l)
        if m:
            f["RIP FULL: exec to first byte, ms"] = float(m.group(1))
            f["RIP FULL: probe end to screen, ms"] = float(m.group(2))
        m = re.search(r"peak resident memory door " + NUM, l)
        if m: f["call: peak RSS, MB"] = float(m.group(1))
        m = re.search(r"key to exit\s+door " + NUM, l)
        if m: f["call: key to exit, ms"] = float(m.group(1))
    return f

def wait(text):
    f = {}
    m = re.search(r"door\s+processor " + NUM + r" ms .* per (\d+) s, wake-ups in \d+ s " + NUM, text)
    if m:
        f["wait: processor per %s s, ms" % m.group(2)] = float(m.group(1))
        f["wait: wake-ups per %s s" % m.group(2)] = float(m.group(3))
    m = re.search(r"door\s+processor.*\n\s+memory \(PSS\) " + NUM + r" kB.*key to exit: median " + NUM, text)
    if m:
        f["wait: PSS, kB"] = float(m.group(1))
        f["wait: key to exit, ms"] = float(m.group(2))
    return f

def memory(text):
    f = {}
    m = re.search(r"one waiting door: " + NUM + r" kB", text)
    if m: f["memory: peak RSS, kB"] = float(m.group(1))
    door = text.split("reference, resident")[0]
    for pat, name in [(r"(\d+) kB\s+showdisc \(code\)", "code"),
                      (r"(\d+) kB\s+showdisc \(data", "data"), (r"(\d+) kB\s+\[heap\]", "heap")]:
        m = re.search(pat, door)
        if m: f["memory: resident %s, kB" % name] = float(m.group(1))
    return f

def callgrind(path):
    f = {}
    flat = subprocess.run(["callgrind_annotate", "--inclusive=yes", path], capture_output=True,
                          text=True).stdout
    m = re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", flat)
    if m: f["instructions per call (RIP, QUICK)"] = float(m.group(1).replace(",", ""))
    tree = subprocess.run(["callgrind_annotate", "--tree=caller", "--inclusive=yes", path],
                          capture_output=True, text=True).stdout
    best = None
    for block in tree.split("\n\n"):
        star = [l for l in block.splitlines() if re.search(r"\*\s+\S*PortSendByte\(", l)]
        if not star: continue
        incl = float(star[0].split()[0].replace(",", ""))
        calls = sum(int(c.replace(",", "")) for c in re.findall(r"\(([\d,]+)x\)", block.split("*")[0]))
        if calls and (best is None or incl > best[0]): best = (incl, calls)
    if best:
        f["instructions per screen byte (PortSendByte incl.)"] = best[0] / best[1]
    return f

def rounds(side):
    data = {}
    for path in sorted(glob.glob(os.path.join(out, side + ".*.*"))):
        kind = path.rsplit(".", 1)[1]
        r = int(path.rsplit(".", 2)[1])
        if kind == "load": continue
        text = open(path, errors="replace").read() if kind != "cg" else None
        fig = {"screen": screen, "wait": wait, "memory": memory}.get(kind, lambda t: {})(text) \
            if kind != "cg" else callgrind(path)
        for k, v in fig.items(): data.setdefault(k, {})[r] = v
    return data

b, a = rounds("before"), rounds("after")
def fmt(v):
    return "%.0f" % v if abs(v) >= 1000 else "%.2f" % v
print("| Figure | Before median [range] | After median [range] | After/before | Noise (rounds' spread) | Within 5%? |")
print("|---|---|---|---|---|---|")
for k in list(b):
    if k not in a: continue
    bv, av = list(b[k].values()), list(a[k].values())
    bm, am = statistics.median(bv), statistics.median(av)
    spread = max((max(v) - min(v)) / statistics.median(v) if statistics.median(v) else 0
                 for v in (bv, av))
    if bm == 0 and am == 0:
        ratio, verdict = "0 = 0", "yes (both 0)"
    elif bm == 0:
        ratio, verdict = "n/a", "NO (before 0)"
    else:
        r = am / bm
        ratio = "%.3f" % r
        overlap = min(av) <= max(bv) and min(bv) <= max(av)
        # Every figure is a cost: lower after is no loss.
        if r < 0.95: verdict = "yes (lower after)"
        elif r <= 1.05: verdict = "yes"
        elif overlap: verdict = "no, but within noise (ranges overlap)"
        else: verdict = "NO"
    print("| %s | %s [%s-%s] | %s [%s-%s] | %s | %.1f%% | %s |" % (
        k, fmt(bm), fmt(min(bv)), fmt(max(bv)), fmt(am), fmt(min(av)), fmt(max(av)), ratio,
        100 * spread, verdict))
print()
print("Rounds: %d before, %d after. Load (1 5 15 min) at the start of each step:" %
      (len(next(iter(b.values()))), len(next(iter(a.values())))))
for path in sorted(glob.glob(os.path.join(out, "*.load")),
                   key=lambda p: (int(p.rsplit(".", 2)[1]), not os.path.basename(p).startswith("b"))):
    print("  %s: %s" % (os.path.basename(path)[:-5], open(path).read().strip()))
EOF

echo "compare: before $BEFORE, after $AFTER, bench $BENCH, $ROUNDS rounds, output $OUT" >&2
cd "$OUT"
for ((r = 1; r <= ROUNDS; ++r)); do
  for side in before after; do
    bin=$BEFORE
    [[ $side == after ]] && bin=$AFTER
    echo "round $r: $side" >&2
    cut -d' ' -f1-3 /proc/loadavg >"$side.$r.load"
    "$BENCH" screen --runs "$RUNS" --bin "$bin" >"$side.$r.screen"
    "$BENCH" wait --runs "$WAIT_RUNS" --seconds "$WAIT_SECONDS" --bin "$bin" >"$side.$r.wait"
    "$BENCH" memory --bin "$bin" >"$side.$r.memory"
    if [[ $CALLGRIND == 1 ]]; then
      python3 "$OUT/call.py" "$bin" "$OUT/$side.$r.cg" >/dev/null
    fi
  done
done
python3 "$OUT/summarise.py" "$OUT" | tee "$OUT/summary.md"
