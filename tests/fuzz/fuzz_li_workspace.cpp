// A rule project's Taxonomy.xml: opened, saved again and reopened through the
// workspace's commands, all inside the target's scratch directory.
#include <string>

#include "harness.h"
#include "rules/workspace/li_workspace.h"

namespace {

// The three objects are made once and live as long as the process. Each command reuses the same
// request and reply.
struct host {
  li_workspace* w = new_li_workspace();
  li_workspace_request* q = new_li_workspace_request();
  li_workspace_reply* r = new_li_workspace_reply();
  std::string parent = std::string(fuzz::scratch_dir()) + "/";

  // The request is cleared first because it is shared: otherwise properties of the previous
  // command would still be set. Callers take a nonzero result as success.
  int32_t run(uint32_t command, std::initializer_list<std::pair<const char*, const char*>> props) {
    clear_li_workspace_request(q);
    set_command_li_workspace_request(q, command);
    for (auto& [k, v] : props) set_property_li_workspace_request(q, k, v);
    return execute_li_workspace(r, w, q);
  }
  // parent must end in a slash, since callers append "p/en/Taxonomy.xml" to it directly.
  int32_t open() { return run(2, {{"PROJ_NAME", "p"}, {"PROJ_DIR", parent.c_str()}, {"LANG", "en"}}); }
};

host& the_host() {
  static host h;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host& h = the_host();
  // The project is made before the first input is written; later inputs only replace its
  // Taxonomy.xml.
  static bool made = [&] {
    h.run(1, {{"PROJ_NAME", "p"}, {"PROJ_DIR", h.parent.c_str()}, {"LANG", "en"}});
    return true;
  }();
  (void)made;
  // There is no selector byte here: the whole input is the file.
  if (!fuzz::write_file(h.parent + "p/en/Taxonomy.xml", data, size)) return 0;
  if (h.open()) {
    h.run(6, {{"TERM_NAME", "Dogs"}});
    // The second open happens only after command 7 succeeds, so it reads what the workspace wrote
    // rather than the input.
    if (h.run(7, {})) h.open();
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // The writer's own form, from a project made through the commands.
  host& h = the_host();
  // The seed project gets its own folder, apart from the one the inputs overwrite. The host is
  // shared, so parent must be set back below.
  h.parent = std::string(fuzz::scratch_dir()) + "/seed/";
  h.run(1, {{"PROJ_NAME", "p"}, {"PROJ_DIR", h.parent.c_str()}, {"LANG", "en"}});
  h.run(3, {{"TERM_NAME", "Dogs"}, {"TERM_TREE_PATH", "/p"}});
  // This name holds the sequence that closes a CDATA section, and the next command puts a second
  // Dogs beneath it.
  h.run(3, {{"TERM_NAME", "a]]>b"}, {"TERM_TREE_PATH", "/p/Dogs"}});
  h.run(3, {{"TERM_NAME", "Dogs"}, {"TERM_TREE_PATH", "/p/Dogs/a]]>b"}});
  h.run(5, {{"TERM_NAME", "Dogs"}, {"TERM_DEF", "CONCEPT:Dogs:dog"}});
  h.run(7, {});
  FILE* f = fopen((h.parent + "p/en/Taxonomy.xml").c_str(), "rb");
  if (f) {
    std::string bytes;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    out.push_back(bytes);
  }
  h.parent = std::string(fuzz::scratch_dir()) + "/";
  out.push_back(
      "<?xml version=\"1.0\"?><!DOCTYPE Taxonomy [<!ENTITY e \"../x\">]><Taxonomy><Term><ID>&e;</ID>"
      "<BT>/r</BT></Term><Term><ID>..</ID><BT>/r/..</BT><BT></BT></Term><ID>x<!--c-->y</ID><BT>//a\\/</BT></Taxonomy>");
}
