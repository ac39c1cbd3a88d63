# What the Wine scripts share (scripts/windows/test.sh, shots.sh); sourced.

# Waits until Wine's server has stopped, so what was written to the registry
# is read again at the next start, and starts one whose output goes nowhere:
# the server a program starts keeps that program's stderr as its own and
# writes its state there as it exits.
wine_restart() {
  wineserver -w >/dev/null 2>&1
  wineserver -p5 >/dev/null 2>&1 || true
}

# Starts kavel-sim (serial 4321) on a pseudo-terminal and maps it as a COM
# port of $WINEPREFIX:   sim_on_com <kavel-sim> <folder for its output> <COMn>
# Sets sim_pid; the caller stops it. Fails when no terminal came.
sim_on_com() {
  local program=$1 folder=$2 port=$3 pty
  "$program" --serial 4321 >"$folder/sim.out" 2>"$folder/sim.err" &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -s "$folder/sim.out" ] && break
    sleep 0.1
  done
  pty=$(head -n1 "$folder/sim.out")
  [ -e "$pty" ] || return 1
  # Wine rebuilds its COM symlinks from the registry when it starts, so the
  # mapping goes there, and takes effect once the server has restarted.
  wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$pty" /f >/dev/null 2>&1
  wine_restart
}
