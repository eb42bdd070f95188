// Identifier model files composed in tests and fuzz seeds, with the model
// tool's writer of the file (tools/langmodel).
#pragma once
#include <string>

#include "../tools/langmodel/identifier_file.h"
#include "base/stream/stream.h"
#include "language_id_model.h"

namespace chl_model {

// The file wrapped in the integrity header (checksum corrupted when bad).
inline std::string with_checksum(const std::string& file, bool bad = false) {
  std::string out;
  put_word(out, CHECKSUM_FILE_MAGIC);
  put_word(out, checksum_bytes(file.data(), file.size(), 0) + (bad ? 1 : 0));
  return out + file;
}

}  // namespace chl_model
