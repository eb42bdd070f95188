#!/usr/bin/env bash
# Installs the benchmark framework and the peer libraries the benchmarks compare
# against, only those that are missing. Run by the benchmark build's configure
# step; building and testing the engine need none of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_missing.sh libbenchmark-dev libglib2.0-dev libre2-dev libicu-dev libexpat1-dev libabsl-dev \
  liblmdb-dev libsdsl-dev libdatrie-dev wamerican libfst-dev libmarisa-dev libvectorscan-dev libfoma-dev bison \
  libcld2-dev libstemmer-dev libuchardet-dev darts libxapian-dev
bash scripts/install_missing.sh liburiparser-dev
bash scripts/install_missing.sh libgeos-dev
bash scripts/install_missing.sh libpcre2-dev
bash scripts/install_missing.sh python3-doc
bash scripts/install_missing.sh libprotobuf-dev
# The document filters' peers: unrtf, and pandoc to write the RTF they read.
bash scripts/install_missing.sh unrtf pandoc
bash scripts/install_missing.sh libcurl4-openssl-dev nginx openssl
bash scripts/install_missing.sh libmythes-dev mythes-en-us
bash scripts/install_missing.sh libidn2-dev
# The document filter's peer: SQLite.
bash scripts/install_missing.sh libsqlite3-dev
# The statistical sentiment model's peer: fastText (supervised text classification).
bash scripts/install_missing.sh libfasttext-dev
bash scripts/install_missing.sh libots-dev
# The PDF filter's peer and the tools that make its fixtures.
bash scripts/install_missing.sh libpoppler-cpp-dev groff ghostscript qpdf
bash scripts/install_missing.sh python3-jieba fortunes-zh
# The CJK tagger's peer: MeCab with its UTF-8 IPA dictionary; manpages-ja gives the sentences.
bash scripts/install_missing.sh libmecab-dev mecab-ipadic-utf8 manpages-ja
# The speller loader's peer and its word list.
bash scripts/install_missing.sh libhunspell-dev wamerican
# The spelling quality benchmark's pairs (codespell's dictionary) and hunspell's own dictionary.
bash scripts/install_missing.sh codespell hunspell-en-us
# The support vector machine training's peers: libsvm and liblinear.
bash scripts/install_missing.sh libsvm-dev liblinear-dev
# The duplicate detector's peer pipeline stores its digests in LMDB.
bash scripts/install_missing.sh liblmdb-dev
# The Japanese compile's peer: mecab-dict-index over the mecab-ipadic CSV sources.
bash scripts/install_missing.sh mecab-utils mecab-ipadic
# The Thai tokenizer's peer: libthai, its break dictionary and trietool to list it.
bash scripts/install_missing.sh libthai-dev libthai-data libdatrie1-bin
# The crawl benchmark's peers: wget and httrack.
bash scripts/install_missing.sh wget httrack
# The JSON search benchmark's peers: nlohmann's JSON library and SQLite FTS5.
bash scripts/install_missing.sh nlohmann-json3-dev libsqlite3-dev
# The ranking benchmark's peer: std::partial_sort of libstdc++.
bash scripts/install_missing.sh libstdc++-12-dev
# The scraper parse benchmark's peer: libxml2's HTML and XML parsers with XPath.
bash scripts/install_missing.sh libxml2-dev
# The index client and serve benchmarks' peers: xapian-tcpsrv and Xapian's remote backend.
bash scripts/install_missing.sh xapian-tools libxapian-dev
# The naive Bayes sentiment benchmark's peer: scikit-learn's MultinomialNB.
bash scripts/install_missing.sh python3-sklearn
