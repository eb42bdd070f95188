// Writes the public C header of the entry table: one RVQB_SLOT_<op> constant
// and one function-pointer typedef per slot operation, each spelled from the
// type the compiler sees for the engine's own declaration. Built with the
// engine's headers (slot_decls.inc, the includes of entry_table.cpp) and
// slots.def; never linked against the engine: it only looks at types.
//
//   gen_header PROLOGUE OUT     PROLOGUE holds the hand-kept records and exports
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "slot_decls.inc"

namespace {

std::set<std::string> g_structs;    // engine records named behind pointers
std::vector<std::string> g_errors;  // types C cannot spell

template <typename T>
constexpr std::string_view raw_name() {
  return __PRETTY_FUNCTION__;
}

// The compiler's spelling of a class type, from the template argument.
template <typename T>
std::string class_name() {
  std::string_view s = raw_name<T>();
  size_t at = s.find("T = ");
  s.remove_prefix(at + 4);
  size_t end = s.find_first_of(";]");
  return std::string(s.substr(0, end));
}

template <typename T>
std::string spell(const std::string& inner);

template <typename... A>
std::string param_list(bool variadic) {
  std::vector<std::string> ps = {spell<A>("")...};
  std::string out = "(";
  for (size_t i = 0; i < ps.size(); i++) {
    std::string p = ps[i];
    while (!p.empty() && p.back() == ' ') p.pop_back();
    out += (i ? ", " : "") + p;
  }
  if (variadic) out += ps.empty() ? "..." : ", ...";
  else if (ps.empty()) out += "void";
  return out + ")";
}

template <typename F>
struct fn_parts;
template <typename R, typename... A>
struct fn_parts<R(A...)> {
  static std::string spell(const std::string& inner) { return ::spell<R>(inner + param_list<A...>(false)); }
};
template <typename R, typename... A>
struct fn_parts<R(A..., ...)> {
  static std::string spell(const std::string& inner) { return ::spell<R>(inner + param_list<A...>(true)); }
};

template <typename T>
const char* integer_name() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, char>) return "char";
  else if constexpr (std::is_same_v<T, char16_t>) return "rvqb_char16";
  else if constexpr (std::is_same_v<T, int8_t>) return "int8_t";
  else if constexpr (std::is_same_v<T, uint8_t>) return "uint8_t";
  else if constexpr (std::is_same_v<T, int16_t>) return "int16_t";
  else if constexpr (std::is_same_v<T, uint16_t>) return "uint16_t";
  else if constexpr (std::is_same_v<T, int32_t>) return "int32_t";
  else if constexpr (std::is_same_v<T, uint32_t>) return "uint32_t";
  else if constexpr (std::is_same_v<T, int64_t>) return "int64_t";
  else if constexpr (std::is_same_v<T, uint64_t>) return "uint64_t";
  else if constexpr (std::is_same_v<T, long long>) return "long long";
  else if constexpr (std::is_same_v<T, unsigned long long>) return "unsigned long long";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else if constexpr (std::is_same_v<T, long double>) return "long double";
  else return nullptr;
}

// Declares inner with type T in C declarator syntax.
template <typename T>
std::string spell(const std::string& inner) {
  using U = std::remove_cv_t<T>;
  const bool c = std::is_const_v<T>;
  std::string sep = inner.empty() || inner[0] == '[' ? "" : " ";
  if constexpr (std::is_same_v<U, std::decay_t<va_list>>) {
    return std::string("va_list") + sep + inner;
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_pointer_t<U>;
    std::string ptr = std::string("*") + (c ? "const " : "") + inner;
    if constexpr (std::is_function_v<P> || std::is_array_v<P>) ptr = "(" + ptr + ")";
    return spell<P>(ptr);
  } else if constexpr (std::is_function_v<U>) {
    return fn_parts<U>::spell(inner);
  } else if constexpr (std::is_array_v<U> && std::extent_v<U> != 0) {
    return spell<std::remove_extent_t<U>>(inner + "[" + std::to_string(std::extent_v<U>) + "]");
  } else if constexpr (std::is_void_v<U>) {
    return std::string(c ? "const " : "") + "void" + sep + inner;
  } else if constexpr (std::is_enum_v<U>) {
    // C has no scoped or sized enums: the value travels as its underlying integer.
    return spell<std::conditional_t<std::is_const_v<T>, const std::underlying_type_t<U>, std::underlying_type_t<U>>>(inner);
  } else if constexpr (std::is_arithmetic_v<U>) {
    const char* n = integer_name<U>();
    if (!n) {
      g_errors.push_back("no C spelling for an arithmetic type in " + inner);
      return "?";
    }
    return std::string(c ? "const " : "") + n + sep + inner;
  } else if constexpr (std::is_class_v<U> || std::is_union_v<U>) {
    std::string name = class_name<U>();
    // System records keep their own spelling (the prologue includes their headers).
    static const char* const system_names[][2] = {{"_IO_FILE", "FILE"}, {"pthread_mutex_t", "pthread_mutex_t"}};
    for (auto& sn : system_names)
      if (name == sn[0]) return std::string(c ? "const " : "") + sn[1] + sep + inner;
    if (name.find_first_of(":<") != std::string::npos || name[0] == '_')
      g_errors.push_back("type " + name + " has no C name");
    g_structs.insert(name);
    return std::string(c ? "const " : "") + (std::is_union_v<U> ? "union " : "struct ") + name + sep + inner;
  } else {
    g_errors.push_back("no C spelling for a parameter of " + inner);
    return "?";
  }
}

struct slot_line {
  unsigned slot;
  std::string name;
  std::string typedef_text;
};

std::vector<slot_line> g_slots;
std::set<std::string> g_names;

template <typename F>
void add_slot(unsigned slot, const char* name, const char* body) {
  static_assert(std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>);
  size_t before = g_errors.size();
  std::string t = "typedef " + spell<F>(std::string("rvqb_fn_") + name) + ";";
  if (g_errors.size() != before) g_errors.back() += std::string(" (slot ") + std::to_string(slot) + " " + body + ")";
  // One slot operation may sit in several slots: one typedef, one constant per name.
  if (!g_names.insert(name).second) t.clear();
  g_slots.push_back({slot, name, t});
}

}  // namespace

#define SLOT(n, op) add_slot<decltype(&op)>(n, #op, #op);
#define SLOT_AS(n, name, body) add_slot<decltype(&body)>(n, #name, #body);

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: gen_header PROLOGUE OUT\n");
    return 2;
  }
#include "qbstd/entry/slots.def"
  if (!g_errors.empty()) {
    for (auto& e : g_errors) fprintf(stderr, "gen_header: %s\n", e.c_str());
    return 1;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    fprintf(stderr, "gen_header: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string prologue;
  char buf[4096];
  for (size_t k; (k = fread(buf, 1, sizeof buf, in)) > 0;) prologue.append(buf, k);
  fclose(in);

  std::string out = prologue;
  out += "\n/* ---- Engine records: handed out and taken back behind pointers only. */\n";
  for (auto& s : g_structs) out += "struct " + s + ";\n";
  out += "\n/* ---- Slot numbers. A name served by several slots gets a constant per slot. */\n";
  std::set<std::string> seen;
  for (auto& s : g_slots) {
    std::string key = "RVQB_SLOT_" + s.name;
    if (!seen.insert(key).second) {
      for (int k = 2;; k++)
        if (seen.insert(key + "_" + std::to_string(k)).second) {
          key += "_" + std::to_string(k);
          break;
        }
    }
    out += "#define " + key + " " + std::to_string(s.slot) + "\n";
  }
  out += "\n/* ---- The operation in each slot, as a pointer type to cast the slot to. */\n";
  for (auto& s : g_slots)
    if (!s.typedef_text.empty()) out += s.typedef_text + "\n";
  out += "\nRVQB_END_DECLS\n\n#endif /* RVQB_RVQB_H */\n";

  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE* o = fopen(tmp.c_str(), "wb");
  if (!o || fwrite(out.data(), 1, out.size(), o) != out.size() || fclose(o) != 0) {
    fprintf(stderr, "gen_header: cannot write %s\n", tmp.c_str());
    return 1;
  }
  if (rename(tmp.c_str(), argv[2]) != 0) {
    fprintf(stderr, "gen_header: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
