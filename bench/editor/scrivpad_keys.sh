#!/bin/bash
# CPU time of the real scrivpad per key under an X server (xvfb-run): opens DOC (with a
# word list when given), waits until it is idle, then sends keys with xdotool and reads the
# process's user and system time from /proc before and after, less what it takes idle.
#
#   xvfb-run -a -s "-screen 0 1280x900x24" bench/editor/scrivpad_keys.sh SCRIVPAD DOC [WORDS]
SCRIVPAD=$1; DOC=$2; WORDS=$3
TCK=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' /proc/$1/stat; }
args=()
[ -n "$WORDS" ] && args+=(--words "$WORDS")
export QT_QPA_PLATFORM=xcb
"$SCRIVPAD" "${args[@]}" "$DOC" 2>/dev/null &
PID=$!
# Wait until its CPU time stops growing (open done).
prev=-1; for i in $(seq 1 60); do sleep 0.5; c=$(cpu $PID); [ "$c" = "$prev" ] && break; prev=$c; done
open_ticks=$(cpu $PID)
WID=$(xdotool search --pid $PID --onlyvisible 2>/dev/null | tail -1)
xdotool windowactivate --sync $WID 2>/dev/null; xdotool windowfocus $WID 2>/dev/null
sleep 0.5
IDLE_PER_S=0
measure() { # name keys count
  local name=$1 key=$2 n=$3
  sleep 0.3; local a=$(cpu $PID); local t0=$(date +%s.%N)
  for i in $(seq 1 $n); do xdotool key --clearmodifiers $key; sleep 0.05; done
  # until the process has taken in every key (its CPU time stops growing)
  local prev=-1 b; while true; do sleep 0.4; b=$(cpu $PID); [ "$b" = "$prev" ] && break; prev=$b; done
  local t1=$(date +%s.%N)
  # less what the idle process takes over the same time (caret blink, poll timer)
  echo "$name: $(echo "scale=2; (($b-$a)*1000/$TCK - $IDLE_PER_S*($t1-$t0))/$n" | bc) ms CPU per key ($n keys, $(( (b-a)*1000/TCK )) ms in $(echo "$t1-$t0" | bc) s)"
}
idle() { sleep 0.3; local a=$(cpu $PID); sleep $1; local b=$(cpu $PID); IDLE_PER_S=$(echo "scale=3; ($b-$a)*1000/$TCK/$1" | bc); echo "idle: $IDLE_PER_S ms CPU per s"; }
echo "open (whole process CPU until idle): $(( open_ticks * 1000 / TCK )) ms"
idle 3
measure "Ctrl+End" ctrl+End 10
measure "PageUp" Prior 40
measure "typed key" a 60
measure "Right" Right 60
measure "Down" Down 60
measure "PageDown" Next 30
measure "Ctrl+Home" ctrl+Home 10
measure "typed key at the start" a 60
ps -o rss= -p $PID | awk '{print "RSS " $1/1024 " MB"}'
kill $PID
