#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet (apt, as root or
# through sudo). When another install holds the package manager's lock, it
# waits for it with a message, at most RVQB_APT_LOCK_WAIT seconds (default
# 900), trying again every RVQB_APT_LOCK_RETRY seconds (default 5).
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
wait_limit=${RVQB_APT_LOCK_WAIT:-900}
retry=${RVQB_APT_LOCK_RETRY:-5}

# apt_run ARGS...: apt-get ARGS, again while the failure is another process's
# lock, until the wait's limit.
apt_run() {
  local start=$SECONDS err status
  err=$(mktemp)
  while true; do
    status=0
    # Its errors go to a file first, then on: read through a pipe to tee, the
    # file could still be short of the lock message when it is searched.
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout="$retry" "$@" 2>"$err" ||
      status=$?
    cat "$err" >&2
    if [ $status -eq 0 ]; then
      rm -f "$err"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$err"; then
      rm -f "$err"
      return $status
    fi
    if [ $((SECONDS - start)) -ge "$wait_limit" ]; then
      echo "install_missing.sh: the package manager's lock was still held after ${wait_limit} s; giving up" >&2
      rm -f "$err"
      return $status
    fi
    echo "install_missing.sh: another package install holds the package manager's lock; waiting (at most ${wait_limit} s)" >&2
    sleep "$retry"
  done
}

apt_run update
apt_run install -y --no-install-recommends "${missing[@]}"
