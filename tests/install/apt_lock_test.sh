#!/bin/sh
# The set-up waits for the package manager's lock instead of failing: with an
# apt-get that finds the lock held twice, install_missing.sh says it waits
# and then installs; with a lock held past the wait's limit it gives up with
# apt-get's status; any other failure is not retried.
#   apt_lock_test.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in apt-get: fails with apt's lock message while the count file
# holds a number above 0, counting down; "fail" in it fails another way.
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
n=$(cat "$COUNT")
if [ "$n" = fail ]; then echo "E: Unable to locate package" >&2; exit 100; fi
echo "$*" >> "$CALLS"
if [ "$n" -gt 0 ]; then
  echo $((n - 1)) > "$COUNT"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)" >&2
  exit 100
fi
STUB
chmod +x "$work/bin/apt-get"
export COUNT="$work/count" CALLS="$work/calls" RVQB_APT_LOCK_RETRY=0 PATH="$work/bin:$PATH"
package=rvqb-no-such-package-for-the-lock-test

echo 2 > "$COUNT"
bash "$src/scripts/install_missing.sh" "$package" 2> "$work/err"
grep -q "holds the package manager's lock; waiting" "$work/err" || { cat "$work/err"; exit 1; }
grep -q " install -y --no-install-recommends $package$" "$CALLS" || { cat "$CALLS"; exit 1; }

echo 1000000 > "$COUNT"
status=0
RVQB_APT_LOCK_WAIT=0 bash "$src/scripts/install_missing.sh" "$package" 2> "$work/err" || status=$?
test "$status" -eq 100 || { echo "status $status after the wait's limit"; exit 1; }
grep -q "still held after 0 s; giving up" "$work/err" || { cat "$work/err"; exit 1; }

echo fail > "$COUNT"
: > "$CALLS"
status=0
bash "$src/scripts/install_missing.sh" "$package" 2> "$work/err" || status=$?
test "$status" -eq 100 || { echo "status $status for another failure"; exit 1; }
! grep -q waiting "$work/err" || { echo "another failure was retried"; exit 1; }
