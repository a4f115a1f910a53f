// The speech layer's side of the host protocol (platform/host/host_protocol.h): its entry
// point, and the host services it uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/host_protocol.h"

namespace lexavo::tts {

// The library's entry point. Code 1 keeps the host's function and answers 0; every other
// code answers -1 and changes nothing.
std::intptr_t SpeechLibraryNotify(std::int32_t code, std::intptr_t p1, std::intptr_t p2);

// The host function kept by the entry point, or null.
host::NotifyFunction CurrentHost();
// Host memory for texts and lists handed back; null when there is no host.
void* HostAllocate(std::size_t bytes);

}  // namespace lexavo::tts
