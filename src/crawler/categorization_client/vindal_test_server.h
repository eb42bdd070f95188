// Test helper: a categorization server played from a transcript on
// 127.0.0.1 (kernel-chosen port) by a thread of the test. Each connection has
// its script of steps: 'S' sends the text, 'R' expects exactly the text from
// the client, 'C' closes the connection there. After its script the
// connection must be closed by the client with nothing more sent. Every wait is bounded; problems are collected and
// read after the thread is joined.
#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback.h"
#include "net/sockets/skt.h"

namespace vindal_test {

struct step {
  char op;  // 'S' send, 'R' receive exactly, 'C' close at once
  std::string text;
};
typedef std::vector<step> script;

inline script operator+(script a, const script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr int WAIT_MS = 10000;

// Up to n bytes, each wait bounded; fewer at the close or a time-out.
inline std::string receive(int fd, size_t n) {
  std::string out;
  char buf[4096];
  while (out.size() < n) {
    if (!readable_within(fd, WAIT_MS)) break;
    ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.append(buf, (size_t)r);
  }
  return out;
}

// Everything until the peer closes (bounded wait).
inline std::string receive_to_close(int fd) {
  std::string out;
  char buf[4096];
  while (readable_within(fd, WAIT_MS)) {
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) return out;
    out.append(buf, (size_t)r);
  }
  return out + "<no close>";
}

struct scripted_server {
  int listener = -1;
  int port = -1;
  std::vector<script> connections;
  std::vector<std::string> problems;
  std::thread thread;

  explicit scripted_server(std::vector<script> scripts) : connections(std::move(scripts)) {
    listener = skt_open_loopback(4, 0);
    port = skt_local_port(listener);
    thread = std::thread([this] { run(); });
  }
  ~scripted_server() { finish(); }
  scripted_server(const scripted_server&) = delete;
  scripted_server& operator=(const scripted_server&) = delete;

  void run() {
    for (size_t k = 0; k < connections.size(); k++) {
      int fd = skt_accept_with_timeout(listener, WAIT_MS * 1000u);
      if (fd < 0) {
        problems.push_back("connection " + std::to_string(k) + " never came");
        return;
      }
      play(fd, connections[k], k);
      ::close(fd);
    }
  }

  void play(int fd, const script& s, size_t k) {
    std::string where = "connection " + std::to_string(k) + ": ";
    for (const step& st : s) {
      if (st.op == 'C') return;
      if (st.op == 'S') {
        put_raw(fd, st.text);
        continue;
      }
      std::string got = receive(fd, st.text.size());
      if (got != st.text) {
        problems.push_back(where + "expected [" + st.text + "] got [" + got + "]");
        return;
      }
    }
    std::string rest = receive_to_close(fd);
    if (!rest.empty()) problems.push_back(where + "unexpected [" + rest + "]");
  }

  // Joins the thread; every problem, one per line ("" when the transcripts held).
  std::string finish() {
    if (thread.joinable()) thread.join();
    if (listener >= 0) ::close(listener);
    listener = -1;
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    return all;
  }
};

// ---- transcript pieces

inline std::string greeting(int minor) {
  return "QUENBRIX categories/concepts server\nProtocol version 3." + std::to_string(minor) + "\nOK\n";
}

inline std::string numbered(const char* count_key, const char* current_key, const std::vector<std::string>& names) {
  std::string s = std::string(count_key) + std::to_string(names.size()) + "\n";
  for (size_t i = 0; i < names.size(); i++) s += std::to_string(i + 1) + ". " + names[i] + "\n";
  if (!names.empty()) s += std::string(current_key) + names[0] + "\n";
  return s + "OK\n";
}

struct projects {
  std::vector<std::string> mcat, concepts, ruxo;
};

// The greeting, and the listing the first connection of a client makes.
inline script connection_start(int minor, const projects* listed) {
  script s = {{'S', greeting(minor)}};
  if (!listed) return s;
  s.push_back({'R', "LIST_MCAT_PROJECTS\n"});
  s.push_back({'S', numbered("NB_MCAT_PROJECTS: ", "CURRENT_MCAT_PROJECT: ", listed->mcat)});
  s.push_back({'R', "LIST_CONCEPTS_PROJECTS\n"});
  s.push_back({'S', numbered("NB_CONCEPTS_PROJECTS: ", "CURRENT_CONCEPTS_PROJECT: ", listed->concepts)});
  if (minor >= 7) {
    s.push_back({'R', "LIST_RUXO_PROJECTS\n"});
    s.push_back({'S', numbered("NB_RUXO_PROJECTS: ", "CURRENT_RUXO_PROJECT: ", listed->ruxo)});
  }
  return s;
}

inline std::string document(const std::string& doc) {
  return "DOCUMENT$ " + std::to_string(doc.size()) + "\n" + doc;
}

// The categorization lines a crawler's request sends at 3.minor, up to the document.
inline std::string categorization_lines(int minor, const std::string& doc) {
  std::string s = "FEEDBACK N\n";
  if (minor >= 1) s += "SET_GET_MCAT_METADATA Y\n";
  if (minor >= 2)
    s += "SET_GET_MCAT_UNIQUEID_METADATA Y\nSET_GET_MCAT_COMMENTS_METADATA Y\nSET_GET_MCAT_LINKS_METADATA Y\n"
         "SET_GET_MCAT_AUTHOR_METADATA Y\nSET_GET_MCAT_CDATE_METADATA Y\nSET_GET_MCAT_MDATE_METADATA Y\n"
         "SET_MCAT_LONGEST_MATCH Y\n";
  if (minor >= 3) s += "SET_MCAT_RELEVANCY_TYPE 2\nSET_USE_MCAT_RELEVANCY_CUTOFF N\n";
  if (minor >= 4) s += "SET_GET_MCAT_RULESTATUS_METADATA Y\n";
  if (minor >= 5) s += "SET_SKIP_QUALIFIER_MATCH_POSITIONS N\n";
  return s + document(doc) + "SET_DOCUMENT_FORMAT text\nSET_GET_MATCH_POSITIONS N\n";
}

inline std::string concepts_lines(int minor, const std::string& doc) {
  std::string s = "FEEDBACK N\nSET_DOCUMENT_FORMAT text\nSET_DOCUMENT_ENCODING UTF-8\n";
  if (minor >= 3) s += "SET_USE_CONCEPTS_RELEVANCY_CUTOFF N\n";
  if (minor >= 10)
    s += "SET_GET_CONCEPTS_METADATA Y\nSET_GET_CONCEPTS_UNIQUEID_METADATA Y\nSET_GET_CONCEPTS_COMMENTS_METADATA Y\n"
         "SET_GET_CONCEPTS_LINKS_METADATA Y\nSET_GET_CONCEPTS_AUTHOR_METADATA Y\nSET_GET_CONCEPTS_CDATE_METADATA Y\n"
         "SET_GET_CONCEPTS_MDATE_METADATA Y\nSET_GET_CONCEPTS_RULESTATUS_METADATA Y\n";
  return s + document(doc);
}

inline std::string ruxo_lines(int minor, const std::string& doc) {
  std::string s =
      "FEEDBACK N\nSET_DOCUMENT_FORMAT text\nSET_DOCUMENT_ENCODING UTF-8\nSET_RUXO_WORD_CONCORDANCE 0\n"
      "SET_RUXO_CHAR_CONCORDANCE 0\nSET_RUXO_MATCH_TYPE 0\nSET_RUXO_LONGEST_MATCH_TYPE 0\n"
      "SET_RUXO_REMOVE_DUPLICATE_PREDICATES N\nSET_RUXO_WITH_CONCORDANCE N\n";
  if (minor >= 15) s += "SET_RUXO_OUTPUT_CANONICAL_LABEL N\n";
  return s + document(doc);
}

// The error retrieval at the end of an exchange (3.5 and later): no error.
inline script no_error(int minor) {
  if (minor < 5) return {};
  return {{'R', "GET_ERROR\n"}, {'S', "END_MSG\n"}};
}

}  // namespace vindal_test
