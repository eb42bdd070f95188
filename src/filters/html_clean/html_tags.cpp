#include "filters/html_clean/html_tags.h"

namespace {

enum class cases : uint8_t {
  three,       // small, capitalised, capitals
  two,         // small, capitals
};

struct tag_name {
  const char* name;
  cases forms;
  const char* further;  // one more case form, or null
  bool closing;         // "</F>" forms listed too
};

// clang-format off
constexpr tag_name TAG_NAMES[] = {
    {"address", cases::three, nullptr, true}, {"body", cases::three, nullptr, true},
    {"caption", cases::three, nullptr, true}, {"center", cases::three, nullptr, true},
    {"col", cases::three, nullptr, true}, {"dd", cases::three, nullptr, true},
    {"dir", cases::three, nullptr, true}, {"div", cases::three, nullptr, true},
    {"dl", cases::three, nullptr, true}, {"dt", cases::three, nullptr, true},
    {"form", cases::three, nullptr, true}, {"head", cases::three, nullptr, true},
    {"html", cases::three, nullptr, true}, {"label", cases::three, nullptr, true},
    {"layer", cases::three, nullptr, true}, {"legend", cases::three, nullptr, true},
    {"li", cases::three, nullptr, true}, {"marquee", cases::three, nullptr, true},
    {"menu", cases::three, nullptr, true}, {"ol", cases::three, nullptr, true},
    {"option", cases::three, nullptr, true}, {"pre", cases::three, nullptr, true},
    {"select", cases::three, nullptr, true}, {"server", cases::three, nullptr, true},
    {"table", cases::three, nullptr, true}, {"td", cases::three, nullptr, true},
    {"th", cases::three, nullptr, true}, {"title", cases::three, nullptr, true},
    {"tr", cases::three, nullptr, true}, {"ul", cases::three, nullptr, true},
    {"br", cases::three, nullptr, false}, {"button", cases::three, nullptr, false},
    {"embed", cases::three, nullptr, false}, {"hr", cases::three, nullptr, false},
    {"spacer", cases::three, nullptr, false},
    {"blockquote", cases::three, "BlockQuote", true}, {"colspan", cases::three, "ColSpan", true},
    {"fieldset", cases::three, "FieldSet", true}, {"iframe", cases::three, "IFrame", true},
    {"isindex", cases::three, "IsIndex", true}, {"multicol", cases::three, "MultiCol", true},
    {"noembed", cases::three, "NoEmbed", true}, {"noframes", cases::three, "NoFrames", true},
    {"noscript", cases::three, "NoScript", true}, {"optgroup", cases::three, "OptGroup", true},
    {"tbody", cases::three, "TBody", true}, {"textarea", cases::three, "TextArea", true},
    {"tfooter", cases::three, "TFooter", true}, {"thead", cases::three, "THead", true},
    {"h1", cases::two, nullptr, true}, {"h2", cases::two, nullptr, true},
    {"h3", cases::two, nullptr, true}, {"h4", cases::two, nullptr, true},
    {"h5", cases::two, nullptr, true}, {"h6", cases::two, nullptr, true},
    {"img", cases::two, nullptr, true}, {"p", cases::two, nullptr, true},
};
// clang-format on
constexpr uint32_t NAME_COUNT = sizeof(TAG_NAMES) / sizeof(TAG_NAMES[0]);
static_assert(NAME_COUNT == 57);

constexpr uint32_t MAX_NAME = 10;  // "blockquote"

// One case form of a name.
struct tag_form {
  char text[MAX_NAME + 1];
  uint8_t length;
  bool closing;
};

constexpr uint32_t count_forms() {
  uint32_t n = 0;
  for (const tag_name& t : TAG_NAMES) n += (t.forms == cases::three ? 3 : 2) + (t.further ? 1 : 0);
  return n;
}
constexpr uint32_t FORM_COUNT = count_forms();

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// The forms grouped by the small first letter of their name ('a' - 'z').
struct form_table {
  tag_form forms[FORM_COUNT];
  uint16_t start[27];
};

constexpr tag_form make_form(const char* name, uint32_t capitals, bool closing) {
  tag_form f{};
  uint32_t n = 0;
  for (; name[n]; n++) f.text[n] = capitals > n ? upper(name[n]) : name[n];
  f.length = (uint8_t)n;
  f.closing = closing;
  return f;
}

constexpr form_table build_forms() {
  form_table t{};
  uint32_t at = 0;
  for (uint32_t letter = 0; letter < 26; letter++) {
    t.start[letter] = (uint16_t)at;
    for (const tag_name& name : TAG_NAMES) {
      if (name.name[0] != (char)('a' + letter)) continue;
      t.forms[at++] = make_form(name.name, 0, name.closing);
      if (name.forms == cases::three) t.forms[at++] = make_form(name.name, 1, name.closing);
      t.forms[at++] = make_form(name.name, MAX_NAME, name.closing);
      if (name.further) t.forms[at++] = make_form(name.further, 0, name.closing);
    }
  }
  t.start[26] = (uint16_t)at;
  return t;
}
constexpr form_table FORMS = build_forms();
static_assert(FORMS.start[26] == FORM_COUNT);

// The group of forms whose name can begin at text[at]; false when none can.
inline bool group_of(char c, uint32_t* first, uint32_t* end) {
  char l = lower(c);
  if (l < 'a' || l > 'z') return false;
  *first = FORMS.start[l - 'a'];
  *end = FORMS.start[l - 'a' + 1];
  return *first < *end;
}

// Byte-by-byte prefix test: a NUL of the text never equals a form byte, so
// nothing past the text's end is read.
inline bool begins(const char* text, const tag_form& f) {
  for (uint32_t k = 0; k < f.length; k++)
    if (text[k] != f.text[k]) return false;
  return true;
}

}  // namespace

int32_t match_block_tag_html(const char* text, uint32_t* length) {
  if (text[0] != '<') return 0;
  uint32_t at = text[1] == '/' ? 2 : 1, first, end;
  if (!group_of(text[at], &first, &end)) return 0;
  for (uint32_t i = first; i < end; i++) {
    const tag_form& f = FORMS.forms[i];
    if ((at == 2 && !f.closing) || !begins(text + at, f) || text[at + f.length] != '>') continue;
    *length = at + f.length + 1;
    return 1;
  }
  return 0;
}

int32_t match_break_tag_html(const char* text) {
  if (text[0] != '<') return 0;
  uint32_t at = text[1] == '/' ? 2 : 1, first, end;
  if (!group_of(text[at], &first, &end)) return 0;
  for (uint32_t i = first; i < end; i++) {
    const tag_form& f = FORMS.forms[i];
    if ((at == 2 && !f.closing) || !begins(text + at, f)) continue;
    return 1;
  }
  return 0;
}
