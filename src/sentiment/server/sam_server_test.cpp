// The sentiment server over real loopback connections: the line protocol,
// hostile and vanishing peers, and sessions driven directly on a socket pair.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <sys/socket.h>

#include <regex>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "sentiment/server/sam_server.h"
#include "sentiment/server/sam_server_test_util.h"
#include "sentiment/server/sam_session.h"
#include "base/array/ptr_array.h"
#include "threads/sync/mutex_cond.h"
#include "test_support.h"

namespace {

using namespace sam_server_test;
using lines = std::vector<std::string>;

// Files under dir (recursively), by path relative to it.
std::vector<std::string> files_under(const std::string& dir) {
  std::vector<std::string> out;
  // find prints each path with a leading "./", and sort makes two listings comparable. dir goes
  // into the shell command in single quotes, so it must not hold one itself. Directories are not
  // listed.
  FILE* p = popen(("cd '" + dir + "' && find . -type f | sort").c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) {
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    out.push_back(s);
  }
  if (p) pclose(p);
  return out;
}

// A session driven handler by handler over a socket pair; the test holds the peer end.
struct pair_session {
  // Declared first, so it is destroyed last: the session made on c.server is freed in the
  // destructor's body while the server still exists.
  configured c;
  int ends[2] = {-1, -1};
  sam_server_session* s = nullptr;
  pair_session() {
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    s = new_sam_server_session(c.server, ends[0]);
  }
  ~pair_session() {
    free_sam_server_session(s);
    for (int e : ends)
      if (e >= 0) close(e);
  }
  // Looks the word up in the command table and runs the handler on the test's own thread, past the
  // dispatcher: takes_argument is not checked and no OK or ERROR line follows. An unknown word
  // fails the test and gives -2, a value apart from the 0 and -1 that the tests expect.
  int32_t call(const std::string& word, const char* argument = nullptr) {
    for (const sam_server_command* k = sam_server_commands; k->word; k++)
      if (word == k->word) return k->handler(s, argument);
    ADD_FAILURE() << word;
    return -2;
  }
  void peer_sends(const std::string& bytes) { put_raw(ends[1], bytes); }
  void peer_closes() {
    // Only the sending direction is closed: the session reads an end of input, while sent() can
    // still collect its replies.
    shutdown(ends[1], SHUT_WR);
  }
  // Everything the session has sent so far.
  std::string sent() {
    std::string out;
    char buf[4096];
    // A wait of 0 takes only what has already arrived. That is enough because call() returns after
    // the handler has done its sending.
    while (skt_wait_readable(ends[1], 0)) {
      ssize_t r = recv(ends[1], buf, sizeof buf, MSG_DONTWAIT);
      if (r <= 0) break;
      out.append(buf, (size_t)r);
    }
    return out;
  }
  std::string document() const { return std::string(s->document->buf, s->document->len); }
};

// Waits (at most 10 s) until the server runs no session.
bool idle(sam_server* server) {
  bool done = false;
  lock_mutex_cond(server->sessions);
  // Up to 100 rounds of 100 ms. live_sessions is read under its mutex before each round, so the
  // signal of one ending session does not end the wait while others still run.
  for (int i = 0; i < 100 && !(done = server->live_sessions == 0); i++) timed_wait_mutex_cond(server->sessions, 100);
  unlock_mutex_cond(server->sessions);
  return done;
}

// Every line until the server closes the connection.
lines all_lines(raw& k) {
  lines out;
  for (int i = 0; i < 1000; i++) {
    std::string l = k.next();
    if (l == "<none>") break;
    out.push_back(l);
  }
  return out;
}

TEST(SamServerProtocol, CommandsAndReplies) {
  capture_errors errors;
  running r;
  r.add_project("a");
  r.add_project("b");
  r.add_project("c");
  r.start();
  ASSERT_EQ(r.names(), (lines{"a", "b", "c"}));
  raw k(r.port);
  struct row {
    std::string command;
    lines reply;
  } rows[] = {
      {"PING", {"# pong", "OK"}},
      {"LIST_SAM_PROJECTS", {"NB_SAM_PROJECTS: 3", "1. a", "2. b", "3. c", "CURRENT_SAM_PROJECT: 1", "OK"}},
      {"SET_SAM_PROJECT 0", {"# Argument must be a number between 1 and 3 (inclusive).", "ERROR"}},
      {"SET_SAM_PROJECT 0x2", {"# Current SAM project is #2 (b).", "OK"}},
      {"LIST_SAM_PROJECTS", {"NB_SAM_PROJECTS: 3", "1. a", "2. b", "3. c", "CURRENT_SAM_PROJECT: 2", "OK"}},
      {"SET_SAM_PROJECT_BY_NAME B", {"# Unknown SAM project name: 'B'.", "ERROR"}},
      {"SET_SAM_PROJECT_BY_NAME c", {"OK"}},
      {"SET_DOCUMENT_FORMAT HTML", {"# Document will be parsed as HTML.", "OK"}},
      {"SET_DOCUMENT_FORMAT pdf",
       {"# Unrecognized document format \"pdf\".", "# (Valid formats include \"text\", \"xml\", and \"html\".)",
        "ERROR"}},
      {"GET_ERROR", {"END_MSG", "OK"}},
      {"NOPE", {"# Invalid command", "ERROR"}},
      {"PING now", {"# This command does not take an argument.", "ERROR"}},
      {"SET_SAM_PROJECT", {"# This command requires an argument.", "ERROR"}},
      {"PING\r", {"# Invalid command", "ERROR"}},
      {"SET_RULE_CONTRIBUTION 0.5", {"OK"}},
  };
  // The rows run in order on one connection, and later ones depend on earlier ones:
  // LIST_SAM_PROJECTS reports project 2 only after SET_SAM_PROJECT 0x2, which also shows that
  // numbers may be hexadecimal. GET_ERROR finds nothing although commands before it failed,
  // because those refusals leave no stored error text. "PING\r" is refused since the carriage
  // return stays part of the command word.
  for (const row& w : rows) EXPECT_EQ(k.command(w.command), w.reply) << w.command;

  // ANALYZE: RET_LEN counts exactly the bytes that follow, control bytes dropped.
  k.send("DOCUMENT$ 24\n");
  EXPECT_EQ(k.next(), "# Reading 24 bytes of binary document data.");
  EXPECT_EQ(k.next(), "READY");
  // The text is exactly 24 bytes with the control byte counted, and no line feed ends it: the
  // count alone tells the server where the document stops.
  k.send(std::string("good great \x07 fine bad ok"));
  EXPECT_EQ(k.until_status(), (lines{"OK"}));
  k.send("ANALYZE\n");
  std::string head = k.next();
  ASSERT_EQ(head.rfind("RET_LEN: ", 0), 0u) << head;
  size_t n = std::stoul(head.substr(9));
  std::string body = get_raw(k.sock, n);
  EXPECT_EQ(body.size(), n);
  EXPECT_NE(body.find("<"), std::string::npos);
  EXPECT_EQ(body.find('\x07'), std::string::npos);
  // A wrong length would move result text into these lines or swallow one of them, so finding
  // exactly two also proves the count.
  lines rest = k.until_status();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].rfind("# Compute sentiment of document in ", 0), 0u);
  EXPECT_EQ(rest[1], "OK");

  EXPECT_EQ(k.command("BYE_AFTER_NEXT"), (lines{"# Next command will be the last in this session.", "OK"}));
  EXPECT_EQ(k.command("PING"), (lines{"# pong", "OK"}));
  EXPECT_TRUE(k.closed_by_server());
}

TEST(SamServerProtocol, WithoutProjects) {
  capture_errors errors;
  running r;
  r.start();
  raw k(r.port);
  EXPECT_EQ(k.command("LIST_SAM_PROJECTS"), (lines{"NB_SAM_PROJECTS: 0", "OK"}));
  EXPECT_EQ(k.command("SET_SAM_PROJECT 1"), (lines{"# No SAM projects are loaded.", "ERROR"}));
  // Asked twice to show that error texts pile up: GET_ERROR below returns one line for each
  // ANALYZE, while the refused SET_SAM_PROJECT left none.
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(k.command("ANALYZE"), (lines{"# No SAM projects are currently loaded.", "RET_LEN: 0", "ERROR"}));
  EXPECT_EQ(k.command("GET_ERROR"),
            (lines{"[ANALYZE]No SAM projects are loaded.", "[ANALYZE]No SAM projects are loaded.", "END_MSG", "OK"}));
  k.send("BYE\n");
  EXPECT_TRUE(k.closed_by_server());
}

TEST(SamServerSession, Documents) {
  {  // lines with CRLF ends; the marker arrives with its CR
    pair_session p;
    // The peer's bytes are written before the call, because the handler reads on this same thread
    // and nobody could send while it waits.
    p.peer_sends("one\r\ntwo\r\nEND\r\n");
    EXPECT_EQ(p.call("DOCUMENT<<", "END"), 0);
    EXPECT_EQ(p.document(), "one\ntwo\n");
    EXPECT_EQ(p.s->document_length, 8);
    EXPECT_EQ(p.sent(), "# Reading document to end marker \"END\":\nREADY\n");
  }
  {  // at most the maximum size plus one line is kept
    pair_session p;
    // Each line is 9 bytes with its line feed. After the first, 9 is below 10, so the second is
    // kept and brings the document to 18; the third is read but dropped.
    p.c.server->max_document_size = 10;
    p.peer_sends("12345678\n12345678\n12345678\nEND\n");
    EXPECT_EQ(p.call("DOCUMENT<<", "END"), 0);
    EXPECT_EQ(p.document(), "12345678\n12345678\n");
    EXPECT_EQ(p.s->document_length, 18);
  }
  {  // a close before the marker: broken, nothing kept
    pair_session p;
    p.peer_sends("one\ntwo");
    p.peer_closes();
    // A lost peer shows in broken, not in the result, which is 0 here; DOCUMENT$ below returns -1
    // for the same event.
    EXPECT_EQ(p.call("DOCUMENT<<", "END"), 0);
    EXPECT_TRUE(p.s->broken);
    EXPECT_EQ(p.document(), "");
  }
  {  // DOCUMENT$: 3 of 5 bytes, then a close
    pair_session p;
    p.peer_sends("abc");
    p.peer_closes();
    EXPECT_EQ(p.call("DOCUMENT$", "5"), -1);
    EXPECT_TRUE(p.s->broken);
  }
  {  // DOCUMENT$ beyond the maximum size: every byte read, the first max kept
    pair_session p;
    // The limit cuts what is kept, not what is read: the document ends at 4 bytes while
    // document_length reports all 8. The DOCUMENT<< case above reports the 18 bytes kept out of 27
    // instead.
    p.c.server->max_document_size = 4;
    p.peer_sends("abcdefghNEXT");
    EXPECT_EQ(p.call("DOCUMENT$", "010"), 0);  // octal: 8 bytes
    EXPECT_EQ(p.document(), "abcd");
    EXPECT_EQ(p.s->document_length, 8);
    // Read from the session's own end, where bytes the handler did not take are still waiting.
    EXPECT_EQ(get_raw(p.ends[0], 4), "NEXT");  // nothing beyond the 8 bytes was taken
  }
  {  // what an analysis reply keeps of the result text
    d_string_holder out;
    // Twelve bytes go in and eight come out: 0x07, 0x01, 0x1f and the carriage return are dropped,
    // while tab, line feed, 0x7f and the two bytes above it stay.
    std::string text("a\x07\tb\r\n\x01\x1f \x7f\xc3\xa9", 12);
    strip_controls_sam_server(out.s, text.data(), text.size());
    EXPECT_EQ(out.text(), "a\tb\r\n \x7f\xc3\xa9");
  }
  // "2147483648" is one above the largest signed 32-bit number, and "18446744073709551616" is 2 to
  // the power 64, which would wrap to 0 in 64 bits. Each bad count is refused without READY and
  // leaves the session unbroken.
  for (const char* bad : {"-1", "18446744073709551616", "2147483648", "x", "5x", ""}) {
    pair_session p;
    EXPECT_EQ(p.call("DOCUMENT$", bad), -1) << bad;
    EXPECT_FALSE(p.s->broken) << bad;
    EXPECT_EQ(p.sent(), std::string("# Invalid byte count \"") + bad + "\".\n");
  }
}

}  // namespace

namespace {

// Stored for user cy in UploadChecks. The leading '$' marks it as a crypt(3) hash for the login
// check, unlike a password stored as plain text.
const char* const HASH = "$6$saltsalt$As4wrv0kZlfch1du9WeH7qhskyLriQWySXrZzynnvi46nFnNxjdpl6ksRegrrKexvhIa/Iny8S8uF3fVWTMuC1";

TEST(SamServerSafety, UploadChecks) {
  capture_errors errors;
  running r;
  r.add_project("a");
  set_svalue_hash_string(r.server->users, "cy", HASH);
  set_hash_string(r.server->creators, "cy", 1);
  r.start();
  lines before = files_under(r.dir.path);
  struct row {
    std::string request;
    lines reply;
  } rows[] = {
      {"CREATE_UPLOAD_PROJECT\n../x\nann\npw", {"# AUTHENTICATION OK", "# Invalid project name.", "ERROR"}},
      {"CREATE_UPLOAD_PROJECT\na/b\nann\npw", {"# AUTHENTICATION OK", "# Invalid project name.", "ERROR"}},
      {"CREATE_UPLOAD_PROJECT\n.x\nann\npw", {"# AUTHENTICATION OK", "# Invalid project name.", "ERROR"}},
      {"CREATE_UPLOAD_PROJECT\nb\nann\nPW", {"# AUTHENTICATION FAILED", "ERROR"}},
      {"CREATE_UPLOAD_PROJECT\nb\nnobody\npw", {"# AUTHENTICATION FAILED", "ERROR"}},
      {"CREATE_UPLOAD_PROJECT\na\ncy\ns3cret", {"# AUTHENTICATION OK", "# Project a already exists.", "ERROR"}},
      {"CREATE_UPLOAD_PROJECT\na\ncy\ns3cre", {"# AUTHENTICATION FAILED", "ERROR"}},
      {"CREATE_UPLOAD_PROJECT\na\ncy\n" + std::string(HASH), {"# AUTHENTICATION FAILED", "ERROR"}},
      {"UPDATE_PROJECT\nzz\nann\npw", {"#  NOT FOUND PROJECT", "# AUTHENTICATION OK", "ERROR"}},
      {"UPDATE_PROJECT\na\r\nann\npw", {"#  NOT FOUND PROJECT", "# AUTHENTICATION OK", "ERROR"}},
  };
  // Each request carries the command and its name, user and password lines in one go, on a
  // connection of its own. The replies fix an order: CREATE_UPLOAD_PROJECT logs the user in before
  // judging the name, while UPDATE_PROJECT reports on the project first. Sending the stored hash
  // itself as the password must fail, and "a\r" is not project "a".
  for (const row& w : rows) {
    raw k(r.port);
    EXPECT_EQ(k.command(w.request), w.reply) << w.request;
  }
  EXPECT_EQ(files_under(r.dir.path), before);

  {  // no password line: the session ends before any model is asked for
    raw k(r.port);
    k.send("UPDATE_PROJECT\na\nann\n");
    // Closing only the sending side gives the server an end of input where the password line is
    // due and still lets the test read what it answers.
    shutdown(k.sock, SHUT_WR);
    EXPECT_EQ(all_lines(k), (lines{"# OK: PROJECT EXISTS"}));
  }
  {  // a model size out of range ends the session
    raw k(r.port);
    EXPECT_EQ(k.command("UPDATE_PROJECT\na\nann\npw"), (lines{"# OK: PROJECT EXISTS", "# AUTHENTICATION OK", "OK"}));
    // One above SAM_SERVER_MAX_MODEL. The session ends after its message, with no ERROR line to
    // carry on from.
    k.send("2147483648\n");
    EXPECT_EQ(all_lines(k), (lines{"# (ERROR):RECIEVE DATA ERROR"}));
  }
  // Sessions run on their own threads, so the files are compared only after the last one has ended
  // and can write nothing more.
  EXPECT_TRUE(idle(r.server));
  EXPECT_EQ(files_under(r.dir.path), before);
}

TEST(SamServerSafety, NoCreatorsTable) {
  capture_errors errors;
  running r;
  free_hash_string(r.server->creators);
  // Cleared after the free, so the server's own release does not free the table a second time. A
  // null table refuses creation to everybody, even after a login that succeeds.
  r.server->creators = nullptr;
  r.start();
  raw k(r.port);
  EXPECT_EQ(k.command("CREATE_UPLOAD_PROJECT\nb\nann\npw"), (lines{"# AUTHENTICATION OK", "# NO CREATE PERMISSIONS", "ERROR"}));
  EXPECT_EQ(k.command("GET_ERROR"),
            (lines{"Project b does not exist, and user ann does not have permission to create projects.", "END_MSG",
                   "OK"}));
}

TEST(SamServerSafety, VanishingAndHostilePeers) {
  capture_errors errors;
  running r;
  r.add_project("a");
  // 300,000 microseconds are 0.3 seconds, so the stalled peer below is dropped quickly.
  r.server->timeout = 300000;
  r.start();
  lines before = files_under(r.dir.path);
  {  // stops mid-block: ended by the time-out
    raw k(r.port);
    k.send("DOCUMENT$ 10\n");
    EXPECT_EQ(k.next(), "# Reading 10 bytes of binary document data.");
    EXPECT_EQ(k.next(), "READY");
    k.send("abc");
    EXPECT_TRUE(k.closed_by_server());
  }
  {  // closes mid-document
    raw k(r.port);
    k.send("DOCUMENT$ 100\nabcdefghij");
  }
  {  // closes mid-upload
    raw k(r.port);
    EXPECT_EQ(k.command("CREATE_UPLOAD_PROJECT\nnewp\nann\npw"), (lines{"# AUTHENTICATION OK", "# CREATING PROJECT", "OK"}));
    // Announces 1000 bytes and delivers at most 100, so the upload can never complete; the checks
    // below expect no new file and no project "newp".
    k.send("1000\n" + model_bytes().substr(0, 100));
  }
  {  // closes while the analysis reply is on its way
    raw k(r.port);
    k.send("DOCUMENT<< END\ngood and bad\nEND\nANALYZE\n");
  }
  {  // a line of 1 MiB without a line feed ends the session
    raw k(r.port);
    // 1,048,576 bytes are 16 times SAM_SERVER_MAX_LINE.
    k.send(std::string(1 << 20, 'a'));
    EXPECT_TRUE(k.closed_by_server());
  }
  EXPECT_TRUE(idle(r.server));
  EXPECT_EQ(files_under(r.dir.path), before);
  EXPECT_EQ(r.names(), (lines{"a"}));
  raw k(r.port);
  EXPECT_EQ(k.command("PING"), (lines{"# pong", "OK"}));

  // Not reachable on any other address of the machine.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      // An interface may come without an address, so the null test has to precede the read of its
      // family.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[64];
      inet_ntop(AF_INET, &((sockaddr_in*)a->ifa_addr)->sin_addr, text, sizeof text);
      if (std::string(text).rfind("127.", 0) == 0) continue;
      int sock = skt_open_with_timeout(text, r.port, 1000000);
      EXPECT_LT(sock, 0) << text;
      if (sock >= 0) close(sock);
    }
    freeifaddrs(list);
  }
}

}  // namespace

namespace {

TEST(SamServerProjects, DescriptorsAndList) {
  capture_errors errors;
  configured c;
  std::string model = c.dir.write("m.sam", model_bytes());
  c.dir.write("c.sam", model_bytes());
  mkdir(c.dir.file("sub").c_str(), 0700);
  c.dir.write("sub/d.sam", model_bytes());
  c.dir.write("desc/a1.desc", "name=noPath\n");
  // The name's carriage return has to be trimmed, the indented path line ignored and the second
  // path taken. This file sorts before a3.desc, so it wins the name "p2" that they share.
  c.dir.write("desc/a2.desc", "# comment\n \t\n path=/nowhere.sam\npath=" + model + "\nname=p2\r\n");
  c.dir.write("desc/a3.desc", "path=" + model + "\nname=p2\n");
  c.dir.write("desc/a4.txt", "path=" + model + "\nname=txt\n");
  c.dir.write("desc/b.desc", "path=sub/d.sam\nname=rel\n");
  c.server->project_list = new_d_strings(4);
  // Four pieces: project "a,b" with path "c.sam"; an empty one; a second "p2", skipped because a
  // descriptor already holds the name; and one without a comma.
  append_d_strings(c.server->project_list, "a,b,c.sam;;p2,c.sam;noComma");
  append_d_strings(c.server->project_list, "missing,none.sam;missing,c.sam");
  // Pieces without a name or a path name no project, however often they come.
  append_d_strings(c.server->project_list, ",c.sam;,c.sam;empty,");
  d_string_holder messages;
  testing::internal::CaptureStdout();
  EXPECT_EQ(reload_projects_sam_server(c.server, messages.s), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("More than one projects with the same name are specified in the configuration file\n"),
            std::string::npos);
  EXPECT_EQ(c.names(), (lines{"p2", "rel", "a,b"}));
  EXPECT_EQ(get_project_sam_server(c.server, 1)->path->buf, c.dir.file("sub/d.sam"));
  EXPECT_EQ(get_project_sam_server(c.server, 2)->path->buf, c.dir.file("c.sam"));
  EXPECT_EQ(get_project_sam_server(c.server, 2)->file_name->buf, std::string("c.sam"));
  EXPECT_EQ(get_project_sam_server(c.server, 3), nullptr);
  // The name that failed first is taken all the same: its second piece is skipped.
  EXPECT_EQ(messages.text(), "[LOAD_PROJECTS]Cannot load the SAM project file \"missing\".\n"
                             "[LOAD_PROJECTS]Could not load backup SAM project file.\n");
  // Every model that loaded has its backup copy.
  EXPECT_EQ(file_text(c.dir.file("backup/m.sam")), model_bytes());
  EXPECT_EQ(file_text(c.dir.file("backup/d.sam")), model_bytes());
  // A model that no longer loads is served from the backup saved under its file name.
  write_file_text(model, "garbage");
  // Passing null for messages is allowed. Project p2 loads from "m.sam" in the backup directory
  // after "p2.sam" is not found there.
  reload_projects_sam_server(c.server, nullptr);
  EXPECT_EQ(c.names(), (lines{"p2", "rel", "a,b"}));

  sam_server* s = c.server;
  d_string_holder path;
  const char* cases[][2] = {{"m\\x.sam", "/base/m\\x.sam"},
                            {"C:\\m\\x.sam", "C:\\m\\x.sam"},
                            {"\\\\host\\m.sam", "\\\\host\\m.sam"},
                            {"/abs/x.sam", "/abs/x.sam"}};
  set(s->base_dir, "/base");
  // A drive letter or a leading double backslash makes a path absolute; a single backslash inside
  // it does not. No file is opened.
  for (auto& w : cases) {
    resolve_path_sam_server(s, w[0], path.s);
    EXPECT_EQ(path.text(), w[1]);
  }
}

TEST(SamServerProjects, BackupsAndReloads) {
  capture_errors errors;
  configured c;
  std::string path = c.add_project("q");
  EXPECT_EQ(reload_projects_sam_server(c.server, nullptr), 1);
  ASSERT_EQ(c.names(), (lines{"q"}));
  EXPECT_EQ(file_text(c.dir.file("backup/q.sam")), model_bytes());

  // A model that no longer loads: the backup serves at the next rebuild.
  write_file_text(path, "garbage");
  testing::internal::CaptureStdout();
  reload_projects_sam_server(c.server, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Using backup SAM project file.\n"), std::string::npos);
  ASSERT_EQ(c.names(), (lines{"q"}));
  EXPECT_TRUE(has_model_sam_o(get_project_sam_server(c.server, 0)->model));

  // Model and backup both fail: the project keeps the model it had.
  write_file_text(c.dir.file("backup/q.sam"), "garbage");
  sam_o* before = get_project_sam_server(c.server, 0)->model;
  d_string_holder messages, error, scratch;
  reload_project_sam_server(c.server, 0, messages.s, error.s, scratch.s);
  EXPECT_EQ(get_project_sam_server(c.server, 0)->model, before);
  EXPECT_EQ(error.text(), "Cannot load the SAM project file \"" + path + "\".");
  EXPECT_EQ(messages.text(), "[LOAD_PROJECTS]Cannot load the SAM project file \"" + path +
                                 "\".\n[LOAD_PROJECTS]Could not load backup SAM project file.\n");
  // ... and at the next rebuild it is left out.
  reload_projects_sam_server(c.server, nullptr);
  // A rebuild releases the old projects before loading, so there is no earlier model to fall back
  // on as there was in the single reload.
  EXPECT_EQ(c.names(), lines{});
}

TEST(SamServerProjects, ProjectNames) {
  for (const char* good : {"a", "A-b_c.1", "x.sam"}) EXPECT_TRUE(valid_project_name_sam_server(good)) << good;
  std::string longest(64, 'a'), too_long(65, 'a');
  EXPECT_TRUE(valid_project_name_sam_server(longest.c_str()));
  for (const char* bad : {"", ".x", "..", "../x", "a/b", "a\\b", "a b", "a\r", too_long.c_str()})
    EXPECT_FALSE(valid_project_name_sam_server(bad)) << bad;
}

TEST(SamServerProjects, ReloadWhileAnalysing) {
  capture_errors errors;
  running r;
  r.add_project("a");
  r.add_project("b");
  r.start();
  raw analyst(r.port), reloader(r.port);
  ASSERT_EQ(analyst.command("DOCUMENT<< END\ngood but bad\nEND"), (lines{"# Reading document to end marker \"END\":", "READY", "OK"}));
  // Both threads wait here, so that rebuilds and analyses run against each other rather than one
  // after the other.
  std::barrier start(2);
  bool analysed = true, reloaded = true;
  // The thread only records its outcome; the flag is checked on the main thread after join, which
  // also orders the thread's writes before that read.
  std::thread t([&] {
    start.arrive_and_wait();
    for (int i = 0; i < 6; i++) {
      analyst.send("ANALYZE\n");
      std::string head = analyst.next();
      if (head.rfind("RET_LEN: ", 0) != 0) {
        analysed = false;
        break;
      }
      get_raw(analyst.sock, std::stoul(head.substr(9)));
      if (analyst.until_status().back() != "OK") analysed = false;
    }
  });
  start.arrive_and_wait();
  for (int i = 0; i < 6; i++) reloaded = reloaded && reloader.command("RELOAD_PROJECTS") == lines{"OK"};
  t.join();
  EXPECT_TRUE(analysed);
  EXPECT_TRUE(reloaded);
  // The session's project is no longer in the set but still answers.
  EXPECT_EQ(analyst.command("LIST_SAM_PROJECTS"), (lines{"NB_SAM_PROJECTS: 2", "1. a", "2. b", "CURRENT_SAM_PROJECT: 1", "OK"}));
}

TEST(SamServerProjects, CorruptUpdateAndDuplicateCreate) {
  capture_errors errors;
  running r;
  std::string path = r.add_project("a");
  r.start();
  sam_o* served = get_project_sam_server(r.server, 0)->model;
  raw k(r.port);
  EXPECT_EQ(k.command("UPDATE_PROJECT\na\nann\npw"), (lines{"# OK: PROJECT EXISTS", "# AUTHENTICATION OK", "OK"}));
  // The seven announced bytes arrive whole, yet they are not a model. The file on disk and the
  // model in use both have to stay as they were.
  k.send("7\ngarbage");
  EXPECT_EQ(k.until_status(), (lines{"READY", "ERROR"}));
  EXPECT_EQ(k.command("GET_ERROR"), (lines{"Cannot load the SAM project file \"a\".", "END_MSG", "OK"}));
  EXPECT_EQ(file_text(path), model_bytes());
  EXPECT_EQ(get_project_sam_server(r.server, 0)->model, served);

  EXPECT_EQ(k.command("CREATE_UPLOAD_PROJECT\na\nann\npw"), (lines{"# AUTHENTICATION OK", "# Project a already exists.", "ERROR"}));
  EXPECT_EQ(k.command("GET_ERROR"), (lines{"Project a already exists.", "END_MSG", "OK"}));

  // A descriptor that cannot be written: no model file and no project stay.
  set(r.server->descriptor_dir, r.dir.file("missing"));
  lines files = files_under(r.dir.path);
  EXPECT_EQ(k.command("CREATE_UPLOAD_PROJECT\nn\nann\npw"), (lines{"# AUTHENTICATION OK", "# CREATING PROJECT", "OK"}));
  k.send(std::to_string(model_bytes().size()) + "\n" + model_bytes());
  EXPECT_EQ(k.until_status(), (lines{"READY", "# (ERROR): DESC WRITE", "ERROR"}));
  EXPECT_EQ(files_under(r.dir.path), files);
  EXPECT_EQ(r.names(), (lines{"a"}));

  // Without a descriptor directory the upload is read and dropped.
  free_d_string(r.server->descriptor_dir);
  r.server->descriptor_dir = nullptr;
  lines before = files_under(r.dir.path);
  EXPECT_EQ(k.command("CREATE_UPLOAD_PROJECT\nn\nann\npw"), (lines{"# AUTHENTICATION OK", "# CREATING PROJECT", "OK"}));
  // The three bytes have to be read even though they are dropped; left in the stream they would
  // run into the PING below.
  k.send("3\nabc");
  EXPECT_EQ(k.until_status(), (lines{"READY", "# (ERROR): NO DESCRIPTOR DIR", "ERROR"}));
  EXPECT_EQ(files_under(r.dir.path), before);
  EXPECT_EQ(k.command("PING"), (lines{"# pong", "OK"}));
}

// ---- the session log

std::string stamp_re() { return R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\] )"; }

TEST(SamServerLog, EntriesAndRotation) {
  configured c;
  sam_server* s = c.server;
  std::string base = c.dir.file("log");
  print_sam_log(s, 0, "nothing %d\n", 1);  // logging off
  EXPECT_EQ(files_under(c.dir.path), (lines{}));

  set(s->log.path, base);
  s->log.max_entries = 10;
  s->log.kept_files = 2;
  print_sam_log(s, 0, "first %d\n", 1);
  EXPECT_TRUE(std::regex_match(file_text(base + ".0"), std::regex(stamp_re() + "first 1\n")));
  EXPECT_EQ(s->log.entries, 1u);
  // Closing the file and clearing the pointer sends the next entry through opening again, which
  // counts the lines already there: three here, then four with the new one.
  fclose(s->log.file);
  s->log.file = nullptr;

  write_file_text(base + ".0", "1\n2\n3\n");
  print_sam_log(s, 0, "fourth\n");
  EXPECT_TRUE(std::regex_match(file_text(base + ".0"), std::regex("1\n2\n3\n" + stamp_re() + "fourth\n")));
  EXPECT_EQ(s->log.entries, 4u);
  fclose(s->log.file);
  s->log.file = nullptr;

  std::string ten;
  for (int i = 0; i < 10; i++) ten += "line\n";
  // Ten lines equal max_entries, so file 0 is found full on opening. Rotation copies .1 to .2
  // first and then .0 to .1; the other order would lose "old one".
  write_file_text(base + ".0", ten);
  write_file_text(base + ".1", "old one\n");
  print_sam_log(s, 0, "fresh\n");
  EXPECT_EQ(file_text(base + ".2"), "old one\n");
  EXPECT_EQ(file_text(base + ".1"), ten);
  EXPECT_TRUE(std::regex_match(file_text(base + ".0"), std::regex(stamp_re() + "fresh\n")));
  EXPECT_EQ(s->log.entries, 1u);

  // An open file at its limit rotates before the next entry.
  s->log.max_entries = 2;
  // "fresh" and "second" fill the limit of 2, so "third" rotates although the rotate argument is
  // 0. "old one" drops off the end, because kept_files is 2 and .2 now receives the ten lines.
  print_sam_log(s, 0, "second\n");
  print_sam_log(s, 0, "third\n");
  EXPECT_TRUE(std::regex_match(file_text(base + ".1"), std::regex(stamp_re() + "fresh\n" + stamp_re() + "second\n")));
  EXPECT_TRUE(std::regex_match(file_text(base + ".0"), std::regex(stamp_re() + "third\n")));
  EXPECT_EQ(file_text(base + ".2"), ten);
}

TEST(SamServerLog, RepliesAreLogged) {
  capture_errors errors;
  running r;
  set(r.server->log.path, r.dir.file("log"));
  r.server->log.max_entries = 1000;
  r.start();
  {
    raw k(r.port);
    EXPECT_EQ(k.command("PING"), (lines{"# pong", "OK"}));
  }
  // The log is read only after the session has ended, so its entries are all written by then.
  EXPECT_TRUE(idle(r.server));
  std::string log = file_text(r.dir.file("log.0"));
  EXPECT_TRUE(std::regex_search(log, std::regex(stamp_re() + "Send data to socket \\d+ : # pong\n")));
  EXPECT_TRUE(std::regex_search(log, std::regex(stamp_re() + "Send data to socket \\d+ : OK\n")));
}

}  // namespace
