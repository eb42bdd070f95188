// Writer specs, the writer registry, the document writer and the link
// deliverer against files in a scratch directory, an in-test document server
// and an in-test HTTP server on 127.0.0.1; the backup records of the file writers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "search/index/doc_sender/doc_sender.h"
#include "entry_fixture.h"
#include "loopback.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/nvdoc_writer.h"
#include "crawler/writers/writer_registry.h"
#include "crawler/writers/writer_spec.h"
#include "net/sockets/skt.h"
#include "base/logger/logger.h"
#include "base/path/path.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// ---- fixtures

writer_spec* make_spec(uint32_t type, const char* rule, std::vector<std::pair<const char*, const char*>> attrs = {}) {
  // The caller frees the result. The type is stored unchecked, so a test can ask for one outside
  // DELIVER_*, as the registry test does with 9.
  writer_spec* s = new_writer_spec();
  set_deliver_type_writer_spec(s, type);
  nvcrawler_filter_rule* r = get_rule_writer_spec(s);
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
  set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
  set_string_nvcrawler_filter_rule(r, rule);
  for (auto& a : attrs) add_attribute_nvcrawler_filter_rule(r, a.first, a.second);
  return s;
}

nvdoc* make_doc(const char* url, const char* body) {
  nvdoc* d = new_nvdoc();
  set_url_nvdoc(d, url);
  set_type_nvdoc(d, NVDOC_TYPE_HTML);
  set_field_nvdoc(d, "body", body, strlen(body));
  set_field_nvdoc(d, "raw", body, strlen(body));
  return d;
}

nvlink* make_link(const char* url) {
  nvlink* l = new_nvlink(nullptr);
  set_url_nvlink(l, url);
  return l;
}

// The data pointer is the vector given to set_sink_logger. Level, module and message are joined by
// single spaces, so tests can compare whole lines such as "2 NVDOC_WRITER Wrote document ...". The
// vector has no lock: the test that writes from several threads attaches no logger.
void keep_line(int32_t level, const char*, const char* module, const char* message, void* data) {
  ((std::vector<std::string>*)data)->push_back(std::to_string(level) + " " + module + " " + message);
}

// A logger whose INFO and WARN lines land in lines.
struct captured_log {
  logger* lg = new_logger();
  std::vector<std::string> lines;
  captured_log() {
    // The sinks hold the address of lines, so a captured_log must stay where it was built.
    set_sink_logger(lg, LOG_INFO, keep_line, &lines);
    set_sink_logger(lg, LOG_WARN, keep_line, &lines);
    // The failed open of a file is logged at this level, as a line starting with 5; without this
    // sink the test of an unopenable file would not see it.
    set_sink_logger(lg, LOG_FATAL, keep_line, &lines);
  }
  // The logger goes first: members are destroyed after this body, so lines outlives the sinks that
  // point at it.
  ~captured_log() { free_logger(lg); }
};

// Runs the test body with the scratch directory as the current directory.
struct in_dir {
  char old[4096];
  explicit in_dir(const std::string& dir) {
    // Going on after a failure would create the relative test files in whatever directory the run
    // started from.
    if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) abort();
  }
  // Tests declare this after their scratch_dir, so it is destroyed first and the process has left
  // the directory by the time the scratch_dir goes.
  ~in_dir() { (void)!chdir(old); }
};

std::string record_of(nvdoc* d) {
  d_string_holder out;
  write_file_record_nvdoc(out.s, d);
  return out.text();
}

// The records with their write times blanked: a record written a second after
// the expected one was made differs only there.
std::string undated(std::string text) {
  // The value up to the end of its line becomes "-", so "QBDATE: 123\n" turns into "QBDATE: -\n"
  // and lengths no longer depend on the time either. The search resumes just behind the key, which
  // stays in place, so the loop moves on. A last line without a newline is left as it is.
  const std::string key = "QBDATE: ";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    text.replace(at + key.size(), end - at - key.size(), "-");
  }
  return text;
}

std::string be32(uint32_t v) {
  uint32_t n = htonl(v);
  // The length is given because the bytes may be zero: be32(18) is 00 00 00 12, which a plain C
  // string would cut at once.
  return std::string((const char*)&n, 4);
}

uint32_t be32_at(const std::string& b, size_t i) {
  // Too few bytes count as 0, so a client that closes early makes the server thread read an empty
  // part instead of reaching past the string.
  if (b.size() < i + 4) return 0;
  uint32_t n;
  memcpy(&n, b.data() + i, 4);
  return ntohl(n);
}

// One exchange on 127.0.0.1: a document-server request (reply may be empty:
// the server then stays silent until the client gives up) or an HTTP request.
struct one_exchange_server {
  // The listener and its port are set before the constructor's body starts the thread, so a test
  // can read port at once. From then on the thread fills request, which tests read through wait().
  int listener = skt_open_loopback(4, 0);
  int port = skt_local_port(listener);
  std::string request;
  std::thread thread;

  explicit one_exchange_server(std::string reply, bool http = false) {
    // The reply is captured by value, since the parameter is gone when the constructor returns
    // while the thread still needs it.
    thread = std::thread([this, reply, http] {
      int conn = skt_accept_with_timeout(listener, 10000000);
      if (conn < 0) return;
      if (http) {
        // Reads byte by byte up to the blank line that ends the headers. A GET has no body, and
        // the client keeps its connection open for the reply, so waiting for the end of the stream
        // would stall both sides.
        while (request.find("\r\n\r\n") == std::string::npos && readable_within(conn, 10000)) {
          std::string b = get_raw(conn, 1);
          if (b.empty()) break;
          request += b;
        }
      } else {
        request = get_raw(conn, 8);
        // After the 8 fixed bytes come two parts, the URL and the document, each led by its length
        // in big-endian form. The prefixes are kept in request, so the test can compare the exact
        // bytes.
        for (int k = 0; k < 2; k++) {
          std::string n = get_raw(conn, 4);
          // A length above 16 MiB (1 << 24) is treated as 0, so a garbled prefix does not make the
          // server wait for data that never comes.
          request += n + get_raw(conn, be32_at(n, 0) > (1u << 24) ? 0 : be32_at(n, 0));
        }
      }
      if (!reply.empty()) put_raw(conn, reply);
      if (http) {
        skt_close(conn);
        return;
      }
      // Holds the connection open until the client sends more, closes it, or the wait runs out.
      // With an empty reply the client must therefore end by its own time-out and not because the
      // server hung up.
      readable_within(conn, 10000);
      get_all(conn);
      skt_close(conn);
    });
  }
  std::string wait() {
    // The join makes it valid to read request, which the thread writes without a lock. The
    // joinable test lets the destructor call this again after a test has done so.
    if (thread.joinable()) thread.join();
    return request;
  }
  ~one_exchange_server() {
    // The thread must have ended before the listener is closed, since it may still be waiting in
    // the accept.
    wait();
    skt_close(listener);
  }
};

std::string percent_decoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // Both digits must be there: for "%41" alone, i + 2 is 2 and the size 3, so it decodes to 'A'.
    // Text is decoded once and '+' stays '+', so an encoder that wrote blanks as '+' would not get
    // its input back.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

int32_t counting_callback(void* item, void* user) {
  ((std::vector<void*>*)user)->push_back(item);
  // Neither 0 nor 1, so a test can tell a result that is passed through from one that is turned
  // into success or failure.
  return 7;
}

// ---- specs through the entry table

TEST(WriterSpec, SlotsMakeFillAndResetASpec) {
  // The functions are reached by their entry numbers, so this test also fails when an entry no
  // longer leads to the function expected there.
  auto make = slot_fn<writer_spec* (*)()>(3058);
  auto reset = slot_fn<void (*)(writer_spec*)>(3233);
  auto release = slot_fn<void (*)(writer_spec*)>(3234);
  auto rule = slot_fn<nvcrawler_filter_rule* (*)(writer_spec*)>(3235);
  auto type = slot_fn<uint32_t (*)(writer_spec*)>(3236);
  auto set_callback = slot_fn<void (*)(writer_spec*, writer_callback_fn, void*)>(3237);
  auto set_type = slot_fn<void (*)(writer_spec*, uint32_t)>(3238);
  auto callback = slot_fn<writer_callback_fn (*)(writer_spec*, void**)>(3065);

  writer_spec* s = make();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(type(s), 0u);
  // Starts as its own address, so the null found afterwards shows that the call stored a value.
  void* user = &user;
  EXPECT_EQ(callback(s, &user), nullptr);
  EXPECT_EQ(user, nullptr);
  ASSERT_NE(rule(s), nullptr);
  EXPECT_STREQ(get_string_nvcrawler_filter_rule(rule(s)), "");

  int data = 0;
  set_string_nvcrawler_filter_rule(rule(s), ".*");
  add_attribute_nvcrawler_filter_rule(rule(s), "address", "out.txt");
  set_type(s, DELIVER_CALLBACK);
  // The user data is an int and not the vector counting_callback expects; that is fine here
  // because the test compares the pointers and does not call the function.
  set_callback(s, counting_callback, &data);
  EXPECT_EQ(type(s), 5u);
  EXPECT_EQ(callback(s, &user), counting_callback);
  EXPECT_EQ(user, &data);

  reset(s);
  EXPECT_EQ(type(s), 0u);
  EXPECT_STREQ(get_string_nvcrawler_filter_rule(rule(s)), "");
  EXPECT_EQ(get_attribute_count_nvcrawler_filter_rule(rule(s)), 0u);
  EXPECT_EQ(callback(s, &user), counting_callback);
  EXPECT_EQ(user, &data);
  release(s);
  release(nullptr);
}

// ---- the registry's table of targets

TEST(WriterRegistry, FileAndSocketSpecsShareTargetsByPathAndAddress) {
  scratch_dir dir;
  in_dir here(dir.path);
  capture_errors errors;
  writer_registry* reg = new_writer_registry(nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Built from getcwd and not from dir.path, whose text may differ when a symbolic link leads to
  // the scratch directory.
  const std::string absolute = std::string(cwd) + "/out.txt";

  writer_spec* relative = make_spec(DELIVER_FILE, ".*", {{"address", "out.txt"}});
  writer_spec* dotted = make_spec(DELIVER_FILE, ".*", {{"address", "./sub/../out.txt"}});
  writer_spec* full = make_spec(DELIVER_FILE, ".*", {{"address", absolute.c_str()}});
  writer_spec* upper = make_spec(DELIVER_FILE, ".*", {{"address", "OUT.txt"}});
  writer_spec* no_address = make_spec(DELIVER_FILE, ".*");
  writer_handle* h = get_handle_writer_registry(reg, relative);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->deliver_type, DELIVER_FILE);
  EXPECT_EQ(std::string(((file_writer*)h->target)->path->buf), absolute);
  EXPECT_EQ(get_handle_writer_registry(reg, full), h);
  EXPECT_EQ(get_handle_writer_registry(reg, dotted), h);
  writer_handle* other = get_handle_writer_registry(reg, upper);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, h);
  EXPECT_EQ(get_handle_writer_registry(reg, no_address), nullptr);
  // Five specs give two writers: relative, dotted and full resolve to one path, upper differs in
  // letter case and gets its own, and no_address gets none.
  EXPECT_EQ(reg->file_writer_count, 2u);
  EXPECT_EQ(reg->handle_count, 2u);

  struct socket_case {
    std::vector<std::pair<const char*, const char*>> attrs;
    bool same;  // the handle of "crawl.example:81"; false: no handle
  } cases[] = {
      {{{"address", "crawl.example:81"}}, true},
      {{{"hostname", "crawl.example"}, {"port", "81"}}, true},
      {{{"address", "crawl.example"}}, false},
      {{{"hostname", "crawl.example"}}, false},
      {{{"address", "crawl.example:http"}}, false},
      {{{"port", "81"}}, false},
  };
  writer_handle* first = nullptr;
  for (const socket_case& c : cases) {
    writer_spec* s = make_spec(DELIVER_SOCKET, ".*", c.attrs);
    writer_handle* got = get_handle_writer_registry(reg, s);
    // The first case sets the handle that the later ones are compared with, so a case that yields
    // a handle has to stay at the head of the table.
    if (!first) first = got;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(got, c.same ? first : nullptr) << c.attrs[0].first << "=" << c.attrs[0].second;
    free_writer_spec(s);
  }
  socket_writer* sw = (socket_writer*)first->target;
  EXPECT_STREQ(sw->client->host->buf, "crawl.example");
  EXPECT_EQ(sw->client->port, 81u);
  // The time-out is in microseconds: 60 s are 60 * 1000000.
  EXPECT_EQ(sw->client->timeout, 60000000u);
  // Two of the six cases yield a handle and both name the same host and port, so one writer serves
  // them; the refused ones leave nothing behind.
  EXPECT_EQ(reg->socket_writer_count, 1u);

  // NOOP, MYSELF and callbacks: one handle per kind, callbacks per (function, data).
  int a = 0, b = 0;
  writer_spec* noop = make_spec(DELIVER_NOOP, ".*");
  writer_spec* myself = make_spec(DELIVER_MYSELF, ".*");
  writer_spec* none = make_spec(DELIVER_NONE, ".*");
  writer_spec* odd = make_spec(9, ".*");
  writer_spec* cb = make_spec(DELIVER_CALLBACK, ".*");
  set_callback_writer_spec(cb, counting_callback, &a);
  writer_handle* n1 = get_handle_writer_registry(reg, noop);
  ASSERT_NE(n1, nullptr);
  // A NOOP handle is kept as a callback handle with a null function. Code that looks at
  // deliver_type therefore has to expect a null target under DELIVER_CALLBACK.
  EXPECT_EQ(n1->deliver_type, DELIVER_CALLBACK);
  EXPECT_EQ(n1->target, nullptr);
  EXPECT_EQ(get_handle_writer_registry(reg, noop), n1);
  writer_handle* m = get_handle_writer_registry(reg, myself);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->deliver_type, DELIVER_MYSELF);
  EXPECT_EQ(get_handle_writer_registry(reg, none), nullptr);
  EXPECT_EQ(get_handle_writer_registry(reg, odd), nullptr);
  writer_handle* c1 = get_handle_writer_registry(reg, cb);
  // The spec and the direct call lead to the same handle, as both give the same function and user
  // data. With &b in place of &a the pair differs and a second handle is made.
  EXPECT_EQ(callback_handle_writer_registry(reg, counting_callback, &a), c1);
  writer_handle* c2 = callback_handle_writer_registry(reg, counting_callback, &b);
  EXPECT_NE(c2, c1);
  EXPECT_NE(c1, n1);

  // A logger set later reaches every target already made.
  captured_log log;
  set_logger_writer_registry(reg, log.lg);
  EXPECT_EQ(h->log, log.lg);
  EXPECT_EQ(((file_writer*)other->target)->log, log.lg);
  EXPECT_EQ(sw->log, log.lg);
  for (writer_spec* s : {relative, dotted, full, upper, no_address, noop, myself, none, odd, cb}) free_writer_spec(s);
  free_writer_registry(reg);
  EXPECT_TRUE(errors.empty());
}

// ---- documents

TEST(NvdocWriter, FileNoopMyselfAndCallbackTargets) {
  scratch_dir dir;
  capture_errors errors;
  captured_log log;
  writer_registry* reg = new_writer_registry(nullptr);
  // The registry only borrows the logger. It is freed by hand at the end of the test, before log
  // goes out of scope.
  set_logger_writer_registry(reg, log.lg);
  const std::string a_path = dir.path + "/a.txt", b_path = dir.path + "/b.txt";
  writer_spec* to_a = make_spec(DELIVER_FILE, "http://a\\.example/.*", {{"address", a_path.c_str()}});
  writer_spec* to_a_too = make_spec(DELIVER_FILE, "http://b\\.example/.*", {{"address", a_path.c_str()}});
  writer_spec* to_b = make_spec(DELIVER_FILE, "http://b\\.example/.*", {{"address", b_path.c_str()}});
  nvdoc_writer* w = new_nvdoc_writer(nullptr, nullptr);
  set_logger_nvdoc_writer(w, log.lg);
  for (writer_spec* s : {to_a, to_a_too, to_b})
    ASSERT_EQ(add_rule_nvdoc_writer(w, get_rule_writer_spec(s), get_handle_writer_registry(reg, s)), 1);
  EXPECT_EQ(w->count, 2u);  // two rules for one path make one entry holding both

  nvdoc* docs[] = {make_doc("http://a.example/1", "one"), make_doc("http://b.example/2", "two ]]> x"),
                   make_doc("http://c.example/3", "three")};
  EXPECT_EQ(write_nvdoc_writer(w, docs[0]), 1);
  EXPECT_EQ(write_nvdoc_writer(w, docs[1]), 1);
  EXPECT_EQ(write_nvdoc_writer(w, docs[2]), 0);  // no rule takes c.example
  EXPECT_EQ(write_nvdoc_writer(w, docs[0]), 1);
  // The second document matches a rule of both entries, so it goes to both files, and to a.txt
  // once. The expected text comes from the document's own record function, so this checks routing
  // and order, not the record format.
  EXPECT_EQ(undated(file_text(a_path)), undated(record_of(docs[0]) + record_of(docs[1]) + record_of(docs[0])));
  EXPECT_EQ(undated(file_text(b_path)), undated(record_of(docs[1])));
  EXPECT_EQ(log.lines[0], "2 NVDOC_WRITER Wrote document from http://a.example/1 to file");

  // NOOP counts as written, MYSELF as not written, a callback gives its result.
  writer_spec* noop = make_spec(DELIVER_NOOP, "http://c\\.example/.*");
  writer_spec* myself = make_spec(DELIVER_MYSELF, "http://d\\.example/.*");
  writer_spec* cb = make_spec(DELIVER_CALLBACK, "http://e\\.example/.*");
  std::vector<void*> seen;
  set_callback_writer_spec(cb, counting_callback, &seen);
  for (writer_spec* s : {noop, myself, cb})
    ASSERT_EQ(add_rule_nvdoc_writer(w, get_rule_writer_spec(s), get_handle_writer_registry(reg, s)), 1);
  nvdoc* d = make_doc("http://d.example/", "d");
  nvdoc* e = make_doc("http://e.example/", "e");
  EXPECT_EQ(write_nvdoc_writer(w, docs[2]), 1);
  EXPECT_EQ(write_nvdoc_writer(w, d), 0);
  // The handle called directly passes on the callback's 7, while the writer below answers 1 for
  // the same document. Each call reaches the callback, so e is seen twice.
  EXPECT_EQ(write_document_writer_handle(get_handle_writer_registry(reg, cb), e), 7);
  EXPECT_EQ(write_nvdoc_writer(w, e), 1);
  EXPECT_EQ(seen, (std::vector<void*>{e, e}));
  // Still the size of the three records from above: the NOOP, MYSELF and callback writes added
  // nothing to the file.
  EXPECT_EQ(file_text(a_path).size(), 2 * record_of(docs[0]).size() + record_of(docs[1]).size());

  // A rule that does not compile adds nothing; clearing keeps the handles.
  writer_spec* bad = make_spec(DELIVER_NOOP, "([");
  // The handle is valid here, the same one the noop spec got, so the 0 comes from the pattern,
  // whose group and bracket are not closed.
  EXPECT_EQ(add_rule_nvdoc_writer(w, get_rule_writer_spec(bad), get_handle_writer_registry(reg, bad)), 0);
  EXPECT_EQ(add_rule_nvdoc_writer(w, get_rule_writer_spec(bad), nullptr), 0);
  const uint64_t handles = reg->handle_count;
  clear_nvdoc_writer(w);
  EXPECT_EQ(w->count, 0u);
  EXPECT_EQ(reg->handle_count, handles);
  EXPECT_EQ(write_nvdoc_writer(w, docs[0]), 0);

  // A file that cannot be opened fails that write with its two lines.
  writer_spec* lost = make_spec(DELIVER_FILE, ".*", {{"address", (dir.path + "/no/such/dir.txt").c_str()}});
  // Adding succeeds although the directory does not exist, because a file is opened on its first
  // write and not when its handle is made. The address came from a temporary string that is
  // already gone, so the rule must hold its own copy.
  ASSERT_EQ(add_rule_nvdoc_writer(w, get_rule_writer_spec(lost), get_handle_writer_registry(reg, lost)), 1);
  // Drops the earlier lines so that the indexes below count from this write.
  log.lines.clear();
  EXPECT_EQ(write_nvdoc_writer(w, docs[0]), 0);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "5 FILE_WRITER Fail to ab+ open file " + dir.path + "/no/such/dir.txt");
  EXPECT_EQ(log.lines[1], "3 NVDOC_WRITER Fail to write document from http://a.example/1 to file");

  testing::internal::CaptureStdout();
  dump_nvdoc_writer(w, stdout);
  // The writer still holds the entry for lost here, yet the expected dump is just the two banner
  // lines.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "************ NVDOC WRITER ************\n************ NVDOC WRITER ************\n");
  for (nvdoc* x : docs) free_nvdoc(x);
  free_nvdoc(d);
  free_nvdoc(e);
  for (writer_spec* s : {to_a, to_a_too, to_b, noop, myself, cb, bad, lost}) free_writer_spec(s);
  // Freed before the registry, which owns the handles that the writer's entries use.
  free_nvdoc_writer(w);
  free_writer_registry(reg);
  EXPECT_TRUE(errors.empty());
}

TEST(NvdocWriter, ThreadsWritingOneFileNeverInterleaveRecords) {
  scratch_dir dir;
  capture_errors errors;
  writer_registry* reg = new_writer_registry(nullptr);
  const std::string path = dir.path + "/flatsite";
  writer_spec* s = make_spec(DELIVER_FILE, ".*", {{"address", path.c_str()}});
  nvdoc_writer* w = new_nvdoc_writer(nullptr, nullptr);
  ASSERT_EQ(add_rule_nvdoc_writer(w, get_rule_writer_spec(s), get_handle_writer_registry(reg, s)), 1);
  constexpr int THREADS = 4, DOCS = 40;
  std::vector<std::string> records[THREADS];
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < DOCS; i++) {
        const std::string url = "http://t" + std::to_string(t) + ".example/" + std::to_string(i);
        // Bodies grow from 100 to 100 + 37 * 39 = 1543 bytes and each thread has its own letter,
        // so a record mixed from two threads could not match an expected one.
        nvdoc* d = make_doc(url.c_str(), std::string(100 + 37 * i, (char)('a' + t)).c_str());
        EXPECT_EQ(write_nvdoc_writer(w, d), 1);
        // Each thread appends to its own vector, so no lock is needed. The record is made after
        // the write and may carry a later second, hence undated on both sides below.
        records[t].push_back(record_of(d));
        free_nvdoc(d);
      }
    });
  for (std::thread& t : threads) t.join();
  // Every record stands whole in the file, each thread's in its own order.
  const std::string text = undated(file_text(path));
  size_t total = 0;
  for (int t = 0; t < THREADS; t++) {
    size_t at = 0;
    for (const std::string& written : records[t]) {
      const std::string r = undated(written);
      // The search starts behind this thread's previous record, so finding them all proves their
      // order; records of other threads in between are skipped.
      at = text.find(r, at);
      ASSERT_NE(at, std::string::npos) << t;
      at += r.size();
      total += r.size();
    }
  }
  // The 160 expected records account for every byte, so the file holds no fragment and no
  // duplicate.
  EXPECT_EQ(text.size(), total);
  free_writer_spec(s);
  free_nvdoc_writer(w);
  free_writer_registry(reg);
  EXPECT_TRUE(errors.empty());
}

TEST(NvdocWriter, SocketTargetSendsTheRawItemForm) {
  capture_errors errors;
  captured_log log;
  struct reply_case {
    std::string reply;
    int32_t written;
    const char* line;
  } cases[] = {
      {be32(0), 1, "2 NVDOC_WRITER Wrote document from http://a.example/x to socket"},
      {be32(1) + be32(4) + "full", 0, "3 NVDOC_WRITER Fail to write document from http://a.example/x to socket"},
      {"", 0, "3 NVDOC_WRITER Fail to write document from http://a.example/x to socket"},
  };
  nvdoc* doc = make_doc("http://a.example/x", "<p>body</p>");
  d_string_holder raw;
  write_item_form_nvdoc(raw.s, doc, 1);
  // A status of 0 means the document was taken. A status of 1, here followed by a 4-byte text, and
  // no answer at all both count as not written and give the same log line.
  for (const reply_case& c : cases) {
    one_exchange_server server(c.reply);
    writer_registry* reg = new_writer_registry(nullptr);
    set_logger_writer_registry(reg, log.lg);
    const std::string port = std::to_string(server.port);
    writer_spec* s = make_spec(DELIVER_SOCKET, ".*", {{"hostname", "127.0.0.1"}, {"port", port.c_str()}});
    writer_handle* h = get_handle_writer_registry(reg, s);
    ASSERT_NE(h, nullptr);
    // A server that never answers must fail within the writer's time-out.
    set_timeout_doc_sender_qix(((socket_writer*)h->target)->client, 300000);
    nvdoc_writer* w = new_nvdoc_writer(nullptr, nullptr);
    ASSERT_EQ(add_rule_nvdoc_writer(w, get_rule_writer_spec(s), h), 1);
    log.lines.clear();
    EXPECT_EQ(write_nvdoc_writer(w, doc), c.written);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], c.line);
    EXPECT_EQ(server.wait(), be32(1) + be32(512) + be32(18) + "http://a.example/x" + be32((uint32_t)raw.s->len) +
                                 raw.text());
    free_nvdoc_writer(w);
    free_writer_spec(s);
    free_writer_registry(reg);
  }
  free_nvdoc(doc);
  EXPECT_TRUE(errors.empty());
}

// ---- links

TEST(LinkDeliver, FileFormsFollowEachOtherWithNoSeparator) {
  scratch_dir dir;
  capture_errors errors;
  writer_registry* reg = new_writer_registry(nullptr);
  const std::string path = dir.path + "/links.xml";
  writer_spec* s = make_spec(DELIVER_FILE, ".*", {{"address", path.c_str()}});
  link_deliver* d = new_link_deliver(nullptr, nullptr);
  ASSERT_EQ(add_rule_link_deliver(d, get_rule_writer_spec(s), get_handle_writer_registry(reg, s)), 1);
  nvlink* a = make_link("http://a.example/1");
  nvlink* b = make_link("http://b.example/2");
  // Gives the second link a text, so the two forms differ in more than their URL.
  set_text_nvlink(b, "two");
  EXPECT_EQ(deliver_link_deliver(d, a), 1);
  EXPECT_EQ(deliver_link_deliver(d, b), 1);
  d_string_holder fa, fb;
  write_link_form_nvlink(fa.s, a);
  write_link_form_nvlink(fb.s, b);
  const std::string text = file_text(path);
  EXPECT_EQ(text, fa.text() + fb.text());
  EXPECT_NE(text.find("</link><link>"), std::string::npos);

  // A MYSELF delivery answers 1 even when no crawler's queue takes the link.
  writer_spec* myself = make_spec(DELIVER_MYSELF, ".*");
  // Takes the file rule out first, so the answer below comes from the MYSELF target alone.
  clear_link_deliver(d);
  ASSERT_EQ(add_rule_link_deliver(d, get_rule_writer_spec(myself), get_handle_writer_registry(reg, myself)), 1);
  EXPECT_EQ(deliver_link_deliver(d, a), 1);
  EXPECT_TRUE(errors.empty());

  testing::internal::CaptureStdout();
  dump_link_deliver(d, stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "************ LINK DELIVER ************\n************ LINK DELIVER ************\n");
  free_nvlink(a);
  free_nvlink(b);
  free_writer_spec(s);
  free_writer_spec(myself);
  free_link_deliver(d);
  free_writer_registry(reg);
}

TEST(LinkDeliver, AddUrlRequestCarriesTheEncodedUrlAndToken) {
  capture_errors errors;
  captured_log log;
  // Holds characters that have a meaning of their own in a request line or query, and a fragment
  // that looks like another path of the service. All of it has to arrive inside the url parameter.
  const char* url = "http://a.example/p?x=1&y=a+b;c=%41#/webadmin/Shutdown";
  // The body is 10 characters and a newline, which makes the Content-Length of 11.
  const std::string ok_reply = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"code\":0}\n";
  struct token_case {
    const char* token;
    std::string tail;
  } cases[] = {{nullptr, ""}, {"s3cr&t=1", "&token=s3cr%26t%3D1"}};
  for (const token_case& c : cases) {
    one_exchange_server server(ok_reply, true);
    writer_registry* reg = new_writer_registry(nullptr);
    set_logger_writer_registry(reg, log.lg);
    // Must outlive make_spec, since attrs holds a bare pointer into it.
    const std::string address = "127.0.0.1:" + std::to_string(server.port);
    std::vector<std::pair<const char*, const char*>> attrs = {{"address", address.c_str()}};
    if (c.token) attrs.push_back({"token", c.token});
    writer_spec* s = make_spec(DELIVER_SOCKET, ".*", attrs);
    link_deliver* d = new_link_deliver(nullptr, nullptr);
    ASSERT_EQ(add_rule_link_deliver(d, get_rule_writer_spec(s), get_handle_writer_registry(reg, s)), 1);
    nvlink* l = make_link(url);
    // Read back from the link, so the comparison does not depend on whether setting the URL
    // changes its text.
    const std::string sent_url = get_url_nvlink(l);
    log.lines.clear();
    EXPECT_EQ(deliver_link_deliver(d, l), 1);
    const std::string request = server.wait();
    const std::string head = "GET /webadmin/AddUrl?url=";
    // Stops the test here on a wrong start, since the cuts below count from the length of head.
    ASSERT_EQ(request.compare(0, head.size(), head), 0) << request;
    const std::string target = request.substr(0, request.find(" HTTP/1.0\r\n"));
    // What lies between the fixed head and the expected tail, so without a token it runs to the
    // end of the target.
    const std::string value = target.substr(head.size(), target.size() - head.size() - c.tail.size());
    EXPECT_EQ(target.substr(target.size() - c.tail.size()), c.tail);
    EXPECT_EQ(value.find_first_of("&#+;/?=%", 0) , value.find('%'));  // only escapes remain
    // One round of decoding must give the URL back: its own "%41" has to travel as "%2541", or it
    // would come out here as "A".
    EXPECT_EQ(percent_decoded(value), sent_url);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "2 NVLINK_DELIVER Deliver link " + sent_url + " to socket");
    free_nvlink(l);
    free_writer_spec(s);
    free_link_deliver(d);
    free_writer_registry(reg);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LinkDeliver, UrlWithLineBreakIsNotSent) {
  capture_errors errors;
  captured_log log;
  int listener = skt_open_loopback(4, 0);
  writer_registry* reg = new_writer_registry(nullptr);
  set_logger_writer_registry(reg, log.lg);
  const std::string address = "127.0.0.1:" + std::to_string(skt_local_port(listener));
  writer_spec* s = make_spec(DELIVER_SOCKET, ".*", {{"address", address.c_str()}});
  writer_handle* h = get_handle_writer_registry(reg, s);
  nvlink* l = make_link("http://a.example/");
  set_url_nvlink(l, "http://a.example/x\r\nHost: evil");
  // Makes sure the line break survived the setter; if it had been stripped, the checks below would
  // prove nothing.
  ASSERT_NE(strpbrk(get_url_nvlink(l), "\r\n"), nullptr);
  EXPECT_EQ(deliver_link_writer_handle(h, l), 0);
  // A listening socket becomes readable when a connection waits to be accepted. Nothing accepts
  // here, so false means the client did not even connect.
  EXPECT_FALSE(readable_within(listener, 0));
  ASSERT_EQ(log.lines.size(), 1u);
  // The failure line must not carry the URL's carriage return into the log.
  EXPECT_EQ(log.lines[0].find('\r'), std::string::npos);
  EXPECT_EQ(log.lines[0].rfind("3 NVLINK_DELIVER Fail to deliver link ", 0), 0u);
  free_nvlink(l);
  free_writer_spec(s);
  free_writer_registry(reg);
  skt_close(listener);
}

// ---- backup records

std::string saved(writer_registry* reg) {
  FILE* f = tmpfile();
  EXPECT_EQ(save_writer_registry(reg, f), 1);
  std::vector<uint8_t> b = stream_contents(f);
  fclose(f);
  return std::string(b.begin(), b.end());
}

int32_t restore_from(writer_registry* reg, const std::string& bytes) {
  FILE* f = stream_with(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  int32_t ok = restore_writer_registry(reg, f);
  fclose(f);
  return ok;
}

TEST(WriterRegistryBackup, SaveAndRestoreFileWriters) {
  scratch_dir dir;
  capture_errors errors;
  writer_registry* reg = new_writer_registry(nullptr);
  // An empty registry saves its count alone, a u64 of 0, and restoring that succeeds.
  EXPECT_EQ(saved(reg), std::string(8, '\0'));
  EXPECT_EQ(restore_from(reg, std::string(8, '\0')), 1);
  EXPECT_EQ(reg->file_writer_count, 0u);

  const std::string a = dir.path + "/a.out", b = dir.path + "/b.out", never = dir.path + "/never.out";
  writer_spec* sa = make_spec(DELIVER_FILE, ".*", {{"address", a.c_str()}});
  writer_spec* sb = make_spec(DELIVER_FILE, ".*", {{"address", b.c_str()}});
  writer_spec* sn = make_spec(DELIVER_FILE, ".*", {{"address", never.c_str()}});
  // These pointers hold only until the restore below, which drops every target; after it the
  // writer is looked up again as ra.
  file_writer* wa = (file_writer*)get_handle_writer_registry(reg, sa)->target;
  file_writer* wb = (file_writer*)get_handle_writer_registry(reg, sb)->target;
  // Makes a writer that is never written to, so at the save it has no file yet but still counts as
  // the third record.
  get_handle_writer_registry(reg, sn);
  std::string big(3000, 'x');
  // As 7 is odd, i * 7 cut to a byte runs through all 256 values, zero and newline among them, so
  // the content is checked as binary.
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7);
  ASSERT_EQ(write_file_writer(wa, "first ", 6), 6u);
  ASSERT_EQ(write_file_writer(wb, big.data(), big.size()), big.size());
  const std::string backup = saved(reg);
  // The save closed and reopened the open files: appending goes on.
  ASSERT_EQ(write_file_writer(wa, "second", 6), 6u);
  EXPECT_EQ(file_text(a), "first second");
  // The count 3 in little-endian form. The length 8 is needed because the literal contains zero
  // bytes.
  EXPECT_EQ(backup.substr(0, 8), std::string("\3\0\0\0\0\0\0\0", 8));

  // Restore rebuilds the files as they were at the save, and a second save gives the same bytes.
  unlink(a.c_str());
  // With both files gone, what is read below must come from the backup and not from what was on
  // disk.
  unlink(b.c_str());
  ASSERT_EQ(restore_from(reg, backup), 1);
  EXPECT_EQ(reg->file_writer_count, 3u);
  EXPECT_EQ(reg->handle_count, 0u);
  // Without "second", which was appended after the save.
  EXPECT_EQ(file_text(a), "first ");
  EXPECT_EQ(file_text(b), big);
  // Restoring creates the file of the third writer too, empty, although it did not exist when the
  // backup was made.
  EXPECT_TRUE(file_exists(never.c_str()));
  EXPECT_EQ(file_text(never), "");
  EXPECT_EQ(saved(reg), backup);
  // The restored writer appends to its file.
  file_writer* ra = (file_writer*)get_handle_writer_registry(reg, sa)->target;
  ASSERT_EQ(write_file_writer(ra, "more", 4), 4u);
  EXPECT_EQ(file_text(a), "first more");
  // The lookup by path found the restored writer; a fourth would mean two writers on one file.
  EXPECT_EQ(reg->file_writer_count, 3u);
  EXPECT_TRUE(errors.empty());

  // Truncated and inflated records fail without reading past the stream.
  const std::string one = std::string("\1\0\0\0\0\0\0\0", 8);
  const std::string x1 = dir.path + "/x1";
  // The path in write_d_string form: two little-endian u32 values, the first counting the closing
  // zero byte and the second not, then the text and that zero.
  const std::string x1_record = le32_text((uint32_t)x1.size() + 1) + le32_text((uint32_t)x1.size()) + x1 + '\0';
  struct bad_case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no count", std::string(5, '\0')},
      {"huge count", std::string(8, '\xff')},
      {"count past the records", std::string("\5\0\0\0\0\0\0\0", 8) + std::string(20, '\0')},
      {"path cut", one + le32_text(64) + le32_text(10) + "abc"},
      {"path length past the end", one + le32_text(0x7fffffff) + le32_text(3) + "abc"},
      {"size missing", one + x1_record},
      {"size past the end", one + x1_record + std::string("\xff\xff\xff\xff\xff\xff\0\0", 8) + "abc"},
      {"content cut", one + x1_record + std::string("\x10\0\0\0\0\0\0\0", 8) + "abc"},
      {"second record cut", std::string("\2\0\0\0\0\0\0\0", 8) + x1_record + std::string(8, '\0') + "abc"},
  };
  // Each case claims more than it holds. "content cut", for example, announces 0x10 = 16 bytes and
  // has 3, and "path length past the end" announces 0x7fffffff with 3 present.
  for (const bad_case& c : cases) {
    // The captured errors pile up over the cases, so without this errors[0] would be the message
    // of an earlier one.
    errors.clear();
    EXPECT_EQ(restore_from(reg, c.bytes), 0) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors[0].second, "Incorrect file type") << c.name;
    // A restore drops the old targets before it reads, so neither the three writers from above nor
    // those of the case before are counted; at most the writer of the first record is left.
    EXPECT_LE(reg->file_writer_count, 1u) << c.name;
  }
  for (writer_spec* s : {sa, sb, sn}) free_writer_spec(s);
  free_writer_registry(reg);
}

}  // namespace
