#include "qbstd/entry/entry_table.h"

#include "qbstd/error/error.h"

// Every module whose operations have slots: one include per module.
// ---- memory layer, shared bodies
#include "qbmemd/mem/mem.h"
#include "qbstd/shared/shared_bodies.h"

// ---- error reporting

// ---- dynamic strings and formatting
#include "qbstd/dstring/d_string.h"

// ---- regions and pointer arrays
#include "qbmemd/plmr/plmr.h"
#include "qbstd/array/ptr_array.h"

// ---- binary streams, file cookies
#include "qbstd/dstring/d_string_io.h"
#include "qbstd/stream/stream.h"

// ---- growable arrays and pools
#include "qbstd/array/array_2d.h"
#include "qbstd/array/array_pool.h"
#include "qbstd/array/double_array.h"
#include "qbstd/array/float_array.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array_ops.h"
#include "qbstd/dstring/d_string_pool.h"
#include "qbstd/pool/pool.h"

// ---- string lists and 16-bit strings
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/dstrings/d_ustring.h"

// ---- options, linguistic parameters
#include "qbstd/options/dided_info.h"
#include "qbstd/options/pparg.h"

// ---- static tables, id tables
#include "qbstd/static_tables/id_table.h"

// ---- I/O handles, bit sets, row tables

// ---- files, paths, temporary files, runtime wrappers, file loading
#include "qbstd/file/append_file.h"
#include "qbstd/file/dirs.h"
#include "qbstd/file/file_info.h"
#include "qbstd/file/temp_file.h"
#include "qbstd/load/load.h"
#include "qbstd/path/path.h"
#include "qbstd/runtime/clock.h"
#include "qbstd/runtime/text_helpers.h"
#include "qbstd/runtime/wrappers.h"

// ---- string and integer hash tables, alphabets, interning tables
#include "qbdt/alph/alph_o.h"
#include "qbdt/hash/hash_long.h"
#include "qbdt/hash/hash_lset.h"
#include "qbdt/hash/hash_string.h"

// ---- read-only and generic hash tables, string maps
#include "qbdt/g_hash/g_hash.h"
#include "qbdt/g_hash/ml_hash_string.h"
#include "qbdt/static_hash/static_hash_long.h"
#include "qbdt/static_hash/static_hash_string.h"
#include "qbdt/string_map/ptr_pqueue.h"
#include "qbdt/string_map/record_heap.h"
#include "qbdt/string_map/string_map.h"

// ---- stacks, block pools, scratch pools, heaps, sorts
#include "qbdt/heap/int_heap.h"
#include "qbdt/pool/scratch_pool.h"
#include "qbdt/heap/pqueue.h"
#include "qbdt/heap/ptr_heap.h"
#include "qbdt/sort/callback_sort.h"
#include "qbdt/sort/sorted_list.h"
#include "qbdt/stack/stack.h"
#include "qbdt/stack/string_stack.h"
#include "qbdt/tsort/t_sort.h"

// ---- threads, locks, file locks, time values, logger
#include "qbdt/qbtime/qb_time.h"
#include "qbthread/file_lock/file_rwlock.h"
#include "qbthread/queue/int_queue.h"
#include "qbthread/sync/mutex_cond.h"
#include "qbthread/sync/posix_rw_lock.h"
#include "qbthread/sync/rw_lock.h"
#include "qbthread/thread/thread.h"

// ---- sockets, connection readers, request client
#include "qbdt/skt_request/skt_request.h"
#include "qbsc/conn/input_source.h"
#include "qbskt/skt/skt_wire.h"

// ---- regular expressions, child processes, date parsing, JSON
#include "qbdt/json/json.h"
#include "qbstd/date/parse_time.h"
#include "qbstd/process/process.h"
#include "qbstd/regex/regex.h"

// ---- bit vectors, code objects, integer codes, Huffman text

// ---- encoding names, CJK maps
#include "qbstd/encoding/encoding.h"

// ---- memory-mapped stores, B+ tree, value table, byte trie

// ---- attribute tree, name tree
#include "qbdt/attr_tree/attr_store.h"
#include "qbdt/attr_tree/attr_tree.h"
#include "qbdt/name_tree/name_tree.h"

// ---- byte queues, cache, lists, label trees, string list table, grammar networks
#include "qbdt/queue/byte_cache.h"
#include "qbdt/queue/byte_queue.h"
#include "qbdt/tree/path_table.h"

// ---- character data: UTF-8 and 16-bit forms, case mappings, tokenizer records
#include "qbuni/u_tokenizer_o/tokenizer_o.h"
#include "qbuni/u_tokenizer_o/u_tkzo_state.h"
#include "qbuni/unicode_db/case_mapping.h"
#include "qbuni/utf8/utf16.h"
#include "qbuni/utf8/utf8.h"

// ---- character data: XML, HTML entities
#include "qbuni/html/html_strip.h"
#include "qbuni/xml/xml_field_map.h"
#include "qbuni/xml/xml_libxml2.h"
#include "qbuni/xml/xml_reader.h"
#include "qbuni/xml/xml_tree.h"
#include "qbuni/xml/xml_writer.h"

// ---- finite-state objects, the FSO registry and files
#include "qbfs/fsobject/fso_registry.h"
#include "qbfs/fsobject/fsobject.h"

// ---- finite-state objects: construction, copying, union
#include "qbfs/fsobject/fso_build.h"
#include "qbfs/fsobject/fso_copy.h"
#include "qbfs/fsobject/fso_union.h"

// ---- CRF models, feature templates and tagging
#include "qbstat/crf/crf_extractor.h"
#include "qbstat/crf/crf_model.h"
#include "qbstat/crf/crf_template.h"
#include "qbstat/crf/crf_workspace.h"

// ---- tokenizer objects, tokenizing states, the character-set tokenizer
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbltk/gram_tokenizer/gram_tokenizer.h"
#include "qbltk/language_id/language_codes.h"
#include "qbltk/sentence_token/light_scratch_pool.h"
#include "qbltk/sentence_token/sentence_tkzo.h"
#include "qbltk/sentence_token/token_list.h"
#include "qbtkzo/charset_tkize/charset_tkize.h"
#include "qbtkzo/tokenizer_o/tkzo_state.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"

#include "qbcrawl/vindal/vindal_client.h"
// ---- finite-state objects: walking and matching
#include "qbfs/fsobject/fso_isin.h"
#include "qbfs/fsobject/fso_match.h"
// ---- finite-state objects: determinization, minimization, pruning
#include "qbfs/fsobject/fso_minimize.h"
#include "qbfs/fsobject/fso_prune.h"
// ---- word-list dictionaries
#include "qbfs/at_l13/at_l13_list.h"
// ---- read-only compact automaton formats
#include "qbfs/mul_dir_4/mul_dir_4.h"
// ---- CRF training: trainer, L-BFGS and SGD runs, configuration
#include "qbstat/crf/crf_config.h"
#include "qbstat/crf/crf_lbfgs.h"
#include "qbstat/crf/crf_objective.h"
#include "qbstat/crf/crf_sgd.h"
#include "qbstat/crf/crf_trainer.h"
// ---- character maps and conversions between encodings
#include "qbcl/chmap/chmap.h"
#include "qbcl/chmap/chmap_convert.h"
#include "qbcl/chmap/chmap_file.h"

// ---- case semantics and accent tables, the automaton tokenizer
#include "qbtkzo/case/accentuated_char.h"
#include "qbtkzo/case/case_semantic.h"

// ---- term classifiers, class-list matcher, Chinese conversion dictionary
#include "qbcl/chinese_encoding/gb_dict.h"
#include "qbcl/classifier/classifier.h"
#include "qbcl/clmatcher/clmatcher.h"
// ---- morphology dictionaries: compound lookups and roots
#include "qbmrph/mdic/mdic_compound.h"
// ---- regular expressions and the parse repository
#include "qbltk/parse_repository/parse_repository.h"
#include "qbltk/qreg/qreg.h"

// ---- light XML documents, flattening and events
#include "qbltk/nxml/nxml.h"
#include "qbltk/nxml/nxml_events.h"
#include "qbltk/nxml/nxml_text.h"

// ---- categorization rules: field table, rule compiler, ruxo translation
#include "qbtcat/mcatrules/mcat_fields.h"
#include "qbtcat/mcatrules/mcat_ruxo.h"
#include "qbtcat/mcatrules/mcatrules.h"
#include "qbtcat/mcatrules/mcatrules_build.h"
// ---- morphology dictionaries
#include "qbmrph/mdic/mdic.h"
#include "qbtcat/mcatobj/mcat_rule_line.h"
#include "qbtcat/mcatobj/mcatobj_catfile.h"
#include "qbtcat/mcatobj/mcatobj_rulegen.h"
#include "qbtcat/mcatobj/mcatobj_filelist.h"
#include "qbtcat/mcatrules/mcat_validator.h"

// ---- categorization rules: work objects, occurrences, match result; categorization work objects
#include "qbtcat/mcatobj/mcatobj.h"
#include "qbtcat/mcatobj/mcatobj_build.h"
#include "qbtcat/mcatobj/mcatobj_record.h"
#include "qbtcat/mcatobj/mcatobj_result.h"
#include "qbtcat/mcatrules/mcat_context.h"
#include "qbtcat/mcatrules/mcat_result.h"
// ---- pattern dictionaries
#include "qbltk/fpat/fpat.h"
#include "qbltk/fpat/fpat_build.h"
// ---- rule morphology, stop words, dictionary images
#include "qbmrph/mdic_alg/mdic_alg.h"
#include "qbmrph/stopwords/stopwords.h"
#include "qbmrph/mdic/mdic_image.h"
#include "qbmrph/mdic/mdic_user.h"
// ---- pattern dictionaries
#include "qbltk/fpat/fpat_gram.h"
#include "qbltk/fpat/fpat_class.h"
#include "qbltk/fpat/fpat_entries.h"
#include "qbltk/fpat/fpat_grammar.h"
#include "qbltk/fpat/fpat_stream.h"
#include "qbltk/fpat/fpat_strings.h"
// ---- language and encoding identifier
#include "qbcharlang/chlangid/chlangid.h"
#include "qbtag/hntagger/hntagger.h"
#include "qbtag/htagger/htagger.h"
#include "qbtag/tag_map/tag_map.h"
// ---- compiled rule set
#include "qbruxo/li/eli.h"
#include "qbruxo/li/li.h"
// ---- rule grammar repository and rule checker
#include "qbruxo/li_build/li_repository.h"
#include "qbruxo/li_build/li_rule_checker.h"
#include "qbruxo/li_build/li_translate.h"
// ---- rule text validator
#include "qbruxo/li/li_validator.h"
// ---- rule set builds
#include "qbruxo/li_build/li_build_entries.h"
#include "qbruxo/li_workspace/li_workspace.h"
// ---- concept dependency table
#include "qbruxo/li_build/li_dependencies.h"
// ---- language packages
#include "qbtcat/concepts/concepts.h"
#include "qbtcat/concepts/concepts_build.h"
#include "qbtcat/language_pkg/language_pkg.h"
// ---- extraction data and extraction context
#include "qbtcat/qx/qx_context.h"
#include "qbtcat/qx/qx_data.h"
#include "qbruxo/li/li_context.h"
#include "qbruxo/li/li_match.h"
#include "qbruxo/li/li_match_state.h"
#include "qbruxo/li/li_result.h"
#include "qbtcat/qx/qx_results.h"
#include "qbtcat/qx/qx_run.h"
#include "qbtcat/qlgrep_api/qlgrep.h"
// ---- concepts context, workspace and result; HTML text options
#include "qbtcat/concepts/concepts_context.h"
#include "qbtcat/concepts/concepts_result.h"
#include "qbtcat/concepts/concepts_tag.h"
#include "qbtcat/concepts/concepts_names.h"
#include "qbtcat/concepts/concepts_keywords.h"
#include "qbtcat/qdir/qdir_export.h"
#include "qbuni/html/html_text_options.h"
#include "qbtcat/lei/lei_config.h"
#include "qbtcat/lei/lei_context.h"
#include "qbtcat/lei/lei_d.h"
#include "qbtcat/lei/lei_d_io.h"
#include "qbtcat/lei/lei_result.h"
#include "qbtcat/lei/lei_rules.h"
#include "qbtcat/lei/lei_work.h"
#include "qbtcat/lei/lei_extract.h"
#include "qbtcat/ssem/ssem_db.h"
#include "deda/qix/qix.h"
#include "deda/qix/qix_lock.h"

#include "qbhttp/cgi/cgi.h"
#include "qbhttp/header/header_http.h"
#include "qbhttp/request/request_http.h"
#include "qbhttp/request/response_http.h"
#include "qbhttp/status/status_http.h"
#include "qbhttp/url/target_http.h"
#include "qbhttp/url/url_http.h"

// index tool command line
#include "deda/tool_options/tool_options.h"

#include "qbsam/options/sam_options.h"
#include "qbsam/results/sam_result.h"
#include "qbsam/xml/sam_xml.h"
// host query trees
#include "deda/query_languages/bsearch_tree.h"
#include "deda/query_languages/expr_parser.h"
#include "deda/query_languages/picoquery.h"
#include "deda/query_languages/squery.h"

#include "qbtcat/qb_summarizer/qb_summarizer.h"
#include "qbtcat/qb_summarizer/qb_summarizer_profile.h"
#include "qbtcat/qb_summarizer/qb_summarizer_special.h"
#include "qbcrawl/nvdoc/nvdoc.h"
#include "qbcrawl/rules/filter_rule.h"
// ---- HTML cleaner and character references
#include "qbfilter/html_clean/html_clean.h"
#include "qbfilter/html_clean/html_entity.h"
#include "deda/qix/field_terms.h"
#include "deda/qix/qix_loader.h"
#include "qbidx/skip_marks/skip_marks.h"

#include "qbfilter/html_text/html_text.h"
#include "qbfilter/tagged/tag_strip.h"
#include "qbfilter/tagged/tagged_document.h"
#include "qbhttp/cookie/cookie_http.h"
#include "qbhttp/cookie_table/cookie_table_http.h"
#include "qbhttp/download/download_http.h"
#include "qbhttp/settings/http_settings.h"
#include "qbhttp/tls/tls_http.h"

#include "qbsam/sam_rule/rule_body.h"

#include "qbthsrs/thesaurus/thesaurus.h"
#include "qbthsrs/multi_thesaurus/multi_thesaurus.h"
#include "qbcjk/cjkhtml/collation_table.h"
#include "qbcjk/c_variant_dic/c_variant_dic.h"
// ---- text index: query execution context
#include "deda/query_engine/query_context.h"

#include "qbcrawl/links/link_rewrite_rule.h"

#include "qbhttp/auth/auth_http.h"
#include "qbhttp/manager/http_manager.h"
#include "qbhttp/robots/robots_http.h"

#include "qbqa/qqd/qqd.h"
#include "qbqa/router/qis_router.h"
#include "qbqa/templates/templates.h"

#include "qbsam/doc_set/sam_doc_set.h"

// configurable summarizer: structure, passes, selection
#include "qbtcat/qb_summarizer/qb_summarizer_result.h"
#include "qbtcat/qb_summarizer/qb_summarizer_run.h"
#include "qbtcat/qb_summarizer/qb_summarizer_state.h"

// sentiment rule generator
#include "qbsam/rule_gen/sam_rule_generator.h"
// ---- document collections: field configuration, plugins and the document sender
#include "deda/coll_context/coll_context.h"
#include "deda/skt_coll/doc_sender.h"
#include "deda/collections/preprocessor_plugin.h"

#include "qbcjk/chinese/c_mdic.h"
#include "qbcjk/chinese/c_mdic_protocol.h"
#include "qbcjk/u_htagger/uhtagger_items.h"
#include "qbcjk/unitok/u_tokenizer_loader.h"
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"
// ---- index builder, term chunks and virtual documents
#include "deda/postings/qix_chunks.h"
#include "deda/postings/qix_vdoc.h"
#include "deda/qix_builder/qix_builder.h"

#include "qbcjk/k_tools/k_build.h"
#include "qbcjk/korean/k_mdic_kind.h"
#include "qbcjk/c_seg_dic/c_seg_dic.h"
#include "qbcjk/c_seg_dic/c_seg_dic_build.h"
#include "qbcjk/chinese/c_mdic_build.h"
#include "qbcjk/chinese/new_words.h"

#include "qbsam/sam_hybrid/sam_hybrid.h"
#include "qbsam/sam_o/sam_o.h"
// ---- crawler link extraction
#include "qbcrawl/extract/html_links.h"
#include "qbcrawl/extract/link_extractors.h"
// ---- memory-mapped index images
#include "deda/qix/qix_mmap.h"
#include "qbcjk/j_mdic/j_mdic.h"
// ---- crawler writer specs, feed items and duplicate digests
#include "qbcrawl/writers/writer_spec.h"
#include "qbcrawl/content/dup_detector.h"
#include "qbcrawl/content/feed_items.h"
// ---- index loading and index files
#include "deda/load/qix_load.h"
// ---- extractive summarizer
#include "qbtcat/summarizer/summarizer.h"
#include "qbtcat/summarizer/summarizer_access.h"
#include "qbtcat/summarizer/summarizer_compute.h"
#include "qbtcat/summarizer/summarizer_input.h"
#include "qbtcat/summarizer/summarizer_passes.h"
#include "qbtcat/summarizer/summarizer_records.h"
// ---- sentiment server client
#include "qbsam/server/sam_client.h"
// ---- Japanese dictionary compile and user words
#include "qbcjk/j_mdic/j_mdic_build.h"
// ---- CJK byte-text wrappers, Thai and mixed-script tokenizers, tokenizer map
#include "qbcjk/chinese_tokenizer/chinese_tkzo.h"
#include "qbcjk/thai/thai_build.h"
#include "qbcjk/unitok/cjk_tokenizer_file.h"
#include "qbcjk/unitok/tokenizer_map.h"
#include "qbcjk/unitok/unitok.h"
// ---- crawler configuration
#include "qbcrawl/config/nvcrawler_config.h"
// ---- universal tagger bundle, tagging and chunks
#include "qbcjk/u_htagger/uhtagger.h"
// ---- query terms
#include "deda/vterm/vterm.h"
// ---- crawler object, installation and crawl run
#include "qbcrawl/nvcrawler/crawler.h"
// ---- crawler backup and restore
#include "qbcrawl/backup/backup.h"
// ---- index build runs, document deletion and boolean-field updates
#include "deda/qix_builder/qix_build_run.h"
// ---- request preparation: bsearch over the index
#include "deda/query_languages/bsearch_query.h"
// ---- JSON search front end
#include "deda/json_search/json_search.h"
// ---- result sets: creation, getters and text walks
#include "deda/result_set/result_set.h"
// ---- request execution: requests, execute and gather, search result reset and release
#include "deda/query_engine/qix_request.h"
#include "deda/query_engine/request_execution.h"
#include "deda/query_engine/search_result.h"
// ---- live index: builder commands, settings file, command execution and lock directory
#include "deda/live/builder_command.h"
#include "deda/live/builder_exec.h"
#include "deda/live/index_lock.h"
// ---- search scrapers and search question answering
#include "deda/search_qa/search_qa.h"
#include "deda/search_scraper/search_scraper.h"
// ---- request serving: parser set, handler, run operations and replies
#include "deda/protocol/protocol_handler.h"
#include "deda/protocol/protocol_parser_set.h"
#include "deda/protocol/reply_writer.h"
// ---- remote index client
#include "deda/protocol/qix_client.h"
// ---- index handle
#include "deda/handle/qix_handle.h"
#include "deda/handle/qix_module.h"

// ---- index handle records
#include "deda/handle/qix_doc.h"
#include "deda/handle/qix_index_config.h"
#include "deda/handle/qix_result_set.h"
#include "deda/handle/qix_search_options.h"

#define SLOT(n, op) {n, #op, (void*)&op},
#define SLOT_AS(n, name, body) {n, #name, (void*)&body},
const slot_row entry_slot_rows[] = {
#include "qbstd/entry/slots.def"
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
