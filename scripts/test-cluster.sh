#!/usr/bin/env bash
# A one-node SLURM cluster for the tests of cluster batches.
#
#   test-cluster.sh start   installs the packages, starts munged, slurmctld and
#                           slurmd on this machine and waits until the node is
#                           idle; prints the environment the clients need
#   test-cluster.sh stop    cancels the cluster's jobs, stops its daemons and
#                           removes its state folder
#   test-cluster.sh env     prints the environment the clients need
#
# Everything lives in one state folder, FENK_CLUSTER_DIR: configuration,
# logs, pid files; munged's key and socket in a folder of its own in /tmp.
# Without FENK_CLUSTER_DIR, `start` makes a fresh folder (mktemp -d) and
# prints its name with the environment; `stop` and `env` then need it. The
# daemons run as root and read what is there, so a state folder that is not
# this user's, or that others may write to (or whose parent they may), is
# refused, and no predictable name in /tmp is used. A system munged or slurm
# is never touched, and the ports are chosen per folder, so several such
# clusters can run side by side.
# When the daemons cannot run here, `start` still succeeds but leaves the
# reason in the file `unavailable`, and the tests skip with that line.
set -euo pipefail

script_dir="$(cd "$(dirname "$0")" && pwd)"
log() { echo "test-cluster: $*" >&2; }

case "${1:-}" in
  start | stop | env) ;;
  *)
    echo "usage: $0 start|stop|env" >&2
    exit 2
    ;;
esac

# Refuses (exit 1) a folder that someone else could change: a link, another
# user's, or one that others may write to; its parent likewise, unless it
# is sticky (/tmp), where others cannot rename what is ours.
check_owned() {
  local f="$1" owner mode parent
  if [ -L "$f" ]; then
    log "$f is a symbolic link: refused"
    exit 1
  fi
  parent="$(dirname -- "$f")"
  if [ -d "$parent" ]; then
    owner="$(stat -L -c %u -- "$parent")"
    mode="$(stat -L -c %a -- "$parent")"
    if { [ "$owner" != 0 ] && [ "$owner" != "$(id -u)" ]; } ||
      { (((8#$mode & 8#022) != 0)) && (((8#$mode & 8#1000) == 0)); }; then
      log "$parent, the parent of $f, may be changed by others (user $owner, mode $mode): refused"
      exit 1
    fi
  fi
  [ -e "$f" ] || return 0
  if [ ! -d "$f" ]; then
    log "$f is not a folder: refused"
    exit 1
  fi
  owner="$(stat -c %u -- "$f")"
  mode="$(stat -c %a -- "$f")"
  if [ "$owner" != "$(id -u)" ]; then
    log "$f belongs to user $owner, not to $(id -u): refused"
    exit 1
  fi
  if (((8#$mode & 8#022) != 0)); then
    log "$f may be written by others (mode $mode): refused"
    exit 1
  fi
}

# Marks a folder this script made, the only kind `stop` removes.
stamp_name=fenk-test-cluster
if [ -n "${FENK_CLUSTER_DIR:-}" ]; then
  dir="$FENK_CLUSTER_DIR"
  case "$dir" in /*) ;; *) dir="$(pwd)/$dir" ;; esac
  dir="${dir%/}"
elif [ "$1" = start ]; then
  dir="$(mktemp -d "${TMPDIR:-/tmp}/fenk-test-cluster.XXXXXXXX")"
  chmod 0755 "$dir"
  touch "$dir/$stamp_name"
else
  log "FENK_CLUSTER_DIR is not set: give the state folder that start printed"
  exit 2
fi
check_owned "$dir"
conf="$dir/slurm.conf"
stamp="$dir/$stamp_name"
# munged runs as the munge user, who may not pass through the state folder's
# parents (a build tree under /root, a mktemp folder): its files live in a
# folder of /tmp made by mktemp at start, whose name the state folder keeps.
mungedir=""
if [ -f "$dir/mungedir" ] && [ ! -L "$dir/mungedir" ]; then
  mungedir="$(cat "$dir/mungedir")"
  [[ "$mungedir" =~ ^/tmp/fenk-munge\.[A-Za-z0-9]+$ ]] || mungedir=""
fi
socket="$mungedir/munge.socket"

# Whether pid file $1 names a live process started for this folder (whose
# command line names $2, by default the state folder).
ours() {
  local pid cmdline
  [ -s "$1" ] || return 1
  pid="$(cat "$1" 2>/dev/null)" || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  cmdline="$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)" || return 1
  [[ "$cmdline" == *"${2:-$dir/}"* ]]
}

running() {
  [ -n "$mungedir" ] && ours "$mungedir/munged.pid" "$mungedir/" && ours "$dir/slurmctld.pid" && ours "$dir/slurmd.pid"
}

# Whether pid $1 still runs: a zombie has ended, though kill -0 finds it until
# its parent reaps it.
alive() {
  local stat
  kill -0 "$1" 2>/dev/null || return 1
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat="${stat##*) }"
  [ "${stat:0:1}" != Z ]
}

# Sends signal $1 to the pids that follow, waits up to 15 s for them to end,
# then KILLs what is left.
end_pids() {
  local signal="$1" pid left i
  shift
  [ $# -gt 0 ] || return 0
  kill -"$signal" "$@" 2>/dev/null || true
  for ((i = 0; i < 150; i++)); do
    left=()
    for pid in "$@"; do
      if alive "$pid"; then left+=("$pid"); fi
    done
    [ ${#left[@]} -gt 0 ] || return 0
    sleep 0.1
  done
  kill -KILL "${left[@]}" 2>/dev/null || true
}

# Processes of this folder's cluster found without pid files, for a start cut
# short or job steps whose slurmd is gone: the daemons named $1, $2... that
# name the folder on their command line or carry its configuration in their
# environment (job steps do), and with `jobs` also the jobs' own processes.
ours_by_name() {
  local f pid name want
  while read -r f; do
    pid="${f#/proc/}"
    pid="${pid%%/*}"
    [ "$pid" != "$$" ] || continue
    read -r name 2>/dev/null <"/proc/$pid/comm" || continue
    for want in "$@"; do
      if [ "$want" = "$name" ] || { [ "$want" = jobs ] && [ "${f##*/}" = environ ] &&
        grep -qz '^SLURM_JOB_ID=' "$f" 2>/dev/null; }; then
        echo "$pid"
      fi
    done
  # One grep reads every process's NUL-separated environment or command line.
  done < <({
    grep -lzxF -- "SLURM_CONF=$conf" /proc/[0-9]*/environ
    grep -lzF -- "$dir/" /proc/[0-9]*/cmdline
    if [ -n "$mungedir" ]; then grep -lzF -- "$mungedir/" /proc/[0-9]*/cmdline; fi
  } 2>/dev/null) | sort -u
}

cancel_jobs() {
  local ids i
  [ -f "$conf" ] && ours "$dir/slurmctld.pid" || return 0
  export SLURM_CONF="$conf"
  mapfile -t ids < <(timeout 15 squeue -h -o '%F' 2>/dev/null | sort -u)
  [ ${#ids[@]} -gt 0 ] || return 0
  timeout 15 scancel "${ids[@]}" 2>/dev/null || true
  # A job leaves squeue before slurmd has ended its steps, and steps outlive
  # a stopped slurmd: wait for the steps themselves.
  ours "$dir/slurmd.pid" || return 0
  for ((i = 0; i < 300; i++)); do
    [ -z "$(ours_by_name slurmstepd)" ] && return 0
    sleep 0.1
  done
  log "job steps still running after 30 s: stopping the daemons anyway"
}

stop_daemons() {
  local f daemons=() left=()
  cancel_jobs
  # Together: each takes one or two seconds to end, and with no job left
  # slurmctld and slurmd need munged no more.
  for f in "$dir/slurmd.pid" "$dir/slurmctld.pid"; do
    if ours "$f"; then daemons+=("$(cat "$f")"); fi
  done
  if [ -n "$mungedir" ] && ours "$mungedir/munged.pid" "$mungedir/"; then
    daemons+=("$(cat "$mungedir/munged.pid")")
  fi
  end_pids TERM "${daemons[@]}"
  # What is left has lost its daemons and would wait for them: job steps
  # ignore TERM.
  mapfile -t left < <(ours_by_name slurmstepd slurmd slurmctld munged jobs)
  end_pids KILL "${left[@]}"
}

do_stop() {
  [ -d "$dir" ] || return 0
  stop_daemons
  if [ -f "$stamp" ]; then
    rm -rf -- "$dir"
    if [ -n "$mungedir" ]; then rm -rf -- "$mungedir"; fi
    mungedir=""
  else
    log "$dir was not made by this script: left in place"
  fi
}

do_env() {
  printf 'export SLURM_CONF=%q\n' "$conf"
  printf 'export FENK_CLUSTER_DIR=%q\n' "$dir"
}

# Records why the cluster cannot run, stops what was started, and succeeds,
# so that the tests skip with this line.
unavailable() {
  stop_daemons
  echo "test cluster unavailable: $*" >"$dir/unavailable"
  log "$*"
  exit 0
}

port_in_use() {
  local hex
  hex="$(printf '%04X' "$1")"
  awk -v h="$hex" 'NR > 1 { split($2, a, ":"); if (a[2] == h) found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Two free neighbouring ports, starting from a place that depends on the
# folder, so clusters of different build trees do not collide; below 32768,
# where Linux hands out the ports of outgoing connections.
pick_ports() {
  local base tries
  base=$((20000 + $(printf '%s' "$dir" | cksum | cut -d' ' -f1) % 6000 * 2))
  for ((tries = 0; tries < 200; tries++)); do
    if ! port_in_use "$base" && ! port_in_use $((base + 1)); then
      echo "$base"
      return 0
    fi
    base=$((base + 2))
    [ "$base" -lt 32000 ] || base=20000
  done
  return 1
}

node_state() {
  timeout 10 sinfo -h -N -o '%T' 2>/dev/null | head -n 1
}

# Waits up to 30 s for the node to take jobs.
wait_idle() {
  local i state=""
  export SLURM_CONF="$conf"
  for ((i = 0; i < 300; i++)); do
    state="$(node_state)"
    case "$state" in
      idle | mixed | allocated | completing) return 0 ;;
    esac
    # The daemons write their pid files a moment after forking.
    if [ "$i" -ge 50 ] && ! running; then
      echo "a daemon ended during start-up; see the logs in $dir"
      return 1
    fi
    sleep 0.1
  done
  echo "the node was not idle after 30 s (state: ${state:-none}); see the logs in $dir"
  return 1
}

write_conf() {
  local node="$1" port="$2" memory
  # The memory slurmd finds, so that jobs may ask for some (--mem); more than
  # it finds would mark the node invalid.
  memory="$(slurmd -C 2>/dev/null | sed -n 's/.*RealMemory=\([0-9][0-9]*\).*/\1/p')"
  cat >"$conf" <<EOF
# One node on the loopback interface, made by test-cluster.sh.
ClusterName=fenktest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/jobcomp.log
MailProg=/bin/true
MpiDefault=none
ReturnToService=2
# Plain first-in first-out. Submissions and job ends ask for a scheduling
# pass, held back until batch_sched_delay (3 s) has passed since the last:
# without that delay a test job starts within a second. (sched/builtin reads
# any "interval=" here as its own, so no sched_min_interval.)
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
# Cancelled jobs get SIGKILL 2 s after SIGTERM instead of 30 s.
KillWait=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=${memory:-1} State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
}

# A fresh folder for munged, its name kept in the state folder.
make_mungedir() {
  mungedir="$(mktemp -d /tmp/fenk-munge.XXXXXXXX)" || return 1
  printf '%s\n' "$mungedir" >"$dir/mungedir"
  socket="$mungedir/munge.socket"
}

start_munged() {
  chown munge:munge "$mungedir"
  chmod 0755 "$mungedir"
  # A key of its own: the system's key, if any, stays unused.
  runuser -u munge -- mungekey --create --keyfile="$mungedir/munge.key" >/dev/null 2>&1 ||
    return 1
  runuser -u munge -- munged --socket="$socket" --key-file="$mungedir/munge.key" \
    --log-file="$mungedir/munged.log" --pid-file="$mungedir/munged.pid" \
    --seed-file="$mungedir/munged.seed" >/dev/null 2>&1 || return 1
  munge -n -S "$socket" 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1
}

do_start() {
  local node port why
  if running; then
    if why="$(wait_idle)"; then
      do_env
      return 0
    fi
  fi
  if [ -e "$dir" ] && [ ! -f "$stamp" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
    log "$dir exists and was not made by this script"
    exit 1
  fi
  do_stop
  mkdir -p -m 0755 "$dir"
  check_owned "$dir"
  mkdir -p "$dir/state" "$dir/spool"
  touch "$stamp"

  case "$dir" in
    *[[:space:]]*) unavailable "slurm.conf cannot hold the state folder's path, which has white space: $dir" ;;
  esac
  [ "$(id -u)" -eq 0 ] || unavailable "the daemons run as root; this is user $(id -un)"
  local cmd commands=(munged mungekey munge unmunge slurmctld slurmd sinfo sbatch squeue scancel)
  for cmd in "${commands[@]}"; do
    command -v "$cmd" >/dev/null && continue
    # Only then, as checking every package of the project takes seconds.
    if ! bash "$script_dir/install-deps.sh" >"$dir/install.log" 2>&1; then
      unavailable "installing the packages failed; see $dir/install.log"
    fi
    break
  done
  for cmd in "${commands[@]}"; do
    command -v "$cmd" >/dev/null || unavailable "$cmd is not installed"
  done
  id munge >/dev/null 2>&1 || unavailable "there is no user munge for munged"

  node="$(hostname -s)"
  [ -n "$node" ] || unavailable "this machine has no host name"
  port="$(pick_ports)" || unavailable "no two free ports found for slurmctld and slurmd"
  make_mungedir || unavailable "no folder for munged could be made in /tmp"
  write_conf "$node" "$port"

  start_munged || unavailable "munged did not start; see $mungedir/munged.log"
  export SLURM_CONF="$conf"
  slurmctld -f "$conf" >"$dir/slurmctld.out" 2>&1 ||
    unavailable "slurmctld did not start; see $dir/slurmctld.log"
  slurmd -f "$conf" -N "$node" >"$dir/slurmd.out" 2>&1 ||
    unavailable "slurmd did not start; see $dir/slurmd.log"
  why="$(wait_idle)" || unavailable "$why"
  log "one-node cluster $node ready in $dir"
  do_env
}

case "$1" in
  start) do_start ;;
  stop) do_stop ;;
  env) do_env ;;
esac
