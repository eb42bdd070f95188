/*
 * Scans a decoded PDF content stream once from front to back and turns its text operators into
 * positioned runs of text. Strings and arrays are only remembered by their byte positions; an
 * operator that follows then shows them, reading any numeric operands backwards from where they
 * end. Matrix and text operators change one graphics state, whose matrices and font settings go
 * with each shown string to the layout. Nothing reaches the writer during the scan: the layout
 * collects the runs and writes them at the end. The text state hangs on the page context and is
 * reused by later streams.
 */
#include "filters/pdf/pdf_interpreter.h"

#include <math.h>
#include <string.h>

#include "filters/pdf/pdf_layout.h"
#include "filters/pdf/pdf_page.h"
#include "filters/pdf/pdf_scan.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"

using namespace pdf_scan;

namespace {

// Deepest save stack kept: a push beyond it is ignored, so that a stream of
// "q" cannot exhaust memory.
constexpr uint32_t MAX_DEPTH = 65536;

}  // namespace

// The entries are read from a copy because m is overwritten on the way. n is read after m has
// changed, so it must not be the same matrix as m. The product applies m first, then n: a
// translation by (10, 0) times a scaling by 2 gives e = 10 * 2 = 20.
void multiply_pdf_matrix(pdf_matrix* m, const pdf_matrix* n) {
  const pdf_matrix o = *m;
  m->a = o.a * n->a + o.b * n->c;
  m->b = o.a * n->b + o.b * n->d;
  m->c = o.c * n->a + o.d * n->c;
  m->d = o.c * n->b + o.d * n->d;
  m->e = o.e * n->a + o.f * n->c + n->e;
  m->f = o.e * n->b + o.f * n->d + n->f;
}

void set_pdf_matrix(pdf_matrix* m, double a, double b, double c, double d, double e, double f) {
  *m = pdf_matrix{a, b, c, d, e, f};
}

void set_identity_pdf_matrix(pdf_matrix* m) { *m = pdf_matrix{1, 0, 0, 1, 0, 0}; }

void set_translation_pdf_matrix(pdf_matrix* m, double dx, double dy) { *m = pdf_matrix{1, 0, 0, 1, dx, dy}; }

void copy_pdf_matrix(pdf_matrix* destination, const pdf_matrix* source) { *destination = *source; }

pdf_graphics_state* new_pdf_graphics_state() {
  pdf_graphics_state* g = (pdf_graphics_state*)alloc_zeroed_mem(sizeof(pdf_graphics_state));
  if (!g) return nullptr;
  g->capacity = 15;
  g->depth = 1;
  g->font_name = new_d_string(25);
  g->stack = (pdf_matrix*)alloc_mem(g->capacity * sizeof(pdf_matrix));
  if (!g->font_name || !g->stack) {
    free_pdf_graphics_state(g);
    return nullptr;
  }
  // The reset writes the font name and stack[0], so it can only run once both allocations have
  // succeeded.
  reset_text_pdf_graphics_state(g);
  set_identity_pdf_matrix(&g->work);
  return g;
}

void free_pdf_graphics_state(pdf_graphics_state* g) {
  if (!g) return;
  free_d_string(g->font_name);
  free_mem(g->stack);
  free_mem(g);
}

// Of the stack only slot 0 is written; the depth and the matrices pushed above it stay as they
// are.
void reset_text_pdf_graphics_state(pdf_graphics_state* g) {
  g->char_spacing = 0;
  g->word_spacing = 0;
  g->scaling = 100;
  g->leading = 0;
  g->font_size = 1;
  g->rise = 0;
  set_d_string(g->font_name, "/Times-Roman");
  set_identity_pdf_matrix(&g->line_matrix);
  set_identity_pdf_matrix(&g->text_matrix);
  set_identity_pdf_matrix(&g->stack[0]);
}

// Saves by copying the top matrix into the next slot, so the current matrix is the same after the
// push. The slots double when full (15, 30, 60 and so on).
bool push_pdf_graphics_state(pdf_graphics_state* g) {
  if (g->depth >= MAX_DEPTH) return false;
  if (g->depth == g->capacity) {
    // The result goes to a local first, so that a failed growth leaves the old stack in place and
    // still owned by g.
    pdf_matrix* grown = (pdf_matrix*)realloc_mem(g->stack, (uint64_t)g->capacity * 2 * sizeof(pdf_matrix));
    if (!grown) return false;
    g->stack = grown;
    g->capacity *= 2;
  }
  g->stack[g->depth] = g->stack[g->depth - 1];
  g->depth++;
  return true;
}

void pop_pdf_graphics_state(pdf_graphics_state* g) {
  // Depth never falls below 1, so stack[depth - 1] stays valid however many unmatched Q operators
  // a stream holds.
  if (g->depth > 1) g->depth--;
}

void concat_matrix_pdf_graphics_state(pdf_graphics_state* g, double a, double b, double c, double d, double e,
                                      double f) {
  // The new matrix must be the left operand, which is the one multiply_pdf_matrix overwrites, so
  // the product is built in work and then copied to the top of the stack.
  set_pdf_matrix(&g->work, a, b, c, d, e, f);
  multiply_pdf_matrix(&g->work, &g->stack[g->depth - 1]);
  g->stack[g->depth - 1] = g->work;
}

// Also takes a state that interpret_content_pdf_page could only partly build, so its members may
// be null.
void free_pdf_text_state(pdf_text_state* t) {
  if (!t) return;
  free_pdf_graphics_state(t->graphics);
  free_pdf_layout(t->layout);
  free_d_ustring(t->glyphs);
  free_mem(t);
}

// Reads left to right and stops at the first byte that does not fit. "-12.5e1" gives 12, then
// 12.5, then 125, and returns -125 with *used = 7.
double parse_double_count_pdf(const char* text, uint64_t length, uint64_t* used) {
  uint64_t pos = 0;
  *used = 0;
  bool negative = false;
  if (pos < length && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  double value = 0;
  bool digits = false;
  while (pos < length && is_digit((uint8_t)text[pos])) {
    value = value * 10 + (text[pos++] - '0');
    digits = true;
  }
  if (pos < length && text[pos] == '.') {
    pos++;
    double scale = 0.1;
    while (pos < length && is_digit((uint8_t)text[pos])) {
      value += (text[pos++] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  // A sign or a point without digits is no number; *used is still 0 here, which is how callers
  // tell this from a real zero.
  if (!digits) return 0;
  // An "e" counts as an exponent only when a digit follows it, directly or after a sign. Otherwise
  // it is left unread and the number ends before it.
  if (pos + 1 < length && (text[pos] == 'e' || text[pos] == 'E') &&
      (is_digit((uint8_t)text[pos + 1]) ||
       (pos + 2 < length && (text[pos + 1] == '-' || text[pos + 1] == '+') && is_digit((uint8_t)text[pos + 2])))) {
    pos++;
    bool neg_exp = false;
    if (text[pos] == '-' || text[pos] == '+') neg_exp = text[pos++] == '-';
    int32_t exponent = 0;
    while (pos < length && is_digit((uint8_t)text[pos])) {
      // Further digits are consumed but no longer added once the exponent reaches 400, which keeps
      // it below 4000 and the int32_t from overflowing.
      if (exponent < 400) exponent = exponent * 10 + (text[pos] - '0');
      pos++;
    }
    value *= pow(10.0, neg_exp ? -exponent : exponent);
  }
  *used = pos;
  // A huge exponent or a very long run of digits can give infinity or NaN; zero is returned so
  // that neither gets into the matrices.
  if (!isfinite(value)) value = 0;
  return negative ? -value : value;
}

// Repeated calls with the same position yield operands last to first: before the operator in "72
// 700 Td" the first call gives 700 and the second 72. Tokens are split at white space alone. Once
// the start of the bytes is reached, further calls give 0, so missing operands read as 0.
double read_number_before_pdf(const char* bytes, uint64_t* position) {
  uint64_t p = *position;
  if (p == 0) return 0;
  while (p > 0 && is_white((uint8_t)bytes[p - 1])) p--;
  const uint64_t stop = p;
  while (p > 0 && !is_white((uint8_t)bytes[p - 1])) p--;
  uint64_t used;
  const double v = parse_double_count_pdf(bytes + p, stop - p, &used);
  *position = p > 0 ? p - 1 : 0;
  return v;
}

namespace {

struct walk {
  pdf_page_context* context;
  pdf_text_state* state;
  const char* bytes;
  uint64_t length;
};

// Both start and end are inclusive and cover the string's own delimiters. The layout moves
// text_matrix past the shown glyphs, so the next string continues where this one ended, while
// line_matrix keeps the start of the line.
void show(walk* w, uint64_t start, uint64_t end, double adjustment) {
  pdf_text_state* s = w->state;
  pdf_graphics_state* g = s->graphics;
  // The codes as they stand, one unit each, so that each is measured by its own
  // width; the layout writes the ASCII stand-ins.
  const uint32_t count = decode_string_pdf(s->glyphs, w->bytes + start, (uint32_t)(end - start + 1), 0);
  show_text_pdf_layout(s->layout, s->glyphs->units, count < s->glyphs->length ? count : s->glyphs->length,
                       &g->text_matrix, &g->stack[g->depth - 1], g->font_name->buf, g->font_size, g->char_spacing,
                       g->word_spacing, g->scaling, g->rise, adjustment);
}

void next_line(pdf_graphics_state* g) {
  set_translation_pdf_matrix(&g->work, 0, -g->leading);
  multiply_pdf_matrix(&g->work, &g->line_matrix);
  g->line_matrix = g->work;
  g->text_matrix = g->line_matrix;
}

// The offset counts from the start of the current line, not from where the last string ended,
// which is why it is applied to line_matrix and then copied to text_matrix.
void move_text(pdf_graphics_state* g, double dx, double dy) {
  set_translation_pdf_matrix(&g->work, dx, dy);
  multiply_pdf_matrix(&g->work, &g->line_matrix);
  g->line_matrix = g->work;
  g->text_matrix = g->line_matrix;
}

// The elements of the array bytes[open, close]: each string is one run; the
// numbers before a string move the text position once.
void show_array(walk* w, uint64_t open, uint64_t close) {
  pdf_graphics_state* g = w->state->graphics;
  const char* b = w->bytes;
  uint64_t pos = open + 1;
  while (pos < close) {
    const uint8_t c = (uint8_t)b[pos];
    if (c == ']') break;
    if (is_digit(c) || c == '+' || c == '-' || c == '.') {
      uint64_t used;
      const double n = parse_double_count_pdf(b + pos, close - pos, &used);
      // A lone sign or point takes no bytes; without this exit pos would never advance.
      if (used == 0) break;
      // Thousandths of the font size, with a positive number moving back: -250 at size 12 and
      // scaling 100 moves 0.25 * 12 = 3 forward.
      const double tx = -(n / 1000) * g->font_size * g->scaling / 100;
      set_translation_pdf_matrix(&g->work, tx, 0);
      multiply_pdf_matrix(&g->work, &g->text_matrix);
      g->text_matrix = g->work;
      pos += used;
      continue;
    }
    if (c == '(' || c == '<') {
      // A literal string ends where its parentheses balance (escapes taken
      // whole), a hex string at its ">".
      const uint64_t last = c == '(' ? literal_close(b, pos, close) : find(b, pos, close, '>');
      if (last >= close) break;
      show(w, pos, last, 0);
      pos = last + 1;
      continue;
    }
    pos++;
  }
}

}  // namespace

void run_content_stream_pdf(pdf_page_context* context, pdf_text_writer* writer, const char* bytes,
                            uint64_t length) {
  walk w{context, context->text, bytes, length};
  pdf_graphics_state* g = w.state->graphics;
  int64_t depth = 0;
  bool pending = false, array = false;
  uint64_t string_start = 0, string_end = 0, array_start = 0, array_end = 0;
  // The loop looks at pairs of bytes, hence the bound of length - 1; the test for 0 comes first
  // because that subtraction would wrap around.
  for (uint64_t j = 0; length > 0 && j < length - 1;) {
    const uint8_t b = (uint8_t)bytes[j], n = (uint8_t)bytes[j + 1];
    // Inside a string no byte can be an operator or bracket. Nested parentheses are counted, so
    // "(a(b)c)" ends at its last one.
    if (depth > 0) {
      // A backslash takes the byte after it, so "\\" before ")" closes the string.
      if (b == '\\') {
        j += 2;
        continue;
      }
      if (b == '(') depth++;
      else if (b == ')' && --depth == 0) {
        string_end = j;
        pending = true;
      }
      j++;
      continue;
    }
    if (b == '(') {
      string_start = j;
      pending = false;
      depth = 1;
      j++;
      continue;
    }
    if (b == '[') {
      // Only the bounds are kept here; the elements are parsed by show_array when TJ arrives.
      array_start = j;
      array = false;
      j++;
      continue;
    }
    if (b == ']') {
      array_end = j;
      array = true;
      j++;
      continue;
    }
    // Operators stand between delimiters.
    if (j > 0 && !is_delimiter((uint8_t)bytes[j - 1])) {
      j++;
      continue;
    }
    // The end of the stream counts as a delimiter, so an operator in the last two bytes is still
    // recognised.
    const bool two = j + 2 >= length || is_delimiter((uint8_t)bytes[j + 2]);
    const bool one = is_delimiter(n);
    uint64_t at = j;
    if (two && (b == 'B' || b == 'E') && n == 'T') {
      reset_text_pdf_graphics_state(g);
    } else if (one && b == 'q') {
      push_pdf_graphics_state(g);
    } else if (one && b == 'Q') {
      pop_pdf_graphics_state(g);
    } else if (two && b == 'c' && n == 'm') {
      double v[6];
      // Filled from v[5] down, because the operand nearest the operator is the last one.
      for (int k = 5; k >= 0; k--) v[k] = read_number_before_pdf(bytes, &at);
      concat_matrix_pdf_graphics_state(g, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (two && b == 'T') {
      switch (n) {
        case 'c': g->char_spacing = read_number_before_pdf(bytes, &at); break;
        case 'w': g->word_spacing = read_number_before_pdf(bytes, &at); break;
        case 'z': g->scaling = read_number_before_pdf(bytes, &at); break;
        case 'L': g->leading = read_number_before_pdf(bytes, &at); break;
        case 's': g->rise = read_number_before_pdf(bytes, &at); break;
        case 'f': {
          const double size = read_number_before_pdf(bytes, &at);
          // Sizes below 1, including negative ones and a missing operand, become 12.
          g->font_size = size >= 1 ? size : 12;
          // The name: from the nearest "/" before the size to the last byte before the size.
          uint64_t stop = at;
          while (stop > 0 && is_white((uint8_t)bytes[stop])) stop--;
          uint64_t slash = stop;
          while (slash > 0 && bytes[slash] != '/' && stop - slash < 256) slash--;
          // For "/F1 12 Tf" the size leaves at on the blank after the name, stop lands on "1" and
          // slash on "/", so the stored name is "/F1" with its slash. If no slash turns up within
          // 256 bytes the name is empty.
          if (at == 0 || bytes[slash] != '/') set_d_string(g->font_name, "");
          else set_n_d_string(g->font_name, bytes + slash, stop - slash + 1);
          break;
        }
        case 'd':
        case 'D': {
          const double dy = read_number_before_pdf(bytes, &at);
          const double dx = read_number_before_pdf(bytes, &at);
          // TD also sets the leading, so a later T* repeats the same downward step: dy = -14 gives
          // a leading of 14.
          if (n == 'D') g->leading = -dy;
          move_text(g, dx, dy);
          break;
        }
        case 'm': {
          double v[6];
          for (int k = 5; k >= 0; k--) v[k] = read_number_before_pdf(bytes, &at);
          set_pdf_matrix(&g->line_matrix, v[0], v[1], v[2], v[3], v[4], v[5]);
          g->text_matrix = g->line_matrix;
          break;
        }
        case '*': next_line(g); break;
        case 'j':
          if (pending) show(&w, string_start, string_end, 0);
          pending = false;
          break;
        case 'J':
          if (array) show_array(&w, array_start, array_end);
          array = false;
          break;
        // An unknown T operator moves on by one byte; the continue belongs to the scan loop, not
        // to the switch.
        default: j++; continue;
      }
      j += 2;
      continue;
    } else if (one && b == '\'') {
      if (pending) {
        next_line(g);
        show(&w, string_start, string_end, 0);
        pending = false;
      }
    } else if (one && b == '"') {
      if (pending) {
        // The two spacings stand before the string, so reading starts at its opening parenthesis;
        // the character spacing is the nearer one.
        uint64_t before = string_start;
        g->char_spacing = read_number_before_pdf(bytes, &before);
        g->word_spacing = read_number_before_pdf(bytes, &before);
        next_line(g);
        show(&w, string_start, string_end, 0);
        pending = false;
      }
    } else {
      j++;
      continue;
    }
    j += (b == 'q' || b == 'Q' || b == '\'' || b == '"') ? 1 : 2;
  }
  // Written only now because the layout sorts lines and blocks by position, for which it needs all
  // the runs of the stream.
  write_text_pdf_layout(w.state->layout, writer);
}

void interpret_content_pdf_page(pdf_document*, pdf_page_context* context, pdf_text_writer* writer,
                                const char* bytes, uint64_t length) {
  if (length == 0) return;
  pdf_text_state* s = context->text;
  if (s) {
    reset_text_pdf_graphics_state(s->graphics);
    clear_pdf_layout(s->layout);
    // The kept state may have been made for another page, and the layout looks up fonts by page.
    s->layout->page = context->page;
    clear_d_ustring(s->glyphs);
  } else {
    s = (pdf_text_state*)alloc_zeroed_mem(sizeof(pdf_text_state));
    if (!s) return;
    s->graphics = new_pdf_graphics_state();
    s->layout = new_pdf_layout(context->page, context->fonts);
    s->glyphs = new_d_ustring(100);
    s->fallback = 1;
    if (!s->graphics || !s->layout || !s->glyphs) {
      free_pdf_text_state(s);
      return;
    }
    s->layout->fallback = s->fallback;
    // Stored only when complete, so after a failed allocation context->text stays null and the
    // next stream tries again.
    context->text = s;
  }
  run_content_stream_pdf(context, writer, bytes, length);
}
