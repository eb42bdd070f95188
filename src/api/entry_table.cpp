#include "api/entry_table.h"

#include "base/error/error.h"

// Every module whose operations have slots: one include per module.
// ---- memory layer, shared bodies
#include "memory/mem/mem.h"
#include "base/shared/shared_bodies.h"

// ---- error reporting

// ---- dynamic strings and formatting
#include "base/dstring/d_string.h"

// ---- regions and pointer arrays
#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"

// ---- binary streams, file cookies
#include "base/dstring/d_string_io.h"
#include "base/stream/stream.h"

// ---- growable arrays and pools
#include "base/array/array_2d.h"
#include "base/array/array_pool.h"
#include "base/array/double_array.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/dstring/d_string_pool.h"
#include "base/pool/pool.h"

// ---- string lists and 16-bit strings
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"

// ---- options, linguistic parameters
#include "base/options/dided_info.h"
#include "base/options/pparg.h"

// ---- static tables, id tables
#include "base/static_tables/id_table.h"

// ---- I/O handles, bit sets, row tables

// ---- files, paths, temporary files, runtime wrappers, file loading
#include "base/file/append_file.h"
#include "base/file/dirs.h"
#include "base/file/file_info.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/path/path.h"
#include "base/runtime/clock.h"
#include "base/runtime/text_helpers.h"
#include "base/runtime/wrappers.h"

// ---- string and integer hash tables, alphabets, interning tables
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"

// ---- read-only and generic hash tables, string maps
#include "containers/frozen_hash/g_hash.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "containers/string_map/ptr_pqueue.h"
#include "containers/string_map/record_heap.h"
#include "containers/string_map/string_map.h"

// ---- stacks, block pools, scratch pools, heaps, sorts
#include "containers/heap/int_heap.h"
#include "containers/pool/scratch_pool.h"
#include "containers/heap/pqueue.h"
#include "containers/heap/ptr_heap.h"
#include "containers/sort/callback_sort.h"
#include "containers/sort/sorted_list.h"
#include "containers/stack/stack.h"
#include "containers/stack/string_stack.h"
#include "containers/external_sort/t_sort.h"

// ---- threads, locks, file locks, time values, logger
#include "base/time/qb_time.h"
#include "threads/file_lock/file_rwlock.h"
#include "threads/queue/int_queue.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/posix_rw_lock.h"
#include "threads/sync/rw_lock.h"
#include "threads/thread/thread.h"

// ---- sockets, connection readers, request client
#include "net/request/skt_request.h"
#include "net/conn/input_source.h"
#include "net/sockets/skt_wire.h"

// ---- regular expressions, child processes, date parsing, JSON
#include "containers/json/json.h"
#include "base/date/parse_time.h"
#include "base/process/process.h"
#include "base/regex/regex.h"

// ---- bit vectors, code objects, integer codes, Huffman text

// ---- encoding names, CJK maps
#include "base/encoding/encoding.h"

// ---- memory-mapped stores, B+ tree, value table, byte trie

// ---- attribute tree, name tree
#include "containers/attr_tree/attr_store.h"
#include "containers/attr_tree/attr_tree.h"
#include "containers/name_tree/name_tree.h"

// ---- byte queues, cache, lists, label trees, string list table, grammar networks
#include "containers/queue/byte_cache.h"
#include "containers/queue/byte_queue.h"
#include "containers/tree/path_table.h"

// ---- character data: UTF-8 and 16-bit forms, case mappings, tokenizer records
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/utf8/utf16.h"
#include "unicode/utf8/utf8.h"

// ---- character data: XML, HTML entities
#include "unicode/html/html_strip.h"
#include "unicode/xml/xml_field_map.h"
#include "unicode/xml/xml_libxml2.h"
#include "unicode/xml/xml_reader.h"
#include "unicode/xml/xml_tree.h"
#include "unicode/xml/xml_writer.h"

// ---- finite-state objects, the FSO registry and files
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"

// ---- finite-state objects: construction, copying, union
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_union.h"

// ---- CRF models, feature templates and tagging
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_model.h"
#include "crf/crf/crf_template.h"
#include "crf/crf/crf_workspace.h"

// ---- tokenizer objects, tokenizing states, the character-set tokenizer
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "base/language_codes/language_codes.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

#include "crawler/categorization_client/vindal_client.h"
// ---- finite-state objects: walking and matching
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_match.h"
// ---- finite-state objects: determinization, minimization, pruning
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
// ---- word-list dictionaries
#include "automata/at_l13/at_l13_list.h"
// ---- read-only compact automaton formats
#include "automata/mul_dir_4/mul_dir_4.h"
// ---- CRF training: trainer, L-BFGS and SGD runs, configuration
#include "crf/crf/crf_config.h"
#include "crf/crf/crf_lbfgs.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_sgd.h"
#include "crf/crf/crf_trainer.h"
// ---- character maps and conversions between encodings
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "encoding/chmap/chmap_file.h"

// ---- case semantics and accent tables, the automaton tokenizer
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"

// ---- term classifiers, class-list matcher, Chinese conversion dictionary
#include "encoding/chinese_encoding/gb_dict.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
// ---- morphology dictionaries: compound lookups and roots
#include "morphology/mdic/mdic_compound.h"
// ---- regular expressions and the parse repository
#include "parsekit/repository/parse_repository.h"
#include "parsekit/regex/qreg.h"

// ---- light XML documents, flattening and events
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_events.h"
#include "parsekit/xml/nxml_text.h"

// ---- categorization rules: field table, rule compiler, ruxo translation
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_ruxo.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_build.h"
// ---- morphology dictionaries
#include "morphology/mdic/mdic.h"
#include "categorize/categorizer/mcat_rule_line.h"
#include "categorize/categorizer/mcatobj_catfile.h"
#include "categorize/categorizer/mcatobj_rulegen.h"
#include "categorize/categorizer/mcatobj_filelist.h"
#include "categorize/rule_match/mcat_validator.h"

// ---- categorization rules: work objects, occurrences, match result; categorization work objects
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_build.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_result.h"
// ---- pattern dictionaries
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
// ---- rule morphology, stop words, dictionary images
#include "morphology/mdic_alg/mdic_alg.h"
#include "morphology/stopwords/stopwords.h"
#include "morphology/mdic/mdic_image.h"
#include "morphology/mdic/mdic_user.h"
// ---- pattern dictionaries
#include "patterns/fpat/fpat_gram.h"
#include "patterns/fpat/fpat_class.h"
#include "patterns/fpat/fpat_entries.h"
#include "patterns/fpat/fpat_grammar.h"
#include "patterns/fpat/fpat_stream.h"
#include "patterns/fpat/fpat_strings.h"
// ---- language and encoding identifier
#include "langid/chlangid/chlangid.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "tagging/tag_map/tag_map.h"
// ---- compiled rule set
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
// ---- rule grammar repository and rule checker
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_rule_checker.h"
#include "rules/rule_build/li_translate.h"
// ---- rule text validator
#include "rules/rule_sets/li_validator.h"
// ---- rule set builds
#include "rules/rule_build/li_build_entries.h"
#include "rules/workspace/li_workspace.h"
// ---- concept dependency table
#include "rules/rule_build/li_dependencies.h"
// ---- language packages
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build.h"
#include "extract/language_pkg/language_pkg.h"
// ---- extraction data and extraction context
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run.h"
#include "extract/tag_search/qlgrep.h"
// ---- concepts context, workspace and result; HTML text options
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "extract/concepts/concepts_tag.h"
#include "extract/concepts/concepts_names.h"
#include "extract/concepts/concepts_keywords.h"
#include "categorize/taxonomy_dir/qdir_export.h"
#include "unicode/html/html_text_options.h"
#include "facts/engine/lei_config.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_rules.h"
#include "facts/engine/lei_work.h"
#include "facts/engine/lei_extract.h"
#include "facts/relations/ssem_db.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_lock.h"

#include "http/cgi/cgi.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/status/status_http.h"
#include "http/url/target_http.h"
#include "http/url/url_http.h"

// index tool command line
#include "search/serve/tool_options/tool_options.h"

#include "sentiment/options/sam_options.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/xml/sam_xml.h"
// host query trees
#include "search/query/languages/bsearch_tree.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/picoquery.h"
#include "search/query/languages/squery.h"

#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_profile.h"
#include "summarize/configurable/qb_summarizer_special.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
// ---- HTML cleaner and character references
#include "filters/html_clean/html_clean.h"
#include "filters/html_clean/html_entity.h"
#include "search/index/core/field_terms.h"
#include "search/index/core/qix_loader.h"
#include "search/index/skip_marks/skip_marks.h"

#include "filters/html_text/html_text.h"
#include "filters/tagged/tag_strip.h"
#include "filters/tagged/tagged_document.h"
#include "http/cookie/cookie_http.h"
#include "http/cookie_table/cookie_table_http.h"
#include "http/download/download_http.h"
#include "http/settings/http_settings.h"
#include "http/tls/tls_http.h"

#include "sentiment/sam_rule/rule_body.h"

#include "thesaurus/thesaurus/thesaurus.h"
#include "thesaurus/multi_thesaurus/multi_thesaurus.h"
#include "cjk/collation/collation_table.h"
#include "cjk/c_variant_dic/c_variant_dic.h"
// ---- text index: query execution context
#include "search/index/context/query_context.h"

#include "crawler/links/link_rewrite_rule.h"

#include "http/auth/auth_http.h"
#include "http/manager/http_manager.h"
#include "http/robots/robots_http.h"

#include "search/qa/qqd/qqd.h"
#include "search/qa/router/qis_router.h"
#include "search/qa/templates/templates.h"

#include "sentiment/doc_set/sam_doc_set.h"

// configurable summarizer: structure, passes, selection
#include "summarize/configurable/qb_summarizer_result.h"
#include "summarize/configurable/qb_summarizer_run.h"
#include "summarize/configurable/qb_summarizer_state.h"

// sentiment rule generator
#include "sentiment/rule_gen/sam_rule_generator.h"
// ---- document collections: field configuration, plugins and the document sender
#include "search/index/fields/coll_context.h"
#include "search/index/doc_sender/doc_sender.h"
#include "search/index/collections/preprocessor_plugin.h"

#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_protocol.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
// ---- index builder, term chunks and virtual documents
#include "search/index/records/qix_chunks.h"
#include "search/index/records/qix_vdoc.h"
#include "search/index/builder/qix_builder.h"

#include "cjk/korean_build/k_build.h"
#include "cjk/korean/k_mdic_kind.h"
#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_build.h"
#include "cjk/chinese/c_mdic_build.h"
#include "cjk/chinese/new_words.h"

#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/sam_o/sam_o.h"
// ---- crawler link extraction
#include "crawler/extract/html_links.h"
#include "crawler/extract/link_extractors.h"
// ---- memory-mapped index images
#include "search/index/core/qix_mmap.h"
#include "cjk/j_mdic/j_mdic.h"
// ---- crawler writer specs, feed items and duplicate digests
#include "crawler/writers/writer_spec.h"
#include "crawler/content/dup_detector.h"
#include "crawler/content/feed_items.h"
// ---- index loading and index files
#include "search/index/load/qix_load.h"
// ---- extractive summarizer
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_access.h"
#include "summarize/extractive/summarizer_compute.h"
#include "summarize/extractive/summarizer_input.h"
#include "summarize/extractive/summarizer_passes.h"
#include "summarize/extractive/summarizer_records.h"
// ---- sentiment server client
#include "sentiment/server/sam_client.h"
// ---- Japanese dictionary compile and user words
#include "cjk/j_mdic/j_mdic_build.h"
// ---- CJK byte-text wrappers, Thai and mixed-script tokenizers, tokenizer map
#include "cjk/chinese_tokenizer/chinese_tkzo.h"
#include "cjk/thai/thai_build.h"
#include "cjk/tokenizer_files/cjk_tokenizer_file.h"
#include "cjk/tokenizer_files/tokenizer_map.h"
#include "cjk/tokenizer_files/unitok.h"
// ---- crawler configuration
#include "crawler/config/nvcrawler_config.h"
// ---- universal tagger bundle, tagging and chunks
#include "cjk/universal_tagger/uhtagger.h"
// ---- query terms
#include "search/postings/cursors/vterm.h"
// ---- crawler object, installation and crawl run
#include "crawler/run/crawler.h"
// ---- crawler backup and restore
#include "crawler/backup/backup.h"
// ---- index build runs, document deletion and boolean-field updates
#include "search/index/builder/qix_build_run.h"
// ---- request preparation: bsearch over the index
#include "search/query/languages/bsearch_query.h"
// ---- JSON search front end
#include "search/query/json/json_search.h"
// ---- result sets: creation, getters and text walks
#include "search/rank/result_set/result_set.h"
// ---- request execution: requests, execute and gather, search result reset and release
#include "search/exec/engine/qix_request.h"
#include "search/exec/engine/request_execution.h"
#include "search/exec/engine/search_result.h"
// ---- live index: builder commands, settings file, command execution and lock directory
#include "search/serve/live/builder_command.h"
#include "search/serve/live/builder_exec.h"
#include "search/index/core/index_lock.h"
// ---- search scrapers and search question answering
#include "search/qa/scraper_qa/search_qa.h"
#include "search/qa/scraper/search_scraper.h"
// ---- request serving: parser set, handler, run operations and replies
#include "search/serve/protocol/protocol_handler.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/serve/protocol/reply_writer.h"
// ---- remote index client
#include "search/serve/protocol/qix_client.h"
// ---- index handle
#include "search/serve/handle/qix_handle.h"
#include "search/serve/handle/qix_module.h"

// ---- index handle records
#include "search/serve/handle/qix_doc.h"
#include "search/serve/handle/qix_index_config.h"
#include "search/serve/handle/qix_result_set.h"
#include "search/serve/handle/qix_search_options.h"

#define SLOT(n, op) {n, #op, (void*)&op},
#define SLOT_AS(n, name, body) {n, #name, (void*)&body},
const slot_row entry_slot_rows[] = {
#include "api/slots.def"
};
#undef SLOT
#undef SLOT_AS

const uint32_t entry_slot_row_count = sizeof entry_slot_rows / sizeof entry_slot_rows[0];

int64_t op_not_available(void) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}

void fill_entry_slots(void** table) {
  for (uint32_t s = 10; s < 3315; s++) table[s] = (void*)&op_not_available;
  for (uint32_t i = 0; i < entry_slot_row_count; i++) table[entry_slot_rows[i].slot] = entry_slot_rows[i].op;
}

const slot_row* find_slot_row(uint32_t slot) {
  for (uint32_t i = 0; i < entry_slot_row_count; i++)
    if (entry_slot_rows[i].slot == slot) return &entry_slot_rows[i];
  return nullptr;
}
