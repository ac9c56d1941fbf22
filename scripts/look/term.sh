#!/usr/bin/env bash
# Runs keylog (or another program) on the terminal backend inside a detached tmux,
# captures the pane with its colours, sends keys, and shows what the program got.
#   scripts/look/term.sh [BUILD_DIR] [OUT_DIR]
# Needs tmux (bash scripts/install-deps --ui).
set -euo pipefail
build=${1:-build/b}
out=${2:-build/look}
mkdir -p "$out"
bin=$(cd "$build/bin" && pwd)
out=$(cd "$out" && pwd)
log=$out/term-keys.log
rm -f "$log"
sock=korvan-look-$$
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server 2>/dev/null || true' EXIT

# A terminal too small first: the program must refuse it with a clear message.
tm new-session -d -x 70 -y 20 "env TERM=tmux-256color KORVAN_DISPLAY=term $bin/pc_keylog $log text terminal; echo exit=\$?; sleep 30"
sleep 1
echo "== 70 x 20:"
tm capture-pane -p | grep -v '^$' || true
tm kill-server

tm new-session -d -x 100 -y 30 "env KORVAN_DISPLAY=term $bin/pc_keylog $log text terminal; echo exit=\$?; sleep 30"
sleep 1
pid=$(pgrep -n -f "pc_keylog $log" || true)
tm capture-pane -e -p > "$out/term-screen.ansi"
tm capture-pane -p > "$out/term-screen.txt"
echo "== screen (plain):"
cat "$out/term-screen.txt"

if [ -n "$pid" ]; then
  # Idle CPU: utime + stime of the waiting program over 5 s.
  t0=$(awk '{print $14+$15}' /proc/$pid/stat); sleep 5; t1=$(awk '{print $14+$15}' /proc/$pid/stat)
  hz=$(getconf CLK_TCK)
  echo "== idle CPU over 5 s: $(( (t1 - t0) * 100 )) / (5 * $hz) % of one core = $(awk "BEGIN{print ($t1-$t0)*100/(5*$hz)}") %"
fi

tm send-keys F1; sleep 0.2
tm send-keys Escape; sleep 0.3
tm send-keys S-F1; sleep 0.2
tm send-keys C-F2; sleep 0.2
tm send-keys M-x; sleep 0.2
tm send-keys -l 'жЖё'; sleep 0.2
tm send-keys Up BSpace Enter; sleep 0.2
tm send-keys F12; sleep 0.2
tm capture-pane -e -p > "$out/term-screen-after.ansi"
tm send-keys F10; sleep 0.5
echo "== after F10 (screen kept, cursor below):"
tm capture-pane -p | sed -n '20,30p'
echo "== keys logged:"
cat "$log"
