// The type registry and the FSO files.
#include "automata/fsobject/fso_registry.h"

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/nested_read.h"
#include "base/stream/stream.h"

// Each format defines its registration beside its FSO binding.
extern const fso_format at_l13_fso_format;
extern const fso_format tuple_view_fso_format;
extern const fso_format at_dir_13_fso_format;
extern const fso_format at_tab_l13_fso_format;
extern const fso_format tr_l143_fso_format;
extern const fso_format tr_d143_fso_format;
extern const fso_format mul_dir_4_fso_format;
extern const fso_format mul_hf_fso_format;
extern const fso_format at_lt14_fso_format;
extern const fso_format tr_lt113_fso_format;
extern const fso_format tr_lt114_fso_format;
extern const fso_format at_lt12_fso_format;
extern const fso_format at_l44_fso_format;
extern const fso_format mul_l4_fso_format;
extern const fso_format at_lt44_fso_format;
extern const fso_format dyn_det_fso_format;
extern const fso_format dyn_union_fso_format;
extern const fso_format dyn_inter_fso_format;
extern const fso_format text_item_graph_fso_format;

namespace {

// One line per registered format or lazy object.
const fso_format* const registered_formats[] = {
    &at_l13_fso_format,
    &tuple_view_fso_format,
    &at_dir_13_fso_format,
    &at_tab_l13_fso_format,
    &tr_l143_fso_format,
    &tr_d143_fso_format,
    &mul_dir_4_fso_format,
    &mul_hf_fso_format,
    &at_lt14_fso_format,
    &tr_lt113_fso_format,
    &tr_lt114_fso_format,
    &at_lt12_fso_format,
    &at_l44_fso_format,
    &mul_l4_fso_format,
    &at_lt44_fso_format,
    &dyn_det_fso_format,
    &dyn_union_fso_format,
    &dyn_inter_fso_format,
    &text_item_graph_fso_format,
};

constexpr uint32_t CONTAINER_FIRST_WORD = 106;

// A blank record whose read failed: its slots may free what it holds, else the record goes.
void drop_blank(fsobject* fso) {
  if (fso->destroy) {
    fso->destroy(fso);
    return;
  }
  free_mem(fso);
}

// read_internal_fsobject without the nesting bound.
fsobject* read_fsobject_body(FILE* stream) {
  // The code is consumed here, so the read slot starts at the format's own body. In a container
  // holding 106, 543, 24, the first two words are gone by now and 24 picks at_l13_fso_format.
  uint32_t code = read_uint32_stream(stream);
  const fso_format* f = find_fso_format(code);
  if (!f) {
    // The stream stays just past the code: without a format the length of the body is unknown, so
    // a caller cannot skip it and read on.
    REPORT_ERROR(ERR_ERROR,
                 "Unknown object type: the link between read_fsobject andfso->read might be missing. You should "
                 "probably update thefunction read_fsobject");
    return nullptr;
  }
  fsobject* fso = f->blank();
  if (!fso) return nullptr;
  // A format without a read slot takes the same way out as a failed read, so the blank record is
  // dropped in both cases.
  if (!fso->read || !fso->read(fso, stream)) {
    drop_blank(fso);
    return nullptr;
  }
  return fso;
}

}  // namespace

// Linear scan in table order; the first entry with the code wins, so each code must appear once in
// registered_formats.
const fso_format* find_fso_format(uint32_t type_code) {
  for (const fso_format* f : registered_formats)
    if (f->type_code == type_code) return f;
  return nullptr;
}

fsobject* read_internal_fsobject(FILE* stream) {
  // Formats hold FSOs and alphabets that hold FSOs: the nesting is bounded.
  if (!enter_nested_read()) return nullptr;
  // The body is a separate function so that its several returns all come back here, and each
  // successful enter_nested_read is paired with one leave_nested_read, even after a failed read.
  fsobject* fso = read_fsobject_body(stream);
  leave_nested_read();
  return fso;
}

int32_t write_fso(FILE* stream, fsobject* fso) {
  // The header is out before FSO_write runs, so a result of 0 does not mean that the stream is
  // untouched.
  write_header_stream(stream, CONTAINER_FIRST_WORD, FSO_CONTAINER_WORD);
  return FSO_write(fso, stream);
}

fsobject* load_fsobject(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: Cannot open file", path);
    return nullptr;
  }
  uint32_t first;
  uint32_t kind = read_header_stream(f, &first);
  fsobject* fso = nullptr;
  // 543 is taken as the container mark before any lookup, so a format registered under that code
  // could not be loaded as a bare file.
  const fso_format* format = kind == FSO_CONTAINER_WORD ? nullptr : find_fso_format(kind);
  if (kind == FSO_CONTAINER_WORD) {
    fso = read_internal_fsobject(f);
  } else if (format && format->read_bare) {
    // Here the second header word is itself the type code: 24 leads straight to at_l13's bare
    // reader, with no further code read. A registered format whose read_bare is null ends in the
    // error below.
    fso = format->read_bare(f);
  } else {
    REPORT_ERROR(ERR_ERROR, "%s: File does not have a compatible file type", path);
  }
  // Success, a failed reader and an unknown kind all meet here, so the stream is closed once on
  // each path.
  close_file_cookies(f);
  return fso;
}

void save_fso(const char* path, fsobject* fso) {
  FILE* f = open_stream(path, "wb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "I can't open %s in write mode.", path);
    return;
  }
  write_fso(f, fso);
  close_file_cookies(f);
}

fsobject* offset_pointers_fsobject_with_plmr(fsobject* fso, uint64_t delta, int32_t direction, plmr* region) {
  // A null fso gives a null format and so ends in the error report without being dereferenced.
  const fso_format* f = fso ? find_fso_format(fso->fso_type_code) : nullptr;
  if (f && f->relocate) return f->relocate(fso, delta, direction, region);
  // Fallback for formats that register only the ranged relocation; the null range turns its
  // pointer checks off.
  if (f && f->relocate_in_range)
    return f->relocate_in_range(fso, image_move{delta, direction}, region, image_range{nullptr, nullptr});
  REPORT_ERROR(ERR_ERROR, "Unknown subobject type\n");
  return nullptr;
}

fsobject* offset_pointers_in_range_fsobject(fsobject* image, image_move move, plmr* region,
                                            image_range range) {
  // This must precede the lookup below, which reads fso_type_code from the image: a record outside
  // range must not be dereferenced.
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  const fso_format* f = find_fso_format(image->fso_type_code);
  // Unlike offset_pointers_fsobject_with_plmr, a format with only relocate is refused, since that
  // slot takes no range to check its pointers against.
  if (!f || !f->relocate_in_range) {
    REPORT_ERROR(ERR_ERROR, "Unknown subobject type\n");
    return nullptr;
  }
  return f->relocate_in_range(image, move, region, range);
}
