#!/usr/bin/env bash
# What the system costs beside the Linux peer, side by side in the same windows: a fresh device
# switched on as `scripts/run --headless` leaves it (devicehost with its Today screen, the traffic
# driver in live mode, the system installed through its hook, which starts Tallyvigil) and
# vnstatd (`vnstatd -n`, Debian's default configuration, its database in a temporary folder).
# After a settling time, WINDOWS windows of SECONDS each; every figure is the median of the
# windows, per group of processes:
#   Tallyvigil | Tallyvigil + netlogd | the whole device | vnstatd
#   CPU        run time of every thread (/proc/PID/task/*/schedstat), % of one core
#   VmRSS, Pss resident memory at the end of each window (status, smaps_rollup)
#   wakeups    voluntary context switches of every thread, per second
#   written    /proc/PID/io write_bytes, per hour
# and each group's figure against vnstatd's.
#
#   bench/frugal/compare.sh BUILD_DIR [--seconds N] [--windows N] [--settle N]
#                           [--traffic RATE | --scenario REPORTS] [--report]
#
#   --seconds N        length of a window (default 200)
#   --windows N        how many windows (default 3)
#   --settle N         seconds between the start and the first window (default 30)
#   --traffic RATE     live traffic: the loopback interface counts as "GPRS" for the device and
#                      is counted by vnstatd too, and a transfer on 127.0.0.1 moves RATE bytes a
#                      second (100k, 10M, ...) through the windows, and no more
#   --scenario N       the driver plays a scenario of N reports a second (half received, half
#                      sent) instead of watching the interfaces
#   --report           then the report of ten years against `vnstat --json` on the same hours,
#                      whole process against whole process (BUILD_DIR/bench/report/bench_report)
#
# Needs vnstatd (Debian package vnstat) and python3 (the loopback transfer).
set -euo pipefail
usage() {
  sed -n '/^#   bench/,/^# Needs/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(realpath "$1"); shift
seconds=200 windows=3 settle=30 traffic= scenario= report=
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=${2:?}; shift 2 ;;
    --windows) windows=${2:?}; shift 2 ;;
    --settle) settle=${2:?}; shift 2 ;;
    --traffic) traffic=${2:?}; shift 2 ;;
    --scenario) scenario=${2:?}; shift 2 ;;
    --report) report=1; shift ;;
    *) usage ;;
  esac
done
for n in "$seconds" "$windows" "$settle" ${scenario:+"$scenario"}; do
  [[ $n =~ ^[0-9]+$ ]] && [ "$n" -gt 0 ] || usage
done
rate=
if [ -n "$traffic" ]; then
  rate=$(numfmt --from=si "${traffic^^}" 2>/dev/null) || usage
fi
[ -n "$traffic" ] && [ -n "$scenario" ] && usage
command -v vnstatd >/dev/null || { echo "compare: vnstatd is missing (apt install vnstat)" >&2; exit 1; }

. "$(dirname "$0")/../lib/device.sh"
bench_new_device
key='HKLM\SOFTWARE\Quorlane\Tallyband'
total=$((settle + seconds * windows + 10))

# ---- vnstatd, beside ----
vn=$(mktemp -d /tmp/tb-bench-vnstat-XXXXXX)
bench_files+=("$vn")
mkdir -p "$vn/db"
{ cat /etc/vnstat.conf 2>/dev/null; echo "DatabaseDir \"$vn/db\""; } > "$vn/vnstat.conf"
if [ -n "$traffic" ]; then  # vnstatd counts the loopback interface, as the device does
  vnstatd --config "$vn/vnstat.conf" --initdb >/dev/null
  vnstat --config "$vn/vnstat.conf" --add -i lo --force >/dev/null
fi

# ---- the device, as scripts/run --headless leaves it ----
ctl windows >/dev/null 2>&1 || true  # makes the device root and its profile
if [ -n "$traffic" ]; then
  python3 - "$dev/device.json" <<'PY'
import json, sys
path = sys.argv[1]
with open(path) as f:
    profile = json.load(f)
profile["interfaces"] = {"lo": "GPRS"}
with open(path, "w") as f:
    json.dump(profile, f, indent=2)
PY
fi
mkdir -p "$dev/fs/Windows"
cp "$build/drivers/netlog/netlogd" "$dev/fs/Windows/netlogd.exe"
bench_spawn "$build/devicehost/devicehost" --device "$dev" 2>"$dev/devicehost.log"
host=$!
bench_wait "the taskbar" bench_has_window HHTaskBar
bench_wait "the traffic driver" test -S "$dev/run/netlog.sock"
ctl reg set "$key" showicon --dword 1 >/dev/null
ctl install --from "$build" >/dev/null
bench_wait "the service window" bench_has_window STNotifyIcon
service_pid() { ctl ps | awk '$2 == "Tallyvigil.exe" {print $1}'; }
driver_pid() { ctl ps | awk '$2 == "netlogd.exe" {print $1}'; }
extra_driver=  # a driver started here, which the device does not list

if [ -n "$scenario" ]; then
  # The switched-on driver makes way for one that plays the scenario; the service starts again
  # so that it registers with it (a scenario's clock starts at the registration).
  python3 - "$total" "$scenario" > "$dev/load.scn" <<'PY'
import sys
seconds, per_second = int(sys.argv[1]), int(sys.argv[2])
half = max(per_second // 2, 1)
for t in range(seconds):
    print(f"at={t} dir=recv bytes=1460 conn=GPRS repeat={half}")
    print(f"at={t}.5 dir=send bytes=80 conn=GPRS repeat={per_second - half or 1}")
PY
  kill -TERM "$(driver_pid)"
  bench_wait "the driver's end" sh -c "! test -S '$dev/run/netlog.sock'"
  bench_spawn "$dev/fs/Windows/netlogd.exe" --device "$dev" --scenario "$dev/load.scn" 2>/dev/null
  extra_driver=$!
  driver_pid() { echo "$extra_driver"; }
  bench_wait "the scenario driver" test -S "$dev/run/netlog.sock"
  kill -TERM "$(service_pid)"
  bench_wait "the service's end" sh -c "! $build/devicehost/devicectl --device '$dev' ps | grep -q Tallyvigil.exe"
  bench_pids+=("$(ctl start '\Program Files\Tallyband\Tallyvigil.exe')")
  bench_wait "the service window" bench_has_window STNotifyIcon
fi

bench_spawn vnstatd -n --config "$vn/vnstat.conf" >/dev/null 2>&1
vnstatd_pid=$!

if [ -n "$traffic" ]; then
  # A bounded transfer on 127.0.0.1 at RATE bytes a second, in 20 slices a second.
  cat > "$dev/traffic.py" <<'PY'
import socket, sys, threading, time
rate, seconds = int(sys.argv[1]), int(sys.argv[2])
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
def drain():
    conn, _ = server.accept()
    while conn.recv(1 << 20):
        pass
threading.Thread(target=drain, daemon=True).start()
client = socket.create_connection(server.getsockname())
slice_bytes = max(rate // 20, 1)
block = b"x" * slice_bytes
start = time.monotonic()
for n in range(seconds * 20):
    client.sendall(block)
    delay = start + (n + 1) / 20 - time.monotonic()
    if delay > 0:
        time.sleep(delay)
client.close()
PY
  bench_spawn python3 "$dev/traffic.py" "$rate" "$total"
fi

sleep "$settle"

# ---- the windows ----
# One line per process: pid cpu_ns wakeups write_bytes.
snapshot() {
  local p
  for p in "$@"; do
    echo "$p $(bench_cpu_ns "$p") $(bench_wakeups "$p") $(bench_write_bytes "$p")"
  done
}
results=$(mktemp /tmp/tb-bench-results-XXXXXX)
bench_files+=("$results")
for w in $(seq "$windows"); do
  svc=$(service_pid); drv=$(driver_pid)
  all=$({ bench_device_pids "$host"; echo "$drv"; } | sort -un | tr '\n' ' ')
  declare -A group=(
    [service]="$svc" [service+driver]="$svc $drv" [device]="$all" [vnstatd]="$vnstatd_pid")
  before=$(snapshot $all "$vnstatd_pid")
  t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(snapshot $all "$vnstatd_pid")
  t1=$(date +%s.%N)
  for g in service service+driver device vnstatd; do
    # shellcheck disable=SC2086
    awk -v g="$g" -v pids="${group[$g]}" -v t0="$t0" -v t1="$t1" \
        -v rss="$(bench_kb VmRSS ${group[$g]})" -v pss="$(bench_kb Pss ${group[$g]})" '
      BEGIN { wall = t1 - t0; n = split(pids, list, " "); for (i = 1; i <= n; i++) want[list[i]] = 1 }
      FNR == NR { if ($1 in want) { c[$1] = $2; k[$1] = $3; b[$1] = $4 }; next }
      ($1 in c) { cpu += $2 - c[$1]; wake += $3 - k[$1]; wr += $4 - b[$1] }
      END {
        printf "%s %d cpu %.6f\n", g, w, 100 * cpu / 1e9 / wall
        printf "%s %d rss %.3f\n", g, w, rss / 1024
        printf "%s %d pss %.3f\n", g, w, pss / 1024
        printf "%s %d wake %.4f\n", g, w, wake / wall
        printf "%s %d write %.1f\n", g, w, wr * 3600 / wall / 1024
      }' w="$w" <(echo "$before") <(echo "$after") >> "$results"
  done
  echo "compare: window $w of $windows done" >&2
done

# ---- the table ----
mode="at rest"
[ -n "$traffic" ] && mode="live traffic of $traffic bytes/s on loopback"
[ -n "$scenario" ] && mode="a scenario of $scenario reports/s"
echo "Tallyvigil, netlogd, the device and vnstatd $mode: medians of $windows windows of $seconds s"
awk '
  { v[$1 " " $3, $2] = $4; n[$1 " " $3] = $2 }
  function median(key,   a, i, m, t, j) {
    m = n[key]
    for (i = 1; i <= m; i++) a[i] = v[key, i]
    for (i = 2; i <= m; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  function ratio(a, b) { return b > 0 ? sprintf("%.1fx", a / b) : "-" }
  END {
    split("cpu rss pss wake write", fig, " ")
    name["cpu"] = "CPU, % of one core"; name["rss"] = "VmRSS, MB"; name["pss"] = "Pss, MB"
    name["wake"] = "wakeups per second"; name["write"] = "written per hour, kB"
    fmt["cpu"] = "%.4f"; fmt["rss"] = "%.1f"; fmt["pss"] = "%.1f"; fmt["wake"] = "%.2f"
    fmt["write"] = "%.0f"
    printf "| figure | Tallyvigil | + netlogd | whole device | vnstatd | ratios to vnstatd |\n"
    printf "|---|---|---|---|---|---|\n"
    for (i = 1; i <= 5; i++) {
      f = fig[i]
      s = median("service " f); d = median("service+driver " f)
      a = median("device " f); p = median("vnstatd " f)
      printf "| %s | " fmt[f] " | " fmt[f] " | " fmt[f] " | " fmt[f] " | %s, %s, %s |\n",
             name[f], s, d, a, p, ratio(s, p), ratio(d, p), ratio(a, p)
    }
  }' "$results"

if [ -n "$report" ]; then
  echo
  "$build/bench/report/bench_report"
fi
