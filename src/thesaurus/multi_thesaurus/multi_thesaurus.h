// multi_thesaurus: several thesauri loaded from one list file, chosen by
// language code (text list) or by name (configuration list).
//
// Text list lines: "language:thesaurus path,user path" (either path may be
// empty; '#' starts a comment line). Configuration lines: "name : item, item"
// where an item "USER=path" names the user file and any other the thesaurus.
// Bare file names are taken from the list file's directory.
//
// The thesauri belong to the record. Release: another owner's key does
// nothing; a count above 1 drops by one; otherwise every thesaurus, the
// arrays, the name table and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct hash_string;
struct int_array;
struct ptr_array;
struct thesaurus;

struct multi_thesaurus {
  uint32_t refcount;
  uint32_t owner;
  uint32_t count;
  uint32_t pad;
  int_array* languages;   // text list: language code of each thesaurus
  ptr_array* thesauri;    // in list order
  int32_t named;          // 1 once the configuration form added one
  uint32_t pad2;
  hash_string* names;     // configuration list: name -> index, or null
};
static_assert(sizeof(multi_thesaurus) == 48);
static_assert(offsetof(multi_thesaurus, count) == 8);
static_assert(offsetof(multi_thesaurus, languages) == 16);
static_assert(offsetof(multi_thesaurus, thesauri) == 24);
static_assert(offsetof(multi_thesaurus, named) == 32);
static_assert(offsetof(multi_thesaurus, names) == 40);

// The thesauri of a text list; null after "Unable to open %s." or when one
// cannot be loaded (those loaded before it are released).
multi_thesaurus* load_txt_multi_thesaurus(const char* path);
// The thesauri of a configuration list; null after "Unable to open %s." or
// when one cannot be loaded (those loaded before it are released).
multi_thesaurus* load_config_multi_thesaurus(const char* path);
// The first thesaurus that the list of m gives for the language code code (as the list's
// language names map to codes); null when m is null or no thesaurus is listed for it. m
// keeps the thesaurus: the caller takes no reference and must not free it.
thesaurus* lookup_language_multi_thesaurus(multi_thesaurus* m, int32_t code);
// The thesaurus listed under name in the thesaurus set m (the last one listed under that
// name); m keeps it: the caller takes no reference and must not free it. Null when none is
// listed so or m or name is null.
thesaurus* lookup_name_multi_thesaurus(multi_thesaurus* m, const char* name);
// Drops one reference to the thesaurus set on behalf of owner: nothing for
// null or when owner is not the set's owner key; at a reference count greater than 1
// lowers it by 1; otherwise releases every thesaurus it lists (each with
// free_thesaurus), its language and name tables, and the record.
void free_multi_thesaurus(multi_thesaurus* m, uint32_t owner);
