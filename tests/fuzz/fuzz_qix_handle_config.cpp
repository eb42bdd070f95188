// The files an index handle writes beside a new index: the ".config" field
// lines and the ".sb" creation settings. Field lines are read by the field
// configuration reader and, line by line, back into an index configuration
// that must write them again byte for byte; a settings file is loaded, saved,
// loaded again and saved again: both saves must be equal.
#include <string.h>

#include <string>

#include "search/index/fields/coll_context.h"
#include "search/serve/handle/qix_index_config.h"
#include "harness.h"
#include "record_check.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"

namespace {

enum reader : uint32_t { FIELD_LINES, CREATION_SETTINGS, READERS };

constexpr const char* KINDS[] = {nullptr, "auth", "authtype", "bol", "date", "url", nullptr, "info", "int"};

// A name the line form can carry: not empty, no ":" and no line end.
bool plain_name(const std::string& name) { return !name.empty() && name.find_first_of(":\r\n") == std::string::npos; }

// Adds the field of each well-formed line: "std:n:n" alone is kind 6, a kind
// line followed by its "std:" line is that kind; anything else is skipped.
void read_fields(const std::string& text, qix_index_config* c) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a last line without its end is not a field line
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& line = lines[i];
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string head = line.substr(0, colon), name = line.substr(colon + 1);
    if (head == "std") {
      size_t second = name.find(':');
      if (second != std::string::npos && plain_name(name.substr(0, second)) &&
          name.substr(second + 1) == name.substr(0, second))
        add_field_qix_index_config(c, name.substr(0, second).c_str(), QIX_FIELD_TEXT);
      continue;
    }
    for (int32_t kind = 1; kind <= 8; kind++) {
      if (!KINDS[kind] || head != KINDS[kind] || !plain_name(name)) continue;
      if (i + 1 < lines.size() && lines[i + 1] == "std:" + name + ":" + name) {
        add_field_qix_index_config(c, name.c_str(), kind);
        i++;
      }
      break;
    }
  }
}

std::string field_lines(qix_index_config* c) {
  return fuzz::written([&](FILE* f) { write_fields_qix_index_config(c, f); });
}

void check_field_lines(const std::string& text) {
  if (coll_context* any = parse_config_coll_context(text.c_str())) free_coll_context(any, 0);
  qix_index_config* c = new_qix_index_config();
  if (!c) return;
  read_fields(text, c);
  std::string first = field_lines(c);
  coll_context* cc = parse_config_coll_context(first.c_str());
  if (!cc) fuzz::fault("written field lines do not read as a field configuration");
  free_coll_context(cc, 0);
  clear_qix_index_config(c);
  read_fields(first, c);
  if (field_lines(c) != first) fuzz::fault("field lines read back write differently");
  free_qix_index_config(c);
}

std::string saved(string_map* m, const std::string& path) {
  save_string_map(m, path.c_str());
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
  }
  return bytes;
}

void check_settings(const uint8_t* data, size_t size) {
  std::string path = std::string(fuzz::scratch_dir()) + "/p.sb";
  if (!fuzz::write_file(path, data, size)) return;
  string_map* m = load_string_map(path.c_str());
  if (!m) return;
  for (const char* key : {"-ext", "-ctx", "-ccd", "-tkzo", "-sent_tkzo", "-fields"})
    (void)find_value_string_map(key, m);
  std::string again = std::string(fuzz::scratch_dir()) + "/again.sb";
  std::string first = saved(m, again);
  release_string_map(m, 0);
  string_map* back = load_string_map(again.c_str());
  if (!back) fuzz::fault("saved creation settings do not load");
  std::string second = saved(back, again);
  release_string_map(back, 0);
  if (second != first) fuzz::fault("creation settings loaded back save differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  switch (fuzz::pick(data[0], READERS)) {
    case FIELD_LINES: check_field_lines(fuzz::text_of(data + 1, size - 1)); break;
    case CREATION_SETTINGS: check_settings(data + 1, size - 1); break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  qix_index_config* c = new_qix_index_config();
  const char* names[] = {"zero", "acl", "acltype", "lang", "day", "link", "body", "who", "size", "nine"};
  for (int32_t kind = 0; kind <= 9; kind++) add_field_qix_index_config(c, names[kind], kind);
  fuzz::add_seed(out, FIELD_LINES, field_lines(c));
  free_qix_index_config(c);
  // The creation settings as a new index stores them.
  string_map* m = new_string_map();
  set_value_string_map(m, "-ext", "xml xml txt txt");
  set_value_string_map(m, "-ctx", "1");
  set_value_string_map(m, "-ccd", "1");
  set_value_string_map(m, "-tkzo", "/ix/words.tkzo");
  set_value_string_map(m, "-sent_tkzo", "/ix/sentences.tkzo");
  set_value_string_map(m, "-fields", "/ix/p.config");
  fuzz::add_seed(out, CREATION_SETTINGS, saved(m, std::string(fuzz::scratch_dir()) + "/seed.sb"));
  release_string_map(m, 0);
}
