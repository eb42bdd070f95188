#!/bin/sh
# The README's worked path, as a user takes it: a small site served on
# loopback, one page fetched with examples/fetch.c, then the site crawled with
# examples/crawl.c from a configuration file.
#   site_test.sh FETCH_PROGRAM CRAWL_PROGRAM
set -eu
fetch="$1" crawl="$2"
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/site/a" "$dir/site/private"
cat > "$dir/site/index.html" <<'HTML'
<html><head><title>Index page</title></head><body>
<a href="a/one.html#top">one</a> <a href="a//two.html">two</a> <a href="private/no.html">no</a>
<a href="mailto:someone@example.org">mail</a>
</body></html>
HTML
printf '<html><body><a href="two.html">two</a> <a href="/index.html">up</a></body></html>\n' > "$dir/site/a/one.html"
printf '<html><body>two</body></html>\n' > "$dir/site/a/two.html"
printf '<html><body>private</body></html>\n' > "$dir/site/private/no.html"
printf 'User-agent: *\nDisallow: /private/\n' > "$dir/site/robots.txt"
python3 "$here/serve_site.py" "$dir/port" "$dir/site" &
pid=$!
i=0
while [ ! -s "$dir/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
port="$(cat "$dir/port")"
site="http://127.0.0.1:$port"

"$fetch" "$site/index.html" > "$dir/fetch.out"
grep -q '^status 200$' "$dir/fetch.out"
grep -q 'Index page' "$dir/fetch.out"

cat > "$dir/crawl.xml" <<XML
<crawler name="example" nb-threads="1">
  <seed-urls><url>$site/index.html</url></seed-urls>
  <restricted-regexes><regex>^http://127\.0\.0\.1:$port/</regex></restricted-regexes>
  <comply-robot enable="true"/>
  <user-agent name="rvqb-example/1.0"/>
  <interval-between-connections value="0"/>
  <net-timeout value="5" transfer="20"/>
  <work-dir path="$dir/work"/>
</crawler>
XML
"$crawl" "$dir/crawl.xml" > "$dir/crawl.out"
for line in "$site/index.html 200" "$site/a/one.html 200" "$site/a/two.html 200" \
            "$site/private/no.html is excluded by robots.txt" "documents: $dir/work/flatsite"; do
  grep -qxF "$line" "$dir/crawl.out" || { echo "missing: $line"; cat "$dir/crawl.out"; exit 1; }
done
# Each page once, however its links spell it; the service's token kept for its owner.
[ "$(grep -c "^$site/a/two.html 200\$" "$dir/crawl.out")" = 1 ]
[ "$(stat -c %a "$dir/work/admin-token")" = 600 ]

# A crawl paced two seconds a page, its output in a file, stopped by SIGTERM
# after its first line and resumed: the line is there at once, the stop
# writes the backup and ends the program normally, and the resume fetches
# what is left, each page once over the two runs.
cat > "$dir/slow.xml" <<XML
<crawler name="slow" nb-threads="1">
  <seed-urls><url>$site/index.html</url></seed-urls>
  <comply-robot enable="true"/>
  <user-agent name="rvqb-example/1.0"/>
  <interval-between-connections value="2"/>
  <net-timeout value="5" transfer="20"/>
  <work-dir path="$dir/slow-work"/>
</crawler>
XML
"$crawl" "$dir/slow.xml" > "$dir/slow.out" 2> "$dir/slow.err" &
cpid=$!
i=0
while ! grep -qxF "$site/index.html 200" "$dir/slow.out" && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
grep -qxF "$site/index.html 200" "$dir/slow.out" || { echo "no line while crawling"; kill -9 $cpid; exit 1; }
kill -TERM $cpid
st=0
wait $cpid || st=$?
[ $st = 0 ] || { echo "the stopped crawl ended with $st"; cat "$dir/slow.err"; exit 1; }
[ -s "$dir/slow-work/copy/nvcrawler.backup" ] || { echo "no backup after the stop"; exit 1; }
if grep -qxF "$site/a/two.html 200" "$dir/slow.out"; then echo "the stop came too late"; exit 1; fi
"$crawl" "$dir/slow.xml" resume > "$dir/resume.out"
cat "$dir/slow.out" "$dir/resume.out" > "$dir/both.out"
for page in index.html a/one.html a/two.html; do
  [ "$(grep -cxF "$site/$page 200" "$dir/both.out")" = 1 ] || { echo "not once: $page"; cat "$dir/both.out"; exit 1; }
done
echo "worked path ok"
