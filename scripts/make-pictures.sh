#!/bin/sh
# Makes the pictures of the caller's screen in docs/ from real runs of the door, started as a
# BBS starts it on a scratch copy of examples/ with a DOOR.SYS:
#
# - docs/caller-cp437.png, a caller with a BBS terminal program: the caller is on a socketpair,
#   and what it receives up to the door's wait for a key is drawn by Debian's ansilove the way
#   SyncTERM or NetRunner show it (ansilove reads CP437, the door's own bytes);
# - docs/caller-utf8.png, a caller with a plain telnet in a UTF-8 terminal: the door runs with
#   CHARSET UTF8 on its telnet listener and Debian's telnet dials it in an 80 x 25 tmux pane; that
#   pane, as it is once the screen is drawn, is shown by a real xterm (under Xvfb, with the
#   DejaVu Sans Mono font, attached to the pane read-only) and photographed with ImageMagick's
#   import. ansilove cannot draw UTF-8, so this picture is what a terminal of today draws;
# - docs/caller-putty-cp437.png, a caller with PuTTY (Debian's putty, under the same Xvfb) whose
#   remote character set is CP437, as many BBS callers set it: the door runs with CHARSET AUTO
#   on its telnet listener, PuTTY calls itself xterm and its cursor report says it does not
#   decode UTF-8, so the door speaks CP437 to it; PuTTY's window is photographed the same way.
#
# The tools are needed for the pictures only, so they are installed here and not by deps.sh.
set -e
cd "$(dirname "$0")/.."

need=""
command -v ansilove >/dev/null 2>&1 || need="$need ansilove"
command -v python3 >/dev/null 2>&1 || need="$need python3"
command -v tmux >/dev/null 2>&1 || need="$need tmux"
[ -x /usr/bin/telnet ] || need="$need telnet"
command -v Xvfb >/dev/null 2>&1 || need="$need xvfb"
command -v xterm >/dev/null 2>&1 || need="$need xterm"
command -v xwininfo >/dev/null 2>&1 || need="$need x11-utils"
[ -x /usr/bin/import ] || need="$need imagemagick"
command -v putty >/dev/null 2>&1 || need="$need putty"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need="$need fonts-dejavu-core"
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
tmux_socket="discora-pictures-$$"
xvfb_pid=""
xterm_pid=""
putty_pid=""
door_pid=""
# Each step on its own: one that finds its process gone already must not skip the others.
cleanup() {
  if [ -n "$putty_pid" ]; then kill "$putty_pid" 2>/dev/null || true; fi
  if [ -n "$door_pid" ]; then kill "$door_pid" 2>/dev/null || true; fi
  if [ -n "$xterm_pid" ]; then kill "$xterm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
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

# The UTF-8 caller. The door waits for its caller on a loopback port of its own choosing.
sed 's/^BBSTYPE .*/BBSTYPE DOORSYS/' examples/tavo.cfg >"$scratch/tavo.cfg"
printf 'CHARSET UTF8\n' >>"$scratch/tavo.cfg"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
tmux="tmux -L $tmux_socket -f /dev/null"
$tmux new-session -d -x 80 -y 25 -s door \
  "cd '$scratch' && KORVEX_CONSOLE=none KORVEX_COM1=tcp:127.0.0.1:$port KORVEX_LOG='$scratch/door.log' '$PWD/build/bin/showdisc'; echo \$? >'$scratch/door.status'"
$tmux set-option -g status off
$tmux set-option -g remain-on-exit on
i=0
until grep -q "$(printf '%04X' "$port") 00000000:0000 0A" /proc/net/tcp 2>/dev/null; do
  i=$((i + 1)); [ $i -lt 300 ] || { echo "the door does not listen"; exit 1; }
  sleep 0.1
done
$tmux new-session -d -x 80 -y 25 -s caller "/usr/bin/telnet 127.0.0.1 $port"
i=0
until $tmux capture-pane -p -t caller | grep -q 'Varnek Discora? 1.10'; do
  i=$((i + 1)); [ $i -lt 300 ] || { $tmux capture-pane -p -t caller; echo "no screen"; exit 1; }
  sleep 0.1
done
# The frame's blocks are in the terminal's own picture, as characters, not as broken bytes.
$tmux capture-pane -p -t caller | grep -q '█▀▀▀▀' || { echo "no frame in the pane"; exit 1; }

# A display of our own: Xvfb tells its number when it is ready.
exec 5>"$scratch/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
i=0
until [ -s "$scratch/display" ]; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "Xvfb did not start"; exit 1; }
  sleep 0.1
done
display=":$(cat "$scratch/display")"
i=0
until xwininfo -display "$display" -root >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "Xvfb takes no clients on $display"; exit 1; }
  sleep 0.1
done
xterm -display "$display" -geometry 80x25+0+0 -bw 0 -fa 'DejaVu Sans Mono' -fs 11 \
  -title discora-caller -e $tmux attach-session -r -t caller &
xterm_pid=$!
i=0
until window=$(xwininfo -display "$display" -name discora-caller 2>/dev/null |
  awk '/Window id:/ {print $4}') && [ -n "$window" ]; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "xterm did not start"; exit 1; }
  sleep 0.1
done
sleep 1  # the client's first full drawing of the pane
import -display "$display" -window "$window" docs/caller-utf8.png
echo "docs/caller-utf8.png"

# The caller's key ends the door.
$tmux send-keys -t caller q
i=0
until [ -s "$scratch/door.status" ]; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "the door did not end"; exit 1; }
  sleep 0.1
done
grep 'charset' "$scratch/door.log"

# PuTTY set to CP437. Its settings are a saved session in a home of its own.
sed 's/^BBSTYPE .*/BBSTYPE DOORSYS/' examples/tavo.cfg >"$scratch/tavo.cfg"
printf 'CHARSET AUTO\n' >>"$scratch/tavo.cfg"
rm -f "$scratch/door.log" "$scratch/door.status"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$scratch" && KORVEX_CONSOLE=none KORVEX_COM1="tcp:127.0.0.1:$port" \
  KORVEX_LOG="$scratch/door.log" exec "$OLDPWD/build/bin/showdisc" </dev/null >"$scratch/door.out" 2>&1) &
door_pid=$!
i=0
until grep -q "$(printf '%04X' "$port") 00000000:0000 0A" /proc/net/tcp 2>/dev/null; do
  i=$((i + 1)); [ $i -lt 300 ] || { echo "the door does not listen"; exit 1; }
  sleep 0.1
done
mkdir -p "$scratch/home/.putty/sessions"
cat >"$scratch/home/.putty/sessions/discora" <<EOF
HostName=127.0.0.1
PortNumber=$port
Protocol=telnet
LineCodePage=CP437
UTF8Override=0
TermWidth=80
TermHeight=25
FontName=client:DejaVu Sans Mono 11
WinTitle=discora-putty
CloseOnExit=0
ScrollBar=0
EOF
DISPLAY="$display" HOME="$scratch/home" putty -load discora >/dev/null 2>&1 &
putty_pid=$!
i=0
until grep -q 'charset' "$scratch/door.log" 2>/dev/null; do
  i=$((i + 1)); [ $i -lt 200 ] || { cat "$scratch/door.out" "$scratch/door.log"; echo "PuTTY did not call the door"; exit 1; }
  sleep 0.1
done
grep -q 'charset cp437 (auto: cursor column 3' "$scratch/door.log" ||
  { grep charset "$scratch/door.log"; echo "the door did not take PuTTY for CP437"; exit 1; }
i=0
until window=$(xwininfo -display "$display" -name discora-putty 2>/dev/null |
  awk '/Window id:/ {print $4}') && [ -n "$window" ]; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "PuTTY's window did not show"; exit 1; }
  sleep 0.1
done
sleep 2  # the screen follows the RIP check, and PuTTY draws it
import -display "$display" -window "$window" docs/caller-putty-cp437.png
echo "docs/caller-putty-cp437.png"
kill "$door_pid" 2>/dev/null || true
wait "$door_pid" 2>/dev/null || true
door_pid=""
grep 'charset' "$scratch/door.log"
