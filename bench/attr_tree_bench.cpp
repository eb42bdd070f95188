// Attribute tree against libxml2's tree on one shape: 100,000 nodes, fan-out
// 10 (node i under node (i - 1) / 10), names "n%d", two string attributes per
// node. (a) Building: add_child_attr_tree and two set_attribute_attr_tree per
// node, with keep-paths off (a DOM's setting) and on (a taxonomy's), against
// xmlNewNode, xmlAddChild and two xmlNewProp; each run also frees the tree.
// (b) Reading every attribute back: get_attribute_attr_tree against
// xmlGetProp. (c) Looking every full path up: find_path_id_attr_tree (libxml2
// keeps no path index, so this one has no peer). Counters give ns per node,
// per read and per lookup.
#include <benchmark/benchmark.h>
#include <libxml/tree.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "containers/attr_tree/attr_tree.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t kNodes = 100'000;
constexpr uint32_t kFanOut = 10;

struct shape {
  std::vector<std::string> names, paths, first, second;
  shape() {
    names.resize(kNodes);
    paths.resize(kNodes);
    first.resize(kNodes);
    second.resize(kNodes);
    paths[0] = "Top";
    char buf[64];
    for (uint32_t i = 1; i < kNodes; i++) {
      snprintf(buf, sizeof buf, "n%u", i);
      names[i] = buf;
      paths[i] = paths[parent(i)];
      paths[i].push_back('/');
      paths[i].append(names[i]);
      snprintf(buf, sizeof buf, "first value %u", i);
      first[i] = buf;
      snprintf(buf, sizeof buf, "v%u", i * 7);
      second[i] = buf;
    }
  }
  static uint32_t parent(uint32_t i) { return (i - 1) / kFanOut; }
};
const shape& input() {
  static shape s;
  return s;
}

attr_tree* build_attr_tree(uint32_t keep_paths) {
  const shape& in = input();
  attr_tree* t = new_attr_tree();
  reset_attr_tree(t);
  set_keep_paths_attr_tree(t, keep_paths);
  for (uint32_t i = 1; i < kNodes; i++) {
    uint32_t id = add_child_attr_tree(t, shape::parent(i), in.names[i].c_str(), nullptr);
    attr_node* n = get_node_attr_tree(id, t);
    set_attribute_attr_tree(n, "a", in.first[i].c_str());
    set_attribute_attr_tree(n, "b", in.second[i].c_str());
  }
  return t;
}

xmlNodePtr build_xml_tree() {
  const shape& in = input();
  std::vector<xmlNodePtr> nodes(kNodes);
  nodes[0] = xmlNewNode(nullptr, BAD_CAST "Top");
  for (uint32_t i = 1; i < kNodes; i++) {
    xmlNodePtr n = xmlNewNode(nullptr, BAD_CAST in.names[i].c_str());
    xmlAddChild(nodes[shape::parent(i)], n);
    xmlNewProp(n, BAD_CAST "a", BAD_CAST in.first[i].c_str());
    xmlNewProp(n, BAD_CAST "b", BAD_CAST in.second[i].c_str());
    nodes[i] = n;
  }
  return nodes[0];
}

void per_item(benchmark::State& state, uint64_t items_per_run, const char* counter) {
  state.SetItemsProcessed((int64_t)(state.iterations() * items_per_run));
  state.counters[counter] = benchmark::Counter((double)(state.iterations() * items_per_run),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AttrTreeBuild(benchmark::State& state) {
  uint32_t keep = (uint32_t)state.range(0);
  input();
  for (auto _ : state) {
    attr_tree* t = build_attr_tree(keep);
    benchmark::DoNotOptimize(t);
    release_attr_tree(t, 0);
  }
  per_item(state, kNodes, "s/node");
}
BENCHMARK(BM_AttrTreeBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibxmlBuild(benchmark::State& state) {
  input();
  for (auto _ : state) {
    xmlNodePtr root = build_xml_tree();
    benchmark::DoNotOptimize(root);
    xmlFreeNode(root);
  }
  per_item(state, kNodes, "s/node");
}
BENCHMARK(BM_LibxmlBuild)->Unit(benchmark::kMillisecond);

void BM_AttrTreeRead(benchmark::State& state) {
  attr_tree* t = build_attr_tree(1);
  d_string* out = new_d_string(64);
  for (auto _ : state) {
    uint64_t bytes = 0;
    for (uint32_t i = 1; i < kNodes; i++) {
      attr_node* n = get_node_attr_tree(i, t);
      get_attribute_attr_tree(out, "a", n);
      bytes += out->len;
      get_attribute_attr_tree(out, "b", n);
      bytes += out->len;
    }
    benchmark::DoNotOptimize(bytes);
  }
  per_item(state, 2 * (kNodes - 1), "s/read");
  free_d_string(out);
  release_attr_tree(t, 0);
}
BENCHMARK(BM_AttrTreeRead)->Unit(benchmark::kMillisecond);

void BM_LibxmlRead(benchmark::State& state) {
  xmlNodePtr root = build_xml_tree();
  // The same visiting order as the tree's ids: breadth first.
  std::vector<xmlNodePtr> order{root};
  for (size_t i = 0; i < order.size(); i++)
    for (xmlNodePtr c = order[i]->children; c; c = c->next) order.push_back(c);
  for (auto _ : state) {
    uint64_t bytes = 0;
    for (size_t i = 1; i < order.size(); i++) {
      xmlChar* a = xmlGetProp(order[i], BAD_CAST "a");
      bytes += xmlStrlen(a);
      xmlFree(a);
      xmlChar* b = xmlGetProp(order[i], BAD_CAST "b");
      bytes += xmlStrlen(b);
      xmlFree(b);
    }
    benchmark::DoNotOptimize(bytes);
  }
  per_item(state, 2 * (kNodes - 1), "s/read");
  xmlFreeNode(root);
}
BENCHMARK(BM_LibxmlRead)->Unit(benchmark::kMillisecond);

void BM_AttrTreePathLookup(benchmark::State& state) {
  const shape& in = input();
  attr_tree* t = build_attr_tree(1);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < kNodes; i++) sum += find_path_id_attr_tree(in.paths[i].c_str(), t);
    benchmark::DoNotOptimize(sum);
  }
  per_item(state, kNodes, "s/lookup");
  release_attr_tree(t, 0);
}
BENCHMARK(BM_AttrTreePathLookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
