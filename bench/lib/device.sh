# Sourced by the benchmark scripts: a fresh device in a temporary folder, the programs started
# on it, what /proc says about them, and the clean-up of everything that was started.
#
# The caller sets `build` (the build folder, absolute) before it calls bench_new_device.
# Processes are counted whole: the CPU time and the voluntary context switches of every thread
# (/proc/PID/task/*/), not of the main thread alone.

dev= bench_pids=() bench_files=()

bench_new_device() {  # the device root in $dev; everything is removed at the end
  dev=$(mktemp -d /tmp/tb-bench-XXXXXX)
  bench_files+=("$dev")
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}
ctl() { "$build/devicehost/devicectl" --device "$dev" "$@"; }
# Runs a command in the background and keeps its id (in $!) for the clean-up.
bench_spawn() { "$@" & bench_pids+=($!); }

# Waits up to 30 s for a command to succeed.
bench_wait() {
  local what=$1; shift
  for _ in $(seq 150); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "bench: $what did not happen within 30 s" >&2
  return 1
}
bench_has_window() { ctl windows 2>/dev/null | grep -q "$1"; }

# Every process of the device: what devicectl lists, devicehost and whatever it started.
bench_device_pids() {
  local host=$1
  { ctl ps 2>/dev/null | awk '$1 ~ /^[0-9]+$/ {print $1}'; bench_descendants "$host"; } | sort -un
}
bench_descendants() {  # PID and its descendants
  local -A children=()
  local stat pid ppid rest
  for stat in /proc/[0-9]*/stat; do
    { read -r pid rest < "$stat"; } 2>/dev/null || continue  # it may have ended
    rest=${rest##*) }  # past the command name, which may hold blanks
    ppid=${rest#* }; ppid=${ppid%% *}
    children[$ppid]+=" $pid"
  done
  local todo=("$1") p
  while [ ${#todo[@]} -gt 0 ]; do
    p=${todo[0]}; todo=("${todo[@]:1}")
    [ -d "/proc/$p" ] || continue
    echo "$p"
    for c in ${children[$p]:-}; do todo+=("$c"); done
  done
}

# Nanoseconds on a CPU of every thread of the processes.
bench_cpu_ns() {
  local t=0 p f ns
  for p in "$@"; do
    for f in /proc/"$p"/task/*/schedstat; do
      { read -r ns _ < "$f"; } 2>/dev/null && t=$((t + ns))  # a thread may have ended
    done
  done
  echo "$t"
}
# Voluntary context switches (the thread went to sleep and was woken) of every thread.
bench_wakeups() {
  local t=0 p f n
  for p in "$@"; do
    for f in /proc/"$p"/task/*/status; do
      n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null) && t=$((t + ${n:-0}))
    done
  done
  echo "$t"
}
# Bytes the processes caused to be written to storage.
bench_write_bytes() {
  local t=0 p n
  for p in "$@"; do
    n=$(awk '/^write_bytes/ {print $2}' "/proc/$p/io" 2>/dev/null) && t=$((t + ${n:-0}))
  done
  echo "$t"
}
# Resident memory in kB: `bench_kb VmRSS PID...` (status) or `bench_kb Pss PID...` (smaps_rollup).
bench_kb() {
  local field=$1 t=0 p n file; shift
  for p in "$@"; do
    file=/proc/$p/status
    [ "$field" = Pss ] && file=/proc/$p/smaps_rollup
    n=$(awk -v f="$field:" '$1 == f {print $2}' "$file" 2>/dev/null) && t=$((t + ${n:-0}))
  done
  echo "$t"
}

# The idle device of bench/service_e2e and bench/today: devicehost without start-up programs,
# the system installed without its hook, a traffic driver that reports nothing and Tallyvigil.
# Sets host, netlog and svc. A function named as the first argument runs after the install,
# before the driver and the service start.
bench_idle_device() {
  local after_install=${1:-}
  bench_new_device
  bench_spawn "$build/devicehost/devicehost" --device "$dev" --no-startup 2>/dev/null
  host=$!
  bench_wait "the taskbar" bench_has_window HHTaskBar
  ctl install --from "$build" --no-hook >/dev/null
  [ -n "$after_install" ] && "$after_install"
  : > "$dev/empty.scn"
  bench_spawn "$dev/fs/Windows/netlogd.exe" --device "$dev" --scenario "$dev/empty.scn" 2>/dev/null
  netlog=$!
  bench_wait "the driver's socket" test -S "$dev/run/netlog.sock"
  svc=$(ctl start '\Program Files\Tallyband\Tallyvigil.exe')
  bench_pids+=("$svc")
  bench_wait "the service window" bench_has_window STNotifyIcon
}

# Ends what was started, the service first (it saves on SIGTERM), the device host last, and
# removes the temporary files.
bench_cleanup() {
  local i p
  for ((i = ${#bench_pids[@]} - 1; i >= 0; i--)); do
    p=${bench_pids[$i]}
    kill -TERM "$p" 2>/dev/null || true
  done
  for p in "${bench_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "${bench_files[@]}"
}
