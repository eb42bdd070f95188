// Batch categorization of the documents named in a list file.
#pragma once
#include <stdint.h>

struct d_strings;
struct int_array;
struct mcatobj_bundle;

// Categorizes each "name*...:path*path..." line of the list file with the bundle
// (or classifies the name's base with the bundle's class list) and stores, per
// line that gives output, its name, count and '$'-ended keys, values and second
// values. The number of lines stored; 0 after "Unable to open %s.\n".
uint32_t categorize_file_list_mcatobj(const char* list_path, d_strings* line_names, int_array* counts,
                                      d_strings* keys, d_strings* values, d_strings* second_values,
                                      mcatobj_bundle* bundle);
