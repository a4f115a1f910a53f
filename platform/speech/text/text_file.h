// Text files read for SPF_IS_FILENAME: regular files only, never waited on, bounded in size.
#pragma once

#include <cstddef>
#include <string>

#include "platform/speech/core/status.h"

namespace lexavo::sp {

// Reads `path` as UTF-8 (a leading byte-order mark dropped, invalid bytes as U+FFFD). A pipe,
// device or folder is refused without blocking on it.
HRESULT ReadTextFile(const std::string& path, std::string* out, std::size_t maxBytes = kMaxTextFileBytes);
// As ReadTextFile, but a file that is not plain text is refused instead of repaired: one that
// holds a NUL byte (a WAV, /proc/self/environ reached by a link) with Status::TextHoldsNul, one
// that is not UTF-8 with Status::TextNotUtf8; it would be read aloud as noise.
HRESULT ReadPlainTextFile(const std::string& path, std::string* out, std::size_t maxBytes = kMaxTextFileBytes);
// The file's bytes as they are, with ReadTextFile's refusals: for a document that is not text
// (a zip, a PDF) or text in another encoding. Too large: Status::TextFileTooLarge.
HRESULT ReadFileBytes(const std::string& path, std::string* out, std::size_t maxBytes);
// What ReadTextFile would refuse before reading: a missing, unreadable, non-regular or
// too large file.
HRESULT CheckTextFile(const std::string& path, std::size_t maxBytes = kMaxTextFileBytes);

}  // namespace lexavo::sp
