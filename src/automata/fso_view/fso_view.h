// Two read-only string views: small FSOs over one text, to run a text
// through the automaton algorithms. States are 0 to length; state s below
// length has one transition to s + 1; only state length is terminal (value 1).
//
// Tuple view (type code 99953): a sequence of symbol tuples, one id per band,
// looked up in per-band alphabets that the view does not own. Stored form: u32
// length, u32 band count, then length x band count ids.
//
// Byte view (type code 298374839): the bytes of a d_string; its holder fills
// the text and sets the length between uses (the FSO's counts follow the length
// at wrapping). Reference counted under the owner-key rule.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct d_string;
struct fso_props;
struct fsobject;

struct tuple_view_fso {
  uint32_t band_count;
  uint32_t length;      // tuples
  alph_o** alphs;       // band_count alphabets, not owned
  uint32_t* ids;        // length x band_count ids, then 100000001
  fso_props* props;     // band_count bands, owned
  uint32_t owns_ids;    // 0 when ids is the caller's buffer
  uint32_t pad;
};

// Builds a view of text: fields end at either separator or the text's end and
// go to bands 0, 1, ... in turn; each is looked up (not added) in its band's
// alphabet. ids, when given, receives the ids (room for one per text byte + 1).
// Null when a field is missing from its alphabet or no memory.
fsobject* new_tuple_view_fso(uint32_t* ids, const char* text, char separator1, char separator2,
                             uint32_t band_count, alph_o** alphs);
// Writes the stored form.
void write_tuple_view(FILE* stream, tuple_view_fso* v);
// A view from the stored form (no alphabets); null when the counts exceed the
// stream, or for a view without tuples that claims more than 65536 bands.
tuple_view_fso* read_tuple_view(FILE* stream);
// Frees the alphabet array, the ids (when the view owns them), the props and the record.
void free_tuple_view(tuple_view_fso* v);
// The view as an FSO (states length + 1, transitions length); null when no memory.
fsobject* fso_from_tuple_view(tuple_view_fso* v);
// The tuple view's blank FSO, for the registry's read path.
fsobject* blank_fso_tuple_view(void);

struct byte_view_fso {
  uint32_t refcount;
  int32_t owner;
  d_string* text;     // room for 300 bytes at creation
  uint32_t length;    // bytes exposed
  uint32_t pad;
  fso_props* props;   // one band
};

// An empty view; null when no memory.
byte_view_fso* new_byte_view(void);
// The view as an FSO (a reference taken when its owner key is 0); null when no memory.
fsobject* fso_from_byte_view(byte_view_fso* v);
// Reference-counted release of the text, the props and the record.
void free_byte_view(byte_view_fso* v, int32_t owner);
