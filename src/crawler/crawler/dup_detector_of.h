// The crawler's duplicate detector, served by the crawler object
// (src/crawler/run/crawler.cpp).
#pragma once

struct dup_nvdoc_detector;
struct nvcrawler;

// The detector created with the crawler; null for a null crawler.
dup_nvdoc_detector* get_dup_detector_nvcrawler(nvcrawler* crawler);
