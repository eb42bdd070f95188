// The crawler's duplicate detector. Until the crawler object is part of the
// engine it reports "operation not available" and gives none.
#pragma once

struct dup_nvdoc_detector;
struct nvcrawler;

// The detector created with the crawler; null when there is none.
dup_nvdoc_detector* get_dup_detector_nvcrawler(nvcrawler* crawler);
