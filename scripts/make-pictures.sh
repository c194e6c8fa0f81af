#!/bin/sh
# Makes the pictures of the caller's screen in docs/ from a real run of the door: showdisc is
# started as a BBS starts it, on a scratch copy of examples/ with a DOOR.SYS, with the caller on
# a socketpair; what the caller receives up to the door's wait for a key is the picture, drawn
# by Debian's ansilove the way a BBS terminal program (SyncTERM, NetRunner) shows it.
#
# ansilove is needed for the pictures only, so it is installed here and not by deps.sh.
set -e
cd "$(dirname "$0")/.."

need=""
command -v ansilove >/dev/null 2>&1 || need="$need ansilove"
command -v python3 >/dev/null 2>&1 || need="$need python3"
if [ -n "$need" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
  else
    echo "The pictures need:$need. Install with:"
    echo "  sudo apt-get install -y$need"
    exit 1
  fi
fi

./scripts/deps.sh
cmake -S . -B build -G Ninja -DKORVEX_TESTS=OFF >/dev/null
cmake --build build

scratch=$(mktemp -d "${TMPDIR:-/tmp}/discora-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r examples/. "$scratch/"
# The example board, called from a DOOR.SYS on COM1 by an ANSI caller.
sed 's/^BBSTYPE .*/BBSTYPE DOORSYS/' examples/tavo.cfg >"$scratch/tavo.cfg"
python3 - "$scratch/DOOR.SYS" <<'PY'
import sys
lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith", "Springfield",
         "555-0100", "555-0101", "SECRET", "100", "12", "12/22/26", "3600", "60", "GR"]
lines += ["0"] * (52 - len(lines))
open(sys.argv[1], "w", newline="").write("".join(l + "\r\n" for l in lines))
PY

# The caller: a socketpair on the door's fd 3. It keeps every byte the door sends until the door
# has been quiet for a second after the last positioning of its screen (the door then waits for
# a key), and then presses Enter.
python3 - "$PWD/build/bin/showdisc" "$scratch" "$scratch/caller-cp437.ans" <<'PY'
import os, socket, subprocess, sys, time
door, node, out = sys.argv[1:4]
caller, line = socket.socketpair()
env = dict(os.environ, KORVEX_CONSOLE="none", KORVEX_COM1="fd:3", KORVEX_COM2="none",
           KORVEX_COM3="none", KORVEX_COM4="none")
keys_r, keys_w = os.pipe()
child = subprocess.Popen([door], cwd=node, env=env, stdin=keys_r, pass_fds=(3,),
                         preexec_fn=lambda: os.dup2(line.fileno(), 3))
os.close(keys_r)
line.close()
caller.settimeout(0.2)
got = b""
deadline = time.time() + 30
quiet_since = time.time()
while time.time() < deadline:
    try:
        data = caller.recv(65536)
        if not data:
            break
        got += data
        quiet_since = time.time()
    except socket.timeout:
        # The screen is whole once a second has passed without a byte after it started.
        if b"\x1b[2J" in got and time.time() - quiet_since > 1.0:
            break
caller.sendall(b"\r")
child.wait(timeout=30)
os.close(keys_w)
if b"\x1b[2J" not in got:
    sys.exit("the door sent no screen; got %r" % got[:200])
open(out, "wb").write(got)
print("caller received %d bytes" % len(got))
PY

ansilove -q -c 80 -o docs/caller-cp437.png "$scratch/caller-cp437.ans"
echo "docs/caller-cp437.png"
