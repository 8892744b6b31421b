#!/usr/bin/env bash
# What the Today item costs the idle device: devicehost (with its Today screen, todayhost), a
# registered traffic driver that reports nothing and Tallyvigil, measured twice over SECONDS:
# without the item, then with it (refreshing every 3 s: each refresh is a data request the
# service answers and a repaint when a figure changed). The CPU time of devicehost, todayhost
# and the service is read from /proc/PID/schedstat; the difference is the item's cost.
#   bench/today/idle.sh BUILD_DIR [SECONDS]      (default 120)
set -euo pipefail
build=$(realpath "${1:?usage: idle.sh BUILD_DIR [SECONDS]}")
seconds=${2:-120}
dev=$(mktemp -d /tmp/tb-today-idle-XXXXXX)
ctl() { "$build/devicehost/devicectl" --device "$dev" "$@"; }
host= netlog= svc=
cleanup() {
  [ -n "$svc" ] && kill -TERM "$svc" 2>/dev/null || true
  for p in $netlog $host; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dev"
}
trap cleanup EXIT
"$build/devicehost/devicehost" --device "$dev" --no-startup 2>/dev/null &
host=$!
for _ in $(seq 150); do ctl windows 2>/dev/null | grep -q HHTaskBar && break; sleep 0.2; done
ctl install --from "$build" --no-hook >/dev/null
item='HKLM\Software\Microsoft\Today\Items\"Tallyband"'
ctl reg set "$item" DLL --text '\Program Files\Tallyband\Tallydash.dll' >/dev/null
ctl reg set "$item" Enabled --dword 0 >/dev/null
ctl reg set 'HKLM\SOFTWARE\Quorlane\Tallyband' todayrefreshrate --dword 3 >/dev/null
: > "$dev/empty.scn"
"$dev/fs/Windows/netlogd.exe" --device "$dev" --scenario "$dev/empty.scn" 2>/dev/null &
netlog=$!
for _ in $(seq 150); do [ -S "$dev/run/netlog.sock" ] && break; sleep 0.2; done
svc=$(ctl start '\Program Files\Tallyband\Tallyvigil.exe')
for _ in $(seq 150); do ctl windows 2>/dev/null | grep -q STNotifyIcon && break; sleep 0.2; done
desktop=$(ctl windows | awk '/class="Desktop"/ {print $1}')
reload() { ctl send "$desktop" 0x1A 0xF2 0 >/dev/null; }
today_pid() { ctl windows | awk '/class="TodayScreen"/ {sub("pid=", "", $4); print $4}' | head -1; }
runtime() { local t=0 ns; for p in "$@"; do read -r ns _ < "/proc/$p/schedstat"; t=$((t + ns)); done; echo $t; }
measure() {  # prints the CPU nanoseconds of the three processes over $seconds
  local th; th=$(today_pid)
  local t0; t0=$(runtime "$host" "$th" "$svc")
  sleep "$seconds"
  echo $(( $(runtime "$host" "$th" "$svc") - t0 ))
}
reload; sleep 10
without=$(measure)
ctl reg set "$item" Enabled --dword 1 >/dev/null
reload
for _ in $(seq 50); do ctl windows | grep -q TallydashWindow && break; sleep 0.2; done
sleep 10
with=$(measure)
awk -v a="$without" -v b="$with" -v s="$seconds" 'BEGIN {
  printf "over %d s: without the item %.4f %% of one core, with it %.4f %%; the item adds %.4f %%\n",
         s, 100 * a / 1e9 / s, 100 * b / 1e9 / s, 100 * (b - a) / 1e9 / s }'
