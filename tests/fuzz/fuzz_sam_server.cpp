// Sentiment server sessions: the input after the selector is what a client
// sends on one connection (the selector's bit 7 chooses a maximum document
// size of 10 bytes), played through a socket pair into a session of a
// server holding one project, then the client's side is closed. The session
// must end by itself, answer or refuse each command, leave no temporary file
// and hold no project after it.
#include <dirent.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "containers/hash/hash_string.h"
#include "sentiment/sam_o/sam_o_test_util.h"
#include "sentiment/server/sam_server.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr size_t INPUT_LIMIT = 150000;

// The model every input's project serves, loaded once; its count keeps it alive.
sam_o* shared_model() {
  static sam_o* model = [] {
    sam_o* o = sam_o_test::saved_models::load(sam_o_test::shared().hybrid_path);
    o->ref_count = 1;
    return o;
  }();
  return model;
}

const std::string& model_bytes() {
  static std::string bytes = file_text(sam_o_test::shared().hybrid_path);
  return bytes;
}

d_string* text(const std::string& s) { return new_copy_d_string(s.c_str()); }

// Files left in dir beside the ones the input started with (model and descriptor).
bool only_expected_files(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return true;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // A finished create leaves <name>.sam and <name>.desc; a temporary file has a 6-letter tail.
    size_t dot = n.rfind('.');
    std::string tail = dot == std::string::npos ? "" : n.substr(dot);
    if (tail != ".sam" && tail != ".desc") ok = false;
  }
  closedir(d);
  return ok;
}

void empty_dir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0))
      unlink((dir + "/" + e->d_name).c_str());
  closedir(d);
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  std::string m = model_bytes();
  std::string doc = "DOCUMENT<< END\ngood car\r\nbad \x07 boat\nEND\n";
  // An analysis is slow: each seed has at most one, at its end, so that few
  // of the cut-off forms the replay runs reach it.
  const std::string sessions[] = {
      "PING\nLIST_SAM_PROJECTS\nSET_SAM_PROJECT 0x1\nSET_SAM_PROJECT_BY_NAME a\nBYE\n",
      doc + "SET_RULE_CONTRIBUTION 0.5\nSET_DOCUMENT_NAME d\nANALYZE\n",
      "DOCUMENT$ 8\nabcdefghLIST_SAM_PRODUCT_FEATURES\nSET_DOCUMENT_FORMAT xml\nBYE_AFTER_NEXT\nANALYZE\n",
      "UPDATE_PROJECT\na\nann\npw\n" + std::to_string(m.size()) + "\n" + m + "SET_SAM_PROJECT 1\n",
      "CREATE_UPLOAD_PROJECT\nnew\nann\npw\n" + std::to_string(m.size()) + "\n" + m + "LIST_SAM_PROJECTS\n",
      "UPDATE_PROJECT\na\nann\npw\n7\ngarbageGET_ERROR\nRELOAD_PROJECTS\nGET_ERROR\n",
      "CREATE_UPLOAD_PROJECT\n../x\nann\npw\nDOCUMENT$ -1\nNOPE\nPING x\nSET_SAM_PROJECT\n",
  };

  for (const std::string& s : sessions) fuzz::add_seed(out, 0, s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INPUT_LIMIT) return 0;
  fuzz::quiet_errors();
  // Bit 7 of the selector: a maximum document size of 10 bytes.
  uint32_t max_document = (data[0] & 0x80) ? 10 : 4096;
  data++;
  size--;
  static std::string dir = std::string(fuzz::scratch_dir()) + "/sam_server";
  mkdir(dir.c_str(), 0700);
  empty_dir(dir);
  std::string model_path = dir + "/a.sam";
  fuzz::write_file(model_path, (const uint8_t*)model_bytes().data(), model_bytes().size());

  sam_server* server = new_sam_server();
  server->timeout = 20000;
  server->max_document_size = max_document;
  server->descriptor_dir = text(dir);
  server->create_dir = text(dir);
  server->users = new_hash_string(8, 1);
  set_svalue_hash_string(server->users, "ann", "pw");
  server->creators = new_hash_string(8, 0);
  set_hash_string(server->creators, "ann", 1);
  sam_project* p = new_sam_project();
  set_d_string(p->name, "a");
  set_d_string(p->path, model_path.c_str());
  set_d_string(p->file_name, "a.sam");
  p->model = shared_model();
  p->model->ref_count++;
  set_ptr_array(server->projects, 0, p);
  server->project_count = 1;

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) abort();
  // The input is written whole before the session starts and the replies
  // wait in the other buffer: inputs are cut to what the buffers take.
  int buffer = 1 << 20;
  for (int e : ends) {
    setsockopt(e, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(e, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += (size_t)n;
  }
  shutdown(ends[1], SHUT_WR);
  run_session_sam_server(server, ends[0]);
  close(ends[0]);
  close(ends[1]);
  if (!only_expected_files(dir)) abort();
  // The session released its project: only the set holds each one now.
  for (uint32_t i = 0; i < server->project_count; i++)
    if (get_project_sam_server(server, i)->ref_count != 1) abort();
  free_sam_server(server);
  if (shared_model()->ref_count != 1) abort();
  return 0;
}
