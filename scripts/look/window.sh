#!/usr/bin/env bash
# Runs keylog (or, with PROGRAM=..., any program) on the window backend under Xvfb,
# takes screenshots in text and graphics mode, sends keys and mouse with xdotool,
# and shows what keylog got and its idle CPU.
#   scripts/look/window.sh [BUILD_DIR] [OUT_DIR]
# Needs xvfb, xdotool, imagemagick (bash scripts/install-deps --ui).
set -euo pipefail
build=${1:-build/b}
out=${2:-build/look}
mkdir -p "$out"
rm -f "$out/window-stderr.txt"
bin=$(cd "$build/bin" && pwd)
out=$(cd "$out" && pwd)
disp=:${KORVAN_LOOK_DISPLAY:-93}
Xvfb "$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY=$disp
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

idle_cpu() {   # PID SECONDS: per cent of one core used while the program waits
  local t0 t1 hz
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14+$15}' /proc/$1/stat); sleep "$2"; t1=$(awk '{print $14+$15}' /proc/$1/stat)
  awk "BEGIN{printf \"%.2f\", ($t1-$t0)*100/($2*$hz)}"
}

run_keylog() {   # MODE LOG: sets pid and win
  rm -f "$2"
  KORVAN_DISPLAY=sdl "$bin/pc_keylog" "$2" "$1" >>"$out/window-stderr.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=
  for _ in $(seq 100); do win=$(xdotool search --name '^keylog$' 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.1; done
  sleep 0.5
}

# --- text mode
log=$out/window-text.log
run_keylog text "$log"
echo "== text mode: window $(xdotool getwindowgeometry "$win" | tr '\n' ' ')"
import -window root "$out/window-text.png"
echo "== idle CPU (text mode, 8 s): $(idle_cpu "$pid" 8) % of one core"
xdotool key --window "$win" F1; sleep 0.2
xdotool key --window "$win" shift+F1; sleep 0.2
xdotool key --window "$win" ctrl+F1; sleep 0.2
xdotool key --window "$win" alt+F1; sleep 0.2
xdotool key --window "$win" ctrl+bracketleft; sleep 0.2
xdotool key --window "$win" KP_Multiply; sleep 0.2
xdotool key --window "$win" Alt_L; sleep 0.3
xdotool key --window "$win" Shift_R; sleep 0.3   # xdotool holds Left Shift with it
xdotool key --window "$win" alt+x; sleep 0.2
xdotool type --window "$win" 'aZ'; sleep 0.2
# Cyrillic: with the Russian layout active xdotool presses the real keys (with
# the us layout it remaps one spare keycode per character, and SDL loses every
# second one of a burst).
setxkbmap ru; sleep 0.3
xdotool type --delay 50 --window "$win" 'ЖжфЁё'; sleep 0.3
setxkbmap us; sleep 0.3
xdotool keydown Alt_L; xdotool key KP_1 KP_2 KP_8; xdotool keyup Alt_L; sleep 0.3
xdotool key --window "$win" Escape; sleep 0.2
import -window root "$out/window-text-after.png"
xdotool key --window "$win" F10; sleep 0.5
echo "== text mode: keylog got"
cat "$log"

# --- graphics mode, 640 x 480
log=$out/window-graphics.log
run_keylog graphics "$log"
echo "== graphics 640x480: window $(xdotool getwindowgeometry "$win" | tr '\n' ' ')"
xdotool mousemove --window "$win" 640 480; sleep 0.3
xdotool click 1; sleep 0.3
import -window root "$out/window-graphics.png"
echo "== idle CPU (graphics, 8 s): $(idle_cpu "$pid" 8) % of one core"
xdotool key --window "$win" F10; sleep 0.5
echo "== graphics: keylog got"
cat "$log"

# --- 640 x 200 (rows doubled), and closing the window
log=$out/window-cga.log
run_keylog cga "$log"
echo "== graphics 640x200: window $(xdotool getwindowgeometry "$win" | tr '\n' ' ')"
import -window root "$out/window-cga.png"
xdotool mousemove --window "$win" 100 100; sleep 0.3
cc -o "$out/wm_close" "$(dirname "$0")/wm_close.c" -lX11
"$out/wm_close" "$win"
sleep 1.5
echo "== 640x200 then window closed: keylog got"
cat "$log"

# --- without a display
echo "== without DISPLAY:"
( unset DISPLAY; KORVAN_DISPLAY=sdl "$bin/pc_keylog" /dev/null text; echo "exit=$?" ) 2>&1 || true
