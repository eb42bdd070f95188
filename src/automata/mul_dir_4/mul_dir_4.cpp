// mul_dir_4: the stream form, release and the memory image.
#include "automata/mul_dir_4/mul_dir_4.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace {

inline bool valid_width(uint32_t w) { return w == 1 || w == 2 || w == 4; }
inline bool has_arrival_column(uint32_t w) { return w == 2 || w == 4; }

mul_dir_4* corrupt(mul_dir_4* m) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
  release_mul_dir_4(m, m ? m->owner : 0);
  return nullptr;
}

// True when every transition cell (neither filler nor type marker) arrives at a
// base at most last_base. Loading an image runs this over every cell, so it is
// one pass per pair of column widths, with no early exit that would keep the
// compiler from doing many cells at a time: a sound image is the common case.
template <class D, class A>
bool arrivals_hold(const D* direct, const A* arrivals, const mul_dir_4* m, uint32_t last_base) {
  const uint32_t cells = m->cells, filler = m->filler, marker = m->type_marker;
  uint32_t bad = 0;  // a word, not a bool, so that the compiler vectorizes the loop
  for (uint32_t i = 0; i < cells; i++) {
    const uint32_t label = direct[i];
    const uint32_t arrival = arrivals[i];
    bad |= (label != filler && label != marker && arrival > last_base) ? 1u : 0u;
  }
  return bad == 0;
}

// True when the tables hold together: a direct band, widths 1/2/4, reserved labels
// within the direct max label, room for the start state's span, and every arrival
// of a transition cell (the arrival entry of a type cell aside) a base whose span
// lies in the columns.
bool tables_hold(const mul_dir_4* m) {
  if (m->dimension == 0 || m->direct_band >= m->dimension || !m->columns) return false;
  for (uint32_t b = 0; b < m->dimension; b++)
    if (!valid_width(m->widths[b]) || !m->columns[b]) return false;
  uint32_t max = m->max_labels[m->direct_band];
  if (m->filler > max || m->type_marker > max || m->filler == m->type_marker || m->cells <= max) return false;
  if (!has_arrival_column(m->arrival_width)) return true;
  if (!m->arrivals) return false;
  const uint32_t last_base = m->cells - 1 - max;
  const void* direct = m->columns[m->direct_band];
  const bool wide = m->arrival_width == 4;
  switch (m->widths[m->direct_band]) {
    case 1:
      return wide ? arrivals_hold((const uint8_t*)direct, (const uint32_t*)m->arrivals, m, last_base)
                  : arrivals_hold((const uint8_t*)direct, (const uint16_t*)m->arrivals, m, last_base);
    case 2:
      return wide ? arrivals_hold((const uint16_t*)direct, (const uint32_t*)m->arrivals, m, last_base)
                  : arrivals_hold((const uint16_t*)direct, (const uint16_t*)m->arrivals, m, last_base);
    default:
      return wide ? arrivals_hold((const uint32_t*)direct, (const uint32_t*)m->arrivals, m, last_base)
                  : arrivals_hold((const uint32_t*)direct, (const uint16_t*)m->arrivals, m, last_base);
  }
}

// A rebuild in a region gives its alphabets back under key 0, which frees only
// their records: the tables behind them lie in the region.
void free_alphs(mul_dir_4* m) {
  if (!m->alphs) return;
  int32_t key = m->owner == -1 && m->in_region ? 0 : m->owner;
  for (uint32_t b = 0; b < m->dimension; b++) release_alph_o(m->alphs[b], key);
}

}  // namespace

void write_mul_dir_4(FILE* f, mul_dir_4* m) {
  write_header_stream(f, MUL_DIR_4_TAG, MUL_DIR_4_VERSION);
  write_uint32_stream(f, m->dimension);
  write_uint32_stream(f, m->direct_band);
  for (uint32_t b = 0; b < m->dimension; b++) {
    if (m->alphs[b]) {
      write_uint32_stream(f, ALPH_REFERENCE_TAG);
      write_alph_o(f, m->alphs[b]);
    } else {
      write_uint32_stream(f, QB_ABSENT);
    }
  }
  write_uint32_block_stream(f, m->max_labels, m->dimension);
  write_props_fso(f, m->props);
  write_uint32_stream(f, m->nb_states);
  write_uint32_stream(f, m->nb_transitions);
  write_uint32_stream(f, m->filler);
  write_uint32_stream(f, m->type_marker);
  write_uint32_stream(f, m->cells);
  write_uint32_block_stream(f, m->widths, m->dimension);
  // Entries are stored low byte first, as this platform holds them.
  for (uint32_t b = 0; b < m->dimension; b++)
    if (valid_width(m->widths[b]) && m->cells) write_block_stream(m->columns[b], m->widths[b], m->cells, f);
  write_uint32_stream(f, m->arrival_width);
  if (has_arrival_column(m->arrival_width) && m->cells) write_block_stream(m->arrivals, m->arrival_width, m->cells, f);
}

mul_dir_4* read_mul_dir_4(FILE* f) {
  uint32_t tag, dim, direct;
  uint32_t version = read_header_stream(f, &tag);
  if (version != MUL_DIR_4_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &dim) || !read_uint32_checked_stream(f, &direct) || dim == 0 ||
      dim > MUL_DIR_4_MAX_BANDS || direct >= dim || !stream_may_hold(f, 4 * (uint64_t)dim))
    return corrupt(nullptr);
  mul_dir_4* m = (mul_dir_4*)alloc_zeroed_mem(sizeof(mul_dir_4));
  if (!m) return nullptr;
  m->dimension = dim;
  m->direct_band = direct;
  m->alphs = (alph_o**)alloc_zeroed_mem(8 * (uint64_t)dim);
  m->columns = (void**)alloc_zeroed_mem(8 * (uint64_t)dim);
  m->widths = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)dim);
  m->max_labels = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)dim);
  if (!m->alphs || !m->columns || !m->widths || !m->max_labels) {
    release_mul_dir_4(m, 0);
    return nullptr;
  }
  for (uint32_t b = 0; b < dim; b++) {
    uint32_t word;
    if (!read_uint32_checked_stream(f, &word)) return corrupt(m);
    if (word == QB_ABSENT) continue;
    if (word != ALPH_REFERENCE_TAG) return corrupt(m);
    if (!(m->alphs[b] = read_alph_o_fs(f))) {
      release_mul_dir_4(m, 0);
      return nullptr;
    }
    add_ref_alph_o(m->alphs[b]);
  }
  if (read_uint32_block_stream(f, m->max_labels, dim) != dim || !(m->props = read_props_fso(f)) ||
      !read_uint32_checked_stream(f, &m->nb_states) || !read_uint32_checked_stream(f, &m->nb_transitions) ||
      !read_uint32_checked_stream(f, &m->filler) || !read_uint32_checked_stream(f, &m->type_marker) ||
      !read_uint32_checked_stream(f, &m->cells) || read_uint32_block_stream(f, m->widths, dim) != dim)
    return corrupt(m);
  uint64_t cells = m->cells, bytes = 0;
  for (uint32_t b = 0; b < dim; b++) {
    if (!valid_width(m->widths[b])) return corrupt(m);
    bytes += cells * m->widths[b];
  }
  if (cells == 0 || !stream_may_hold(f, bytes + 4)) return corrupt(m);
  for (uint32_t b = 0; b < dim; b++) {
    uint64_t n = cells * m->widths[b];
    if (!(m->columns[b] = read_alloc_stream(f, n, n))) return corrupt(m);
  }
  if (!read_uint32_checked_stream(f, &m->arrival_width)) return corrupt(m);
  if (has_arrival_column(m->arrival_width)) {
    uint64_t n = cells * m->arrival_width;
    if (!(m->arrivals = read_alloc_stream(f, n, n))) return corrupt(m);
  }
  if (!tables_hold(m)) return corrupt(m);
  return m;
}

void release_mul_dir_4(mul_dir_4* m, int32_t owner) {
  if (!m) return;
  if (m->refcount > 1) {
    if (owner == m->owner) m->refcount--;
    return;
  }
  if (m->owner == -1) {
    // A rebuild over an image: columns, widths, max labels and arrivals are the
    // image's; a region owns the rest.
    free_alphs(m);
    if (m->in_region) return;
    free_mem(m->props);
    free_mem(m->alphs);
    free_mem(m->columns);
    free_mem(m);
    return;
  }
  free_props_fso(m->props);
  free_alphs(m);
  free_mem(m->alphs);
  if (m->columns)
    for (uint32_t b = 0; b < m->dimension; b++) free_mem(m->columns[b]);
  free_mem(m->columns);
  free_mem(m->widths);
  free_mem(m->max_labels);
  free_mem(m->arrivals);
  free_mem(m);
}

// ---- memory image

namespace {

uint64_t column_bytes(const mul_dir_4* m, uint32_t b) { return (uint64_t)m->cells * m->widths[b]; }
uint64_t arrival_bytes(const mul_dir_4* m) {
  return has_arrival_column(m->arrival_width) && m->arrivals ? (uint64_t)m->cells * m->arrival_width : 0;
}

}  // namespace

uint64_t serialized_size_mul_dir_4(mul_dir_4* m) {
  uint64_t size = sizeof(mul_dir_4) + align8_size(8 * (uint64_t)m->dimension);
  for (uint32_t b = 0; b < m->dimension; b++)
    if (m->alphs[b]) size += align8_size(size_serialized_alph_o(m->alphs[b]));
  size += align8_size(serialized_size_props_fso(m->props));
  size += align8_size(8 * (uint64_t)m->dimension);
  for (uint32_t b = 0; b < m->dimension; b++) size += align8_size(column_bytes(m, b));
  size += 2 * align8_size(4 * (uint64_t)m->dimension);
  return size + align8_size(arrival_bytes(m));
}

uint64_t serialize_mul_dir_4(void* block, mul_dir_4* m) {
  char* base = (char*)block;
  uint64_t pos = 0;
  mul_dir_4* image = (mul_dir_4*)place_block(base, &pos, m, sizeof(mul_dir_4));
  image->in_region = 0;
  image->pad = 0;
  uint32_t dim = m->dimension;
  alph_o** alphs = (alph_o**)place_block(base, &pos, m->alphs, 8 * (uint64_t)dim);
  image->alphs = alphs;
  for (uint32_t b = 0; b < dim; b++) {
    if (!m->alphs[b]) continue;
    alphs[b] = (alph_o*)(base + pos);
    pos = align8_size(pos + serialize_alph_o(base + pos, m->alphs[b]));
  }
  image->props = (fso_props*)(base + pos);
  pos = align8_size(pos + serialize_props_fso(base + pos, m->props));
  void** columns = (void**)place_block(base, &pos, m->columns, 8 * (uint64_t)dim);
  image->columns = columns;
  for (uint32_t b = 0; b < dim; b++) columns[b] = place_block(base, &pos, m->columns[b], column_bytes(m, b));
  image->widths = (uint32_t*)place_block(base, &pos, m->widths, 4 * (uint64_t)dim);
  image->max_labels = (uint32_t*)place_block(base, &pos, m->max_labels, 4 * (uint64_t)dim);
  image->arrivals = arrival_bytes(m) ? place_block(base, &pos, m->arrivals, arrival_bytes(m)) : nullptr;
  return pos;
}

namespace {

// The heap (or region) parts of a rebuild, given back after a refused block.
mul_dir_4* drop_rebuild(mul_dir_4* r) {
  if (r) {
    r->refcount = 0;
    release_mul_dir_4(r, -1);
  }
  return corrupt(nullptr);
}

void* take(plmr* region, uint64_t n) { return region ? plmr_alloc(region, (uint32_t)n) : alloc_zeroed_mem(n); }

}  // namespace

mul_dir_4* offset_pointers_in_range_mul_dir_4(void* image, image_move move, plmr* region, image_range range) {
  using read_only_format::props_image_inside;
  if (!image_aligned(image, 8) || !image_range_holds(range, image, sizeof(mul_dir_4))) return corrupt(nullptr);
  mul_dir_4 rec;
  memcpy(&rec, image, sizeof rec);
  uint32_t dim = rec.dimension;
  bool checked = range.begin || range.end;
  char* at = (char*)image;
  // Each block must sit where the record's counts put it.
  uint64_t pos = sizeof(mul_dir_4);
  auto moved = [&](const void* p) { return (char*)offset_pointer(p, move.magnitude, move.direction); };
  if (dim == 0 || dim > MUL_DIR_4_MAX_BANDS || moved(rec.alphs) != at + pos ||
      !image_range_holds(range, at + pos, 8 * (uint64_t)dim))
    return corrupt(nullptr);
  mul_dir_4* r = (mul_dir_4*)take(region, sizeof(mul_dir_4));
  if (!r) return nullptr;
  *r = rec;
  r->refcount = 0;
  r->owner = -1;
  r->in_region = region ? 1 : 0;
  r->props = nullptr;
  r->columns = nullptr;
  r->alphs = (alph_o**)take(region, 8 * (uint64_t)dim);
  if (!r->alphs) return drop_rebuild(r);
  memset(r->alphs, 0, 8 * (uint64_t)dim);
  alph_o* const* stored = (alph_o* const*)(at + pos);
  pos += align8_size(8 * (uint64_t)dim);
  for (uint32_t b = 0; b < dim; b++) {
    alph_o* a = load_at<alph_o*>(stored, 8 * (uint64_t)b);
    if (!a) continue;
    if (moved(a) != at + pos || !image_range_holds(range, at + pos, 8)) return drop_rebuild(r);
    if (!(r->alphs[b] = offset_pointers_in_range_alph_o(at + pos, move, region, range)))
      return drop_rebuild(r);
    // The automaton holds its alphabets, as one read from a stream does, so an
    // automaton that shares one and is given back leaves it in place.
    add_ref_alph_o(r->alphs[b]);
    pos += align8_size(size_serialized_alph_o(r->alphs[b]));
    if (!image_range_holds(range, at, pos)) return drop_rebuild(r);
  }
  const fso_props* props = (const fso_props*)moved(rec.props);
  if ((char*)props != at + pos || (checked && !props_image_inside(props, move, range))) return drop_rebuild(r);
  fso_props copy;
  memcpy(&copy, props, sizeof copy);
  if (copy.dimension != dim) return drop_rebuild(r);
  if (!(r->props = clone_props_fso(props, move.magnitude, move.direction, region))) return drop_rebuild(r);
  pos += align8_size(serialized_size_props_fso(r->props));
  if (moved(rec.columns) != at + pos || !image_range_holds(range, at + pos, 8 * (uint64_t)dim)) return drop_rebuild(r);
  void* const* stored_columns = (void* const*)(at + pos);
  pos += align8_size(8 * (uint64_t)dim);
  // The widths follow the columns, whose sizes they give: read them where the
  // record says, then require the columns and the widths where those sizes put them.
  uint32_t* widths = (uint32_t*)moved(rec.widths);
  if (!image_aligned(widths, 4) || !image_range_holds(range, widths, 4 * (uint64_t)dim)) return drop_rebuild(r);
  r->columns = (void**)take(region, 8 * (uint64_t)dim);
  if (!r->columns) return drop_rebuild(r);
  uint64_t cells = rec.cells;
  for (uint32_t b = 0; b < dim; b++) {
    uint32_t w = widths[b];
    char* column = moved(load_at<void*>(stored_columns, 8 * (uint64_t)b));
    if (!valid_width(w) || column != at + pos || !image_range_holds(range, column, cells * w)) return drop_rebuild(r);
    r->columns[b] = column;
    pos += align8_size(cells * w);
  }
  if ((char*)widths != at + pos) return drop_rebuild(r);
  uint64_t after_columns = pos;
  uint32_t* widths_image = widths;
  pos = after_columns + align8_size(4 * (uint64_t)dim);
  if (moved(rec.max_labels) != at + pos) return drop_rebuild(r);
  r->widths = widths_image;
  r->max_labels = (uint32_t*)(at + pos);
  pos += align8_size(4 * (uint64_t)dim);
  r->arrivals = nullptr;
  if (has_arrival_column(rec.arrival_width) && rec.arrivals) {
    if (moved(rec.arrivals) != at + pos || !image_range_holds(range, at + pos, cells * rec.arrival_width))
      return drop_rebuild(r);
    r->arrivals = at + pos;
  }
  if (!tables_hold(r)) return drop_rebuild(r);
  return r;
}

mul_dir_4* offset_pointers_mul_dir_4_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_mul_dir_4(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
