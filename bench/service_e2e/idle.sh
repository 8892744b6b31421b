#!/usr/bin/env bash
# The service idle: a device with devicehost, a registered traffic driver that reports nothing
# and Tallyvigil; after a settling period, the service's CPU time (the run time of every thread,
# /proc/PID/task/*/schedstat) and resident memory (VmRSS, and its peak VmHWM) are read over
# SECONDS.
#   bench/service_e2e/idle.sh BUILD_DIR [SECONDS]      (default 600)
set -euo pipefail
build=$(realpath "${1:?usage: idle.sh BUILD_DIR [SECONDS]}")
seconds=${2:-600}
. "$(dirname "$0")/../lib/device.sh"
bench_idle_device
sleep 10  # start-up done (registry, first rescan)
runtime() { bench_cpu_ns "$svc"; }  # nanoseconds on a CPU, every thread
# Also second by second: on a virtual machine that does not report steal time, a second in
# which the host stops the virtual CPU while the service runs is charged to the service (the
# same instruction then fills hundreds of microseconds); the median second shows the service's
# own work apart from those.
seconds_file=$(mktemp /tmp/tb-idle-seconds-XXXXXX)
bench_files+=("$seconds_file")
t0=$(runtime); s0=$(date +%s.%N)
prev=$t0
for _ in $(seq "$seconds"); do
  sleep 1
  now=$(runtime)
  echo $((now - prev)) >> "$seconds_file"
  prev=$now
done
t1=$(runtime); s1=$(date +%s.%N)
read -r median worst < <(sort -n "$seconds_file" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)], v[NR]}')
rss=$(awk '/VmRSS/ {print $2}' "/proc/$svc/status")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$svc/status")
grep -E 'RssAnon|RssFile|RssShmem' "/proc/$svc/status" | tr -s ' \t' ' ' | paste -sd ';'
# Pss shares each page among the processes that map it; Private is the service's alone.
grep -E '^(Pss|Private_Clean|Private_Dirty):' "/proc/$svc/smaps_rollup" | tr -s ' \t' ' ' | paste -sd ';'
if [ -n "${IDLE_SMAPS:-}" ]; then
  [ "$IDLE_SMAPS" = full ] && awk '/^[0-9a-f]+-/ {hdr=$0} /^Rss:/ && $2 > 40 {print $2 " kB " hdr}' "/proc/$svc/smaps"
  awk '/^[0-9a-f]+-/ {name=$6} /^Rss:/ {rss[name]+=$2} END {for (n in rss) if (rss[n] > 200) print rss[n] " kB " n}' "/proc/$svc/smaps" | sort -rn
fi
awk -v t="$((t1 - t0))" -v s0="$s0" -v s1="$s1" -v rss="$rss" -v hwm="$hwm" \
    -v median="$median" -v worst="$worst" 'BEGIN {
  wall = s1 - s0; cpu = t / 1e9;
  printf "idle over %.0f s: cpu %.3f s = %.4f %% of one core (median second %d us = %.4f %%, worst %d us); VmRSS %d kB, VmHWM %d kB\n",
         wall, cpu, 100 * cpu / wall, median / 1000, median / 1e7, worst / 1000, rss, hwm }'
