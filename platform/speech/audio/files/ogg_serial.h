// An Ogg file's stream serial number made from its content: encoders pick it at random, which
// makes two renders of the same speech differ in those four bytes (and every page's checksum).
#pragma once

#include "platform/speech/core/status.h"

namespace lexavo::sp {

// Rewrites every page of the single-stream Ogg file open for reading and writing on `fd` to
// carry a serial number hashed from the pages' data, with each page's checksum made again.
// A file that is not a single Ogg stream is left as it is and refused with E_FAIL.
HRESULT SetOggSerialFromContent(int fd);

}  // namespace lexavo::sp
