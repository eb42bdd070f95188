// The sentiment server's project set from outside: descriptor files and
// project list entries. Reader 0 parses the input as one descriptor; a
// complete one is written in the form the server writes, parsed again and
// written again to the same bytes. Reader 1 splits the input at NUL bytes
// into up to four descriptors and one list entry and builds the set from
// them in a private directory holding one good model and one bad file;
// separators are turned into '_', so that every path stays inside it. The
// set must hold distinct names, each with a model.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "harness.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_o/sam_o_test_util.h"
#include "sentiment/server/sam_server.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t READERS = 2;

const std::string& model_bytes() {
  static std::string bytes = file_text(sam_o_test::shared().hybrid_path);
  return bytes;
}

std::string descriptor_form(const d_string* path, const d_string* name) {
  return "path=" + std::string(path->buf) + "\nname=" + std::string(name->buf) + "\n";
}

// Parses bytes as a descriptor into path and name; 1 when complete.
int32_t parse(const std::string& bytes, d_string* path, d_string* name) {
  FILE* f = fuzz::open_bytes((const uint8_t*)bytes.data(), bytes.size(), false);
  int32_t complete = parse_descriptor_sam_server(f, path, name);
  fuzz::close_bytes(f);
  return complete;
}

void empty_dir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink((dir + "/" + e->d_name).c_str());
  closedir(d);
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, 0, "# a project\n\npath=models/m.sam\r\nname=first\n");
  fuzz::add_seed(out, 0, "name=only\n path=x\n");
  std::string set = "path=m.sam\nname=p\n";
  set += '\0';
  set += "name=noPath\n";
  set += '\0';
  set += "path=bad.sam\nname=q\n";
  set += '\0';
  set += "path=m.sam\nname=p\n";
  set += '\0';
  set += "a,b,m.sam;;p,m.sam;c,bad.sam;noComma;d,m.sam";
  fuzz::add_seed(out, 1, set);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  fuzz::quiet_errors();
  uint8_t selector = data[0];
  std::string text = fuzz::text_of(data + 1, size - 1);
  d_string* path = new_d_string(64);
  d_string* name = new_d_string(64);
  if (fuzz::pick(selector, READERS) == 0) {
    if (parse(text, path, name)) {
      // A complete descriptor holds no line end in its values.
      if (strpbrk(path->buf, "\n") || strpbrk(name->buf, "\n")) abort();
      std::string once = descriptor_form(path, name);
      if (!parse(once, path, name) || descriptor_form(path, name) != once) abort();
    }
  } else {
    static std::string dir = std::string(fuzz::scratch_dir()) + "/sam_projects";
    static std::string desc = dir + "/desc";
    mkdir(dir.c_str(), 0700);
    mkdir(desc.c_str(), 0700);
    empty_dir(desc);
    fuzz::write_file(dir + "/m.sam", (const uint8_t*)model_bytes().data(), model_bytes().size());
    fuzz::write_file(dir + "/bad.sam", (const uint8_t*)"bad", 3);
    for (char& c : text)
      if (c == '/' || c == '\\') c = '_';
    sam_server* server = new_sam_server();
    server->descriptor_dir = new_copy_d_string(desc.c_str());
    server->base_dir = new_copy_d_string(dir.c_str());
    server->project_list = new_d_strings(2);
    size_t at = 0;
    for (int piece = 0; at <= text.size(); piece++) {
      size_t end = text.find('\0', at);
      if (end == std::string::npos) end = text.size();
      std::string part = text.substr(at, end - at);
      if (piece < 4) fuzz::write_file(desc + "/d" + std::to_string(piece) + ".desc", (const uint8_t*)part.data(), part.size());
      else append_d_strings(server->project_list, part.c_str());
      at = end + 1;
    }
    reload_projects_sam_server(server, nullptr);
    std::set<std::string> names;
    for (uint32_t i = 0; i < server->project_count; i++) {
      sam_project* p = get_project_sam_server(server, i);
      if (!p || !p->model || !has_model_sam_o(p->model) || !names.insert(p->name->buf).second) abort();
    }
    free_sam_server(server);
  }
  free_d_string(path);
  free_d_string(name);
  return 0;
}
