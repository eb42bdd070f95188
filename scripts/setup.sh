#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that are
# missing (valgrind: the test command's memory check of the index path). The
# benchmarks' peer libraries are installed by the benchmark build
# (bench/install_peers.sh), not here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_missing.sh cmake ninja-build g++ pkg-config libgtest-dev zlib1g-dev libxml2-dev \
  libpcre2-dev libpsl-dev publicsuffix liblbfgs-dev libssl-dev libcrypt-dev locales libfst-tools wamerican bison ccache valgrind
# libdatrie reads the word tries the Thai dictionary tool takes; libthai's word
# list (libthai-data) is its usual input and libthai its test's point of comparison.
# jieba's dictionary (python3-jieba) is the Chinese dictionary tool's usual input
# and jieba its test's point of comparison.
bash scripts/install_missing.sh libdatrie-dev libthai-dev libthai-data python3-jieba
# The peers that tests start or compare against: nginx, tinyproxy and openssl's
# s_server for the HTTP client, curl against the engine's small web service,
# wget, whose --mirror the crawler's choice of pages is compared with,
# pandoc and unrtf for the RTF filter, GEOS for the shape relations, perl's
# collation tables for the collation order, SQLite for the document filter;
# groff, ghostscript, qpdf and poppler-utils make and read the PDF files the
# PDF filter is checked on; Boost's graph library is the shortest-path oracle
# of the Chinese segmenter's lattice; libsvm is the support-vector trainer's
# oracle (loaded at run time, never linked into the engine) and libsvm-tools'
# svm-train and svm-predict the built sentiment model's; Xapian's Python binding
# indexes the same documents as the index build and the JSON search are checked
# against; nlohmann's JSON library and jq read what the JSON search writes;
# LibreOffice's writer (without its desktop parts: about 100 MB, a few minutes)
# saves the .doc and RTF files the Word and RTF filters are checked on, and
# antiword reads the .doc beside them; enscript prints the landscape listing
# the PDF filter's rotated lines are checked on. MeCab with its IPA dictionary (the CSV
# sources come with mecab-ipadic) is the Japanese segmentation's point of
# comparison.
bash scripts/install_missing.sh curl wget nginx tinyproxy openssl python3 pandoc unrtf libgeos-dev perl libsqlite3-0 \
  groff ghostscript qpdf poppler-utils libboost-graph-dev libsvm-dev libsvm-tools python3-xapian \
  nlohmann-json3-dev jq antiword libreoffice-writer-nogui mecab mecab-ipadic-utf8 enscript

# A decimal-comma locale, so the tests that check C-locale number formatting
# under a host locale have one to switch to.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: no de_DE.UTF-8 locale; locale tests will be skipped"
fi
