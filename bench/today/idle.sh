#!/usr/bin/env bash
# What the Today item costs the idle device: devicehost (with its Today screen), the item's
# host (todayhost), a registered traffic driver that reports nothing and Tallyvigil, measured
# twice over SECONDS: without the item, then with it (refreshing every 3 s: each refresh is a
# data request the service answers and a repaint when a figure changed). The CPU time of devicehost, todayhost
# and the service (every thread: /proc/PID/task/*/schedstat); the difference is the item's cost.
#   bench/today/idle.sh BUILD_DIR [SECONDS]      (default 120)
set -euo pipefail
build=$(realpath "${1:?usage: idle.sh BUILD_DIR [SECONDS]}")
seconds=${2:-120}
. "$(dirname "$0")/../lib/device.sh"
item='HKLM\Software\Microsoft\Today\Items\"Tallyband"'
add_item() {
  ctl reg set "$item" DLL --text '\Program Files\Tallyband\Tallydash.dll' >/dev/null
  ctl reg set "$item" Enabled --dword 0 >/dev/null
  ctl reg set 'HKLM\SOFTWARE\Quorlane\Tallyband' todayrefreshrate --dword 3 >/dev/null
}
bench_idle_device add_item
desktop=$(ctl windows | awk '/class="Desktop"/ {print $1}')
reload() { ctl send "$desktop" 0x1A 0xF2 0 >/dev/null; }
today_pids() { pgrep -f "todayhost --device $dev" || true; }
runtime() { bench_cpu_ns "$@"; }
measure() {  # prints the CPU nanoseconds of the three processes over $seconds
  local th; th=$(today_pids)
  local t0; t0=$(runtime "$host" $th "$svc")
  sleep "$seconds"
  echo $(( $(runtime "$host" $th "$svc") - t0 ))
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
