// Three-way comparators of the records the sort steps and the boolean search
// put in their priority queues: (first, second) -> 1 when first goes above
// second, -1 below, 0 for the same record.
//
// Records: u32 keys are the record's first, second and third 32-bit words; a
// float key follows the u32 keys it comes after. Text records are a
// NUL-ended string immediately followed by a u32.
//
// Normal order gives 1 for the larger key, reversed order for the smaller;
// floats within 1e-5 of each other are equal. Equal keys fall to the records'
// addresses as unsigned values: 1 when first lies lower (compare_uint_qix
// turns this: 1 when first lies higher).
#pragma once
#include <stdint.h>

typedef int32_t (*hit_compare_fn)(const void* first, const void* second);

int32_t compare_uint_qix(const void* first, const void* second);
int32_t compare_uint_reversed_qix(const void* first, const void* second);
int32_t compare_uint_pair_qix(const void* first, const void* second);
int32_t compare_uint_pair_second_reversed_qix(const void* first, const void* second);
int32_t compare_uint_pair_first_reversed_qix(const void* first, const void* second);
int32_t compare_uint_then_two_uints_reversed_qix(const void* first, const void* second);
int32_t compare_float_qix(const void* first, const void* second);
int32_t compare_float_reversed_qix(const void* first, const void* second);
int32_t compare_uint_then_float_qix(const void* first, const void* second);
int32_t compare_uint_reversed_then_float_qix(const void* first, const void* second);
int32_t compare_two_uints_then_float_qix(const void* first, const void* second);
int32_t compare_uint_then_uint_reversed_then_float_qix(const void* first, const void* second);
// Texts compared as unsigned bytes: -1 when first differs by a smaller byte.
int32_t compare_text_qix(const void* first, const void* second);
int32_t compare_text_reversed_qix(const void* first, const void* second);
// Text, then the u32 after it (normal).
int32_t compare_text_then_uint_qix(const void* first, const void* second);
int32_t compare_text_reversed_then_uint_qix(const void* first, const void* second);
// Through the running query's compiled sort expression.
int32_t compare_by_sort_expression_qix(const void* first, const void* second);
