# Sourced by scripts/test, scripts/run and fuzz/run.sh (from the checkout's top folder):
#   tb_configure DIR [CMAKE ARGUMENTS...]
# configures the build folder DIR: Ninja for a new folder (a folder made with another generator
# keeps it), and the compiler cache where the machine has one, with paths taken relative to the
# checkout, so that another clone of it hits the same entries.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD"
fi

tb_configure() {
  local dir=$1
  shift
  local args=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    args+=(-G Ninja)
  fi
  if command -v ccache >/dev/null; then
    args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$dir" "${args[@]}" "$@" >/dev/null
}
