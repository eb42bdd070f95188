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

#include "qbsam/server/sam_server.h"
#include "qbsam/server/sam_server_test_util.h"
#include "qbstd/array/ptr_array.h"
#include "qbthread/sync/mutex_cond.h"
#include "test_support.h"

namespace {

using namespace sam_server_test;
using lines = std::vector<std::string>;

// Files under dir (recursively), by path relative to it.
std::vector<std::string> files_under(const std::string& dir) {
  // The order in which find lists files is not fixed, so the sort is what lets two listings be
  // compared with ==. Paths start with "./". If the command can't be started the list is empty.
  std::vector<std::string> out;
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
  // Declared before the session pointer and destroyed after the destructor body, so the server
  // outlives the session that refers to it.
  configured c;
  int ends[2] = {-1, -1};
  sam_server_session* s = nullptr;
  pair_session() {
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    s = new_sam_server_session(c.server, ends[0]);
  }
  ~pair_session() {
    // The session goes first, while its socket is still open; then both ends are closed here.
    free_sam_server_session(s);
    for (int e : ends)
      if (e >= 0) close(e);
  }
  // Looks the word up in the server's own command table, which ends at a null word, and runs the
  // handler on this thread. Nothing else feeds the socket meanwhile, so a test must send the
  // peer's bytes before the call or the handler would wait for them.
  int32_t call(const std::string& word, const char* argument = nullptr) {
    for (const sam_server_command* k = sam_server_commands; k->word; k++)
      if (word == k->word) return k->handler(s, argument);
    ADD_FAILURE() << word;
    return -2;
  }
  void peer_sends(const std::string& bytes) { put_raw(ends[1], bytes); }
  void peer_closes() {
    // Closes only the sending direction: the session reads end of stream, while the test can still
    // read its replies.
    shutdown(ends[1], SHUT_WR);
  }
  // Everything the session has sent so far.
  std::string sent() {
    std::string out;
    char buf[4096];
    // A wait of 0 takes only what has already arrived. That is enough because the handler has
    // returned by then. The bytes are consumed, so a second call gives only what came later.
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
  // The count is tested under the lock before each wait, so a session ending in between is not
  // missed. A wake-up for another reason uses up one of the 100 turns, which can make the whole
  // wait shorter.
  for (int i = 0; i < 100 && !(done = server->live_sessions == 0); i++) timed_wait_mutex_cond(server->sessions, 100);
  unlock_mutex_cond(server->sessions);
  return done;
}

// Every line until the server closes the connection.
lines all_lines(raw& k) {
  lines out;
  // The bound keeps the test from running on if the server never stops sending.
  for (int i = 0; i < 1000; i++) {
    std::string l = k.next();
    if (l == "<none>") break;
    out.push_back(l);
  }
  return out;
}

// The rows share one connection and run in order, because later replies depend on earlier
// commands: the second listing shows project 2 as current only because "0x2" was read as
// hexadecimal just before.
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
  // Project numbers start at 1, so 0 is refused. Names are compared with case, so "B" doesn't find
  // b, and a carriage return stays part of the command word, so "PING\r" is unknown. GET_ERROR
  // comes after several refused arguments and still lists nothing: those refusals are answered but
  // not recorded.
  for (const row& w : rows) EXPECT_EQ(k.command(w.command), w.reply) << w.command;

  // ANALYZE: RET_LEN counts exactly the bytes that follow, control bytes dropped.
  k.send("DOCUMENT$ 24\n");
  EXPECT_EQ(k.next(), "# Reading 24 bytes of binary document data.");
  EXPECT_EQ(k.next(), "READY");
  // Exactly the 24 announced bytes, the control byte included, and no line feed after them.
  k.send(std::string("good great \x07 fine bad ok"));
  EXPECT_EQ(k.until_status(), (lines{"OK"}));
  k.send("ANALYZE\n");
  std::string head = k.next();
  ASSERT_EQ(head.rfind("RET_LEN: ", 0), 0u) << head;
  // "RET_LEN: " is 9 characters long, so the number starts at index 9.
  size_t n = std::stoul(head.substr(9));
  // Read by count and not by line, since only the count says where the body ends.
  std::string body = get_raw(k.sock, n);
  EXPECT_EQ(body.size(), n);
  EXPECT_NE(body.find("<"), std::string::npos);
  EXPECT_EQ(body.find('\x07'), std::string::npos);
  lines rest = k.until_status();
  // If RET_LEN were too small, the rest of the body would turn up here as extra lines.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].rfind("# Compute sentiment of document in ", 0), 0u);
  EXPECT_EQ(rest[1], "OK");

  // Exactly one more command is answered before the server closes the connection.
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
  // Run twice so that GET_ERROR below can show that recorded errors add up, one for each failed
  // ANALYZE. The refused SET_SAM_PROJECT before them leaves no entry.
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(k.command("ANALYZE"), (lines{"# No SAM projects are currently loaded.", "RET_LEN: 0", "ERROR"}));
  EXPECT_EQ(k.command("GET_ERROR"),
            (lines{"[ANALYZE]No SAM projects are loaded.", "[ANALYZE]No SAM projects are loaded.", "END_MSG", "OK"}));
  k.send("BYE\n");
  EXPECT_TRUE(k.closed_by_server());
}

// Drives the two document commands directly on a session, so that the stored text, the length and
// the broken flag can be checked along with the reply.
TEST(SamServerSession, Documents) {
  {  // lines with CRLF ends; the marker arrives with its CR
    pair_session p;
    p.peer_sends("one\r\ntwo\r\nEND\r\n");
    EXPECT_EQ(p.call("DOCUMENT<<", "END"), 0);
    EXPECT_EQ(p.document(), "one\ntwo\n");
    // Each line is kept with a bare line feed: 3 + 1 + 3 + 1 = 8.
    EXPECT_EQ(p.s->document_length, 8);
    EXPECT_EQ(p.sent(), "# Reading document to end marker \"END\":\nREADY\n");
  }
  {  // at most the maximum size plus one line is kept
    pair_session p;
    // Each line is 9 bytes with its line feed. After the first the size is 9, still below 10, so
    // the second is kept whole and makes 18; the third is read but dropped.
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
    // The handler returns 0 even here. It is the broken flag that tells the session has lost its
    // peer.
    EXPECT_EQ(p.call("DOCUMENT<<", "END"), 0);
    EXPECT_TRUE(p.s->broken);
    EXPECT_EQ(p.document(), "");
  }
  {  // DOCUMENT$: 3 of 5 bytes, then a close
    pair_session p;
    p.peer_sends("abc");
    p.peer_closes();
    // Here the missing bytes do give -1, unlike a missing end marker.
    EXPECT_EQ(p.call("DOCUMENT$", "5"), -1);
    EXPECT_TRUE(p.s->broken);
  }
  {  // DOCUMENT$ beyond the maximum size: every byte read, the first max kept
    pair_session p;
    p.c.server->max_document_size = 4;
    p.peer_sends("abcdefghNEXT");
    EXPECT_EQ(p.call("DOCUMENT$", "010"), 0);  // octal: 8 bytes
    EXPECT_EQ(p.document(), "abcd");
    // The length counts the 8 bytes read, not the 4 kept.
    EXPECT_EQ(p.s->document_length, 8);
    EXPECT_EQ(get_raw(p.ends[0], 4), "NEXT");  // nothing beyond the 8 bytes was taken
  }
  // A negative count, 2 to the power 64, one more than the largest 32-bit signed value, no number,
  // a number with a tail, and nothing. Each is refused before any document byte is read, so the
  // session is not broken. The handler sends only the message and no READY.
  for (const char* bad : {"-1", "18446744073709551616", "2147483648", "x", "5x", ""}) {
    pair_session p;
    EXPECT_EQ(p.call("DOCUMENT$", bad), -1) << bad;
    EXPECT_FALSE(p.s->broken) << bad;
    EXPECT_EQ(p.sent(), std::string("# Invalid byte count \"") + bad + "\".\n");
  }
}

}  // namespace

namespace {

// The stored form of one account's password. A row below sends this very text as the password, to
// show that knowing the stored form is not enough to log in.
const char* const HASH = "$6$saltsalt$As4wrv0kZlfch1du9WeH7qhskyLriQWySXrZzynnvi46nFnNxjdpl6ksRegrrKexvhIa/Iny8S8uF3fVWTMuC1";

TEST(SamServerSafety, UploadChecks) {
  capture_errors errors;
  running r;
  r.add_project("a");
  set_svalue_hash_string(r.server->users, "cy", HASH);
  // An entry in this table is what lets the account create projects. Both tables are filled before
  // the start, while no session reads them.
  set_hash_string(r.server->creators, "cy", 1);
  r.start();
  // Taken after the start, so files the server makes when starting are not counted as changes. The
  // listing is compared again after the refusals and at the end.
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
  // Every row has its own connection, so no row depends on the state an earlier one left. A
  // request carries project, user and password on separate lines. The password must match in case
  // and in full length. For an update the project is looked up first, yet an unknown one still
  // goes through the password check before the ERROR.
  for (const row& w : rows) {
    raw k(r.port);
    EXPECT_EQ(k.command(w.request), w.reply) << w.request;
  }
  EXPECT_EQ(files_under(r.dir.path), before);

  {  // no password line: the session ends before any model is asked for
    raw k(r.port);
    k.send("UPDATE_PROJECT\na\nann\n");
    // Ends the input where the password should come. The project line has already been answered,
    // and nothing may follow it.
    shutdown(k.sock, SHUT_WR);
    EXPECT_EQ(all_lines(k), (lines{"# OK: PROJECT EXISTS"}));
  }
  {  // a model size out of range ends the session
    raw k(r.port);
    EXPECT_EQ(k.command("UPDATE_PROJECT\na\nann\npw"), (lines{"# OK: PROJECT EXISTS", "# AUTHENTICATION OK", "OK"}));
    // One more than the largest 32-bit signed value.
    k.send("2147483648\n");
    EXPECT_EQ(all_lines(k), (lines{"# (ERROR):RECIEVE DATA ERROR"}));
  }
  // Sessions may still be tidying up after the client has gone, so the files are listed only once
  // none is left.
  EXPECT_TRUE(idle(r.server));
  EXPECT_EQ(files_under(r.dir.path), before);
}

TEST(SamServerSafety, NoCreatorsTable) {
  capture_errors errors;
  running r;
  free_hash_string(r.server->creators);
  // Set to null so that the server sees no table at all rather than a freed one. The password is
  // still accepted, but then nobody may create a project.
  r.server->creators = nullptr;
  r.start();
  raw k(r.port);
  EXPECT_EQ(k.command("CREATE_UPLOAD_PROJECT\nb\nann\npw"), (lines{"# AUTHENTICATION OK", "# NO CREATE PERMISSIONS", "ERROR"}));
  // The refusal did not end the session, and the full reason is kept for this command while the
  // direct reply stays short.
  EXPECT_EQ(k.command("GET_ERROR"),
            (lines{"Project b does not exist, and user ann does not have permission to create projects.", "END_MSG",
                   "OK"}));
}

// Each block leaves the server in the middle of something and lets its connection go. Afterwards
// no session may remain, no file may have been added or lost, the half-sent project must not be
// listed, and a new client must be served as usual.
TEST(SamServerSafety, VanishingAndHostilePeers) {
  capture_errors errors;
  running r;
  r.add_project("a");
  // Set before the start. The first block below sends 3 of 10 bytes and then waits for this time
  // to run out.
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
    // Announces 1000 bytes but sends no more than 100 of them.
    k.send("1000\n" + model_bytes().substr(0, 100));
  }
  {  // closes while the analysis reply is on its way
    raw k(r.port);
    k.send("DOCUMENT<< END\ngood and bad\nEND\nANALYZE\n");
  }
  {  // a line of 1 MiB without a line feed ends the session
    raw k(r.port);
    k.send(std::string(1 << 20, 'a'));
    EXPECT_TRUE(k.closed_by_server());
  }
  // Has to come before the listing, or a session still ending could leave a partial upload in
  // view.
  EXPECT_TRUE(idle(r.server));
  EXPECT_EQ(files_under(r.dir.path), before);
  EXPECT_EQ(r.names(), (lines{"a"}));
  raw k(r.port);
  EXPECT_EQ(k.command("PING"), (lines{"# pong", "OK"}));

  // Not reachable on any other address of the machine.
  ifaddrs* list = nullptr;
  // If the addresses can't be listed, this part is skipped and does not fail the test.
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      // An interface may have no address, so the pointer is tested before its family is read.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[64];
      inet_ntop(AF_INET, &((sockaddr_in*)a->ifa_addr)->sin_addr, text, sizeof text);
      // Loopback addresses are where the server is meant to answer, so only the others are tried.
      if (std::string(text).rfind("127.", 0) == 0) continue;
      int sock = skt_open_with_timeout(text, r.port, 1000000);
      EXPECT_LT(sock, 0) << text;
      // Reached with an open socket only when the check above has failed; closed so that the loop
      // doesn't leak it.
      if (sock >= 0) close(sock);
    }
    freeifaddrs(list);
  }
}

}  // namespace
