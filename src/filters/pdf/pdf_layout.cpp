#include "filters/pdf/pdf_layout.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "containers/sort/sorted_list.h"
#include "filters/ascii_fallback.h"
#include "filters/pdf/pdf_page.h"
#include "memory/mem/mem.h"
#include "base/array/double_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "unicode/utf8/utf8.h"

namespace {

// Most runs one stream places: the block grouping is quadratic in the segments.
constexpr uint32_t MAX_RUNS = 50000;
// The share of a run's font size (its glyph height on the page) that a gap
// before it must reach to be written as a space. Word spaces are a quarter to
// a third of an em, however they are made (a space glyph, a TJ number, a Td
// that places the next word); kerning moves glyphs by a few hundredths of an
// em. The average glyph width is no measure of it: its rounding up alone can
// exceed a narrow word space, and gluing the words on both sides.
constexpr double SPACE_SHARE_OF_SIZE = 0.15;
// The factor below the baseline within which a run joins a line.
constexpr double BELOW = 0.30000000000000004;

void write_text(pdf_text_writer* writer, const char* text, uint32_t length, double x, double y, double width,
                double height) {
  (void)x, (void)y, (void)width, (void)height;
  append_bytes_d_string(writer->sink, text, length);
}

void free_line(pdf_text_line* l) {
  if (!l) return;
  if (l->texts) free_d_strings(l->texts, l->texts->owner);
  free_array(l->starts);
  free_array(l->widths);
  free_array(l->average_widths);
  free_array(l->sizes);
  free_array(l->order);
  free_d_string(l->scratch);
  free_mem(l);
}

pdf_text_line* new_line() {
  pdf_text_line* l = (pdf_text_line*)alloc_zeroed_mem(sizeof(pdf_text_line));
  if (!l) return nullptr;
  l->texts = new_d_strings(10);
  l->starts = new_double_array(10);
  l->widths = new_double_array(10);
  l->average_widths = new_double_array(10);
  l->sizes = new_double_array(10);
  l->order = new_int_array(10);
  l->scratch = new_d_string(100);
  if (!l->texts || !l->starts || !l->widths || !l->average_widths || !l->sizes || !l->order || !l->scratch) {
    free_line(l);
    return nullptr;
  }
  return l;
}

inline pdf_text_line* line_at(pdf_layout* layout, uint32_t k) { return (pdf_text_line*)get_ptr_array(layout->lines, k); }


}  // namespace

pdf_text_writer* new_pdf_text_writer(d_string* sink) {
  pdf_text_writer* w = (pdf_text_writer*)alloc_zeroed_mem(sizeof(pdf_text_writer));
  if (!w) return nullptr;
  w->sink = sink;
  w->text = write_text;
  return w;
}

void free_pdf_text_writer(pdf_text_writer* writer) { free_mem(writer); }

void write_pdf_text_writer(pdf_text_writer* writer, const char* text, uint32_t length, double x, double y,
                           double width, double height) {
  writer->text(writer, text, length, x, y, width, height);
}

pdf_layout* new_pdf_layout(pdf_page* page, pdf_font_set* fonts) {
  pdf_layout* l = (pdf_layout*)alloc_zeroed_mem(sizeof(pdf_layout));
  if (!l) return nullptr;
  l->page = page;
  l->fonts = fonts;
  l->lines = new_ptr_array(72);
  if (!l->lines) {
    free_mem(l);
    return nullptr;
  }
  set_identity_pdf_matrix(&l->render);
  set_identity_pdf_matrix(&l->advance);
  return l;
}

void clear_pdf_layout(pdf_layout* layout) {
  for (uint32_t k = 0; k < layout->line_count; k++) {
    pdf_text_line* l = line_at(layout, k);
    l->run_count = 0;
    l->ordered = 0;
    l->tallest = 0;
    clear_d_strings(l->texts);
    reset_d_string(l->scratch);
  }
  layout->line_count = 0;
  layout->run_total = 0;
}

void free_pdf_layout(pdf_layout* layout) {
  if (!layout) return;
  for (uint32_t k = 0; k < layout->line_records; k++) free_line(line_at(layout, k));
  free_array(layout->lines);
  free_mem(layout);
}

namespace {

// Places one run of count glyphs from start, width wide, on the line of
// baseline y (glyph height h); its text is units[0, n) in UTF-8.
void place_run(pdf_layout* layout, pdf_font* font, const uint16_t* units, uint32_t n, uint32_t count, double start,
               double width, double h, double y) {
  if (!isfinite(start) || !isfinite(y) || !isfinite(width) || !isfinite(h)) return;
  if (layout->run_total >= MAX_RUNS) return;
  pdf_text_line* line = nullptr;
  for (uint32_t k = 0; k < layout->line_count && !line; k++) {
    pdf_text_line* l = line_at(layout, k);
    if (l->y > y - BELOW * fabs(h) && l->y < y + 0.7 * fabs(h)) line = l;
  }
  if (!line) {
    if (layout->line_count == layout->line_records) {
      pdf_text_line* made = new_line();
      if (!made) return;
      if (!set_ptr_array(layout->lines, layout->line_records, made)) {
        free_line(made);
        return;
      }
      layout->line_records++;
    }
    line = line_at(layout, layout->line_count++);
    line->y = y;
    line->run_count = 0;
    line->ordered = 0;
    line->tallest = 0;
    clear_d_strings(line->texts);
  }
  const uint32_t run = line->run_count;
  // The codes were measured as they stand; their ASCII stand-ins only go into the text.
  reset_d_string(line->scratch);
  for (uint32_t k = 0; k < n; k++) {
    uint32_t c = units[k];
    if (font && font->map && c < 256) c = font->map[c];
    // A code without a character (a glyph number, a control code, a glyph
    // name no table knows) is never text; the font is reported by name.
    if ((font && font->unmapped) || c < 32 || c == 127) {
      if (font) font->dropped = 1;
      continue;
    }
    if (c >= 0xFB00 && c <= 0xFB04) {
      static constexpr const char* LIGATURES[5] = {"ff", "fi", "fl", "ffi", "ffl"};
      append_d_string(line->scratch, LIGATURES[c - 0xFB00]);
    } else if (const char* ascii = layout->fallback ? ascii_fallback(c) : nullptr) {
      append_d_string(line->scratch, ascii);
    } else {
      char b[3];
      append_bytes_d_string(line->scratch, b, encode_char_utf8(b, (uint16_t)c));
    }
  }
  if (n > 0 && line->scratch->len == 0) return;
  if (!set_double_array(line->starts, run, start) || !set_double_array(line->widths, run, width) ||
      !set_double_array(line->average_widths, run, ceil(width / count)) ||
      !set_double_array(line->sizes, run, fabs(h)) || !set_d_strings(line->texts, run, line->scratch->buf))
    return;
  line->run_count++;
  layout->run_total++;
  if (h > line->tallest) line->tallest = h;
}

// The quarter turns (0 to 3, counter-clockwise) that bring the direction (a, b)
// of a run's glyphs on the page nearest to the right.
uint32_t quarter_turns(double a, double b) {
  if (fabs(b) > fabs(a)) return b > 0 ? 1 : 3;
  return a < 0 ? 2 : 0;
}

// The page point (x, y) in the frame where text of turns quarter turns runs to
// the right: lines are then found, cut and ordered as upright text is.
void to_text_frame(uint32_t turns, double x, double y, double* u, double* v) {
  switch (turns) {
    case 1: *u = y, *v = -x; break;
    case 2: *u = -x, *v = -y; break;
    case 3: *u = -y, *v = x; break;
    default: *u = x, *v = y; break;
  }
}

// The frame's x of the text-space point (x, 0) under text matrix m.
double frame_x(uint32_t turns, const pdf_matrix* m, const pdf_matrix* ctm, double x) {
  const double tx = x * m->a + m->e, ty = x * m->b + m->f;
  double u, v;
  to_text_frame(turns, tx * ctm->a + ty * ctm->c + ctm->e, tx * ctm->b + ty * ctm->d + ctm->f, &u, &v);
  return u;
}

}  // namespace

void show_text_pdf_layout(pdf_layout* layout, const uint16_t* codes, uint32_t count, pdf_matrix* text_matrix,
                          const pdf_matrix* ctm, const char* font_name, double font_size, double char_spacing,
                          double word_spacing, double scaling, double rise, double adjustment) {
  if (count == 0) {
    fprintf(stderr, "Text length is 0\n");
    return;
  }
  // The text ends at the first unit 0, though every glyph is measured.
  uint32_t units = 0;
  while (codes[units]) units++;
  // Character spacing as wide as a word space sets the glyphs apart as words
  // are: each glyph is then a run of its own, and the gaps decide the spaces.
  const double spacing = char_spacing * scaling / 100;
  const bool spread = count > 1 && spacing >= SPACE_SHARE_OF_SIZE * fabs(font_size);
  pdf_font* font = find_font_pdf_font_set(layout->fonts, layout->page, font_name);
  if (font && font->unmapped) font->dropped = 1;
  pdf_matrix* render = &layout->render;
  double start = 0, baseline = 0, height = 0;
  uint32_t turns = 0;
  for (uint32_t k = 0; k < count; k++) {
    set_pdf_matrix(render, font_size * scaling / 100, 0, 0, font_size, 0, rise);
    multiply_pdf_matrix(render, text_matrix);
    multiply_pdf_matrix(render, ctm);
    // Rotated text (a landscape listing) is laid out in its own frame, so that
    // its lines are told apart and kept in reading order.
    if (k == 0) turns = quarter_turns(render->a, render->b);
    if (k == 0 || spread) {
      to_text_frame(turns, render->e, render->f, &start, &baseline);
      double up_x, up_y;
      to_text_frame(turns, render->c, render->d, &up_x, &up_y);
      height = up_y;
    }
    const double advance = get_glyph_advance_pdf_font_set(layout->fonts, layout->page, codes[k], font_name,
                                                          font_size, char_spacing, word_spacing, scaling, adjustment);
    if (spread)
      place_run(layout, font, codes + k, k < units ? 1 : 0, 1, start,
                frame_x(turns, text_matrix, ctm, advance - spacing) - start, height, baseline);
    set_translation_pdf_matrix(&layout->advance, advance, 0);
    multiply_pdf_matrix(&layout->advance, text_matrix);
    *text_matrix = layout->advance;
  }
  if (spread) return;
  // Both ends of the run along its line.
  const double end = frame_x(turns, text_matrix, ctm, 0);
  place_run(layout, font, codes, units, count, start, end - start, height, baseline);
}

pdf_segment_list* new_pdf_segment_list() {
  pdf_segment_list* l = (pdf_segment_list*)alloc_zeroed_mem(sizeof(pdf_segment_list));
  if (!l) return nullptr;
  l->items = (pdf_segment*)alloc_mem(100 * sizeof(pdf_segment));
  if (!l->items) {
    free_mem(l);
    return nullptr;
  }
  l->capacity = 100;
  return l;
}

bool add_pdf_segment_list(pdf_segment_list* l, const pdf_segment* s) {
  if (l->count == l->capacity) {
    pdf_segment* grown = (pdf_segment*)realloc_mem(l->items, (uint64_t)l->capacity * 2 * sizeof(pdf_segment));
    if (!grown) return false;
    l->items = grown;
    l->capacity *= 2;
  }
  l->items[l->count++] = *s;
  return true;
}

// Empties the slot (its left becomes NaN); the count stays.
void remove_pdf_segment_list(pdf_segment_list* l, uint32_t index) {
  if (index < l->count) l->items[index].left = NAN;
}

void free_pdf_segment_list(pdf_segment_list* l) {
  if (!l) return;
  free_mem(l->items);
  free_mem(l);
}

pdf_block* new_pdf_block() {
  pdf_block* b = (pdf_block*)alloc_zeroed_mem(sizeof(pdf_block));
  if (!b) return nullptr;
  b->segments = new_pdf_segment_list();
  if (!b->segments) {
    free_mem(b);
    return nullptr;
  }
  return b;
}

bool fits_pdf_block(const pdf_block* b, const pdf_segment* s) {
  if (b->segments->count == 0) return true;
  const double x = fmin(s->right, b->right) - fmax(s->left, b->left);
  const double y = fmin(s->top, b->top) - fmax(s->y, b->bottom);
  return x > 0 && y > 0;
}

bool add_pdf_block(pdf_block* b, const pdf_segment* s) {
  const bool first = b->segments->count == 0;
  if (!add_pdf_segment_list(b->segments, s)) return false;
  if (first) {
    b->left = s->left;
    b->bottom = s->y;
    b->right = s->right;
    b->top = s->top;
  } else {
    b->left = fmin(b->left, s->left);
    b->bottom = fmin(b->bottom, s->y);
    b->right = fmax(b->right, s->right);
    b->top = fmax(b->top, s->top);
  }
  return true;
}

void free_pdf_block(pdf_block* b) {
  if (!b) return;
  free_pdf_segment_list(b->segments);
  free_mem(b);
}

namespace {

int32_t truncated(double v) {
  if (!(v > -2e9)) return v != v ? 0 : -2000000000;
  if (v > 2e9) return 2000000000;
  return (int32_t)v;
}

}  // namespace

int32_t compare_lines_pdf(const void* a, const void* b) {
  const pdf_text_line* x = *(pdf_text_line* const*)a;
  const pdf_text_line* y = *(pdf_text_line* const*)b;
  return x->y < y->y ? 1 : x->y > y->y ? -1 : 0;
}

int32_t compare_blocks_pdf(const void* a, const void* b) {
  const pdf_block* x = *(pdf_block* const*)a;
  const pdf_block* y = *(pdf_block* const*)b;
  if (fmin(x->right, y->right) - fmax(x->left, y->left) > 0) return truncated(y->top - x->top);
  return truncated(x->left - y->left);
}

namespace {

void order_line(pdf_text_line* l) {
  if (l->ordered) return;
  if (!reserve_exact_int_array(l->order, l->run_count ? l->run_count : 1)) return;
  int32_t* o = l->order->items;
  const double* s = l->starts->items;
  for (uint32_t k = 0; k < l->run_count; k++) o[k] = (int32_t)k;
  // Insertion sort: moves a run only past runs that start strictly further right.
  for (uint32_t k = 1; k < l->run_count; k++) {
    const int32_t v = o[k];
    uint32_t i = k;
    while (i > 0 && s[o[i - 1]] > s[v]) {
      o[i] = o[i - 1];
      i--;
    }
    o[i] = v;
  }
  l->ordered = 1;
}

bool cut_line(pdf_text_line* l, pdf_segment_list* segments) {
  order_line(l);
  if (!l->ordered || l->run_count == 0) return true;
  const int32_t* o = l->order->items;
  const double* start = l->starts->items;
  const double* width = l->widths->items;
  const double* average = l->average_widths->items;
  double left = start[o[0]], extent = width[o[0]];
  for (uint32_t i = 1; i < l->run_count; i++) {
    // The gap to the run just left of this one (not the one shown before it: runs
    // shown right to left would otherwise merge columns and glue words).
    const int32_t k = o[i], p = o[i - 1];
    const double gap = start[k] - width[p] - start[p];
    const double limit = 4 * average[k];
    if (limit > 0 && gap >= limit) {
      const pdf_segment s{left, l->y, left + extent, l->y + 2 * l->tallest};
      if (!add_pdf_segment_list(segments, &s)) return false;
      left = start[k];
      extent = width[k];
    } else {
      extent = start[k] - left + width[k];
    }
  }
  const pdf_segment s{left, l->y, left + extent, l->y + 2 * l->tallest};
  return add_pdf_segment_list(segments, &s);
}

void write_piece(pdf_text_writer* writer, const char* text, double x, double y, double w, double h) {
  write_pdf_text_writer(writer, text, (uint32_t)strlen(text), x, y, w, h);
}

void write_segment(pdf_text_writer* writer, pdf_text_line* l, const pdf_segment* s) {
  const int32_t* o = l->order->items;
  const double* start = l->starts->items;
  const double* width = l->widths->items;
  const double* size = l->sizes->items;
  bool first = true;
  for (uint32_t i = 0; i < l->run_count; i++) {
    const int32_t k = o[i];
    if (start[k] < s->left) continue;
    if (start[k] > s->right) break;
    // Spaces go between the runs of one segment, never before its first.
    if (!first) {
      const int32_t p = o[i - 1];
      if (size[k] > 0 && size[k] * SPACE_SHARE_OF_SIZE <= start[k] - start[p] - width[p])
        write_piece(writer, " ", start[k], l->y, 0, l->tallest);
    }
    write_piece(writer, get_d_strings(nullptr, l->texts, (uint32_t)k), start[k], l->y, width[k], l->tallest);
    first = false;
  }
  write_piece(writer, " ", s->right, l->y, 0, l->tallest);
}

}  // namespace

void write_text_pdf_layout(pdf_layout* layout, pdf_text_writer* writer) {
  const uint32_t n = layout->line_count;
  if (n == 0) return;
  sorted_list* list = nullptr;
  add_items_sorted_list(layout->lines->items, n, sizeof(void*), compare_lines_pdf, list);
  pdf_segment_list* segments = new_pdf_segment_list();
  ptr_array* blocks = new_ptr_array(16);
  uint32_t block_count = 0;
  if (!segments || !blocks) goto done;
  for (uint32_t k = 0; k < n; k++)
    if (!cut_line(line_at(layout, k), segments)) goto done;
  // Blocks: each pass gathers the remaining segments that overlap the block so far.
  for (uint32_t remaining = segments->count; remaining > 0;) {
    pdf_block* b = new_pdf_block();
    if (!b) goto done;
    if (!set_ptr_array(blocks, block_count, b)) {
      free_pdf_block(b);
      goto done;
    }
    block_count++;
    for (uint32_t k = 0; k < segments->count; k++) {
      pdf_segment* s = &segments->items[k];
      if (isnan(s->left) || !fits_pdf_block(b, s)) continue;
      if (!add_pdf_block(b, s)) goto done;
      remove_pdf_segment_list(segments, k);
      remaining--;
    }
  }
  add_items_sorted_list(blocks->items, block_count, sizeof(void*), compare_blocks_pdf, list);
  {
    double p = 0;
    for (uint32_t bi = 0; bi < block_count; bi++) {
      pdf_block* b = (pdf_block*)get_ptr_array(blocks, bi);
      for (uint32_t si = 0; si < b->segments->count; si++) {
        const pdf_segment* s = &b->segments->items[si];
        pdf_text_line* line = nullptr;
        for (uint32_t k = 0; k < n && !line; k++)
          if (line_at(layout, k)->y == s->y) line = line_at(layout, k);
        if (!line) continue;
        if (si > 0) p = b->segments->items[si - 1].top;
        if (line->tallest < p - s->top) write_piece(writer, "\n", b->left, b->bottom, b->right - b->left, 0);
        write_segment(writer, line, s);
      }
      write_piece(writer, "\n", b->left, b->bottom, b->right - b->left, b->top - b->bottom);
      p = b->top;
    }
  }
done:
  for (uint32_t k = 0; k < block_count; k++) free_pdf_block((pdf_block*)get_ptr_array(blocks, k));
  free_array(blocks);
  free_pdf_segment_list(segments);
}
