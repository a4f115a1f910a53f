// What the application run time (the host) and a support library, such as the speech layer,
// exchange. Each side has one notification function of the same shape: the host calls the
// library's entry point, the library calls back the host function it was given.
#pragma once

#include <cstdint>

namespace lexavo::host {

// A notification function: a message code and two parameters, one result.
using NotifyFunction = std::intptr_t (*)(std::int32_t code, std::intptr_t p1, std::intptr_t p2);
// Frees a block of host memory that a library handed out.
using FreeFunction = void (*)(void* block);

// From the host to a library.
inline constexpr std::int32_t kLibraryStart = 1;  // p1: the host's NotifyFunction
inline constexpr std::int32_t kLibraryEnd = 6;

// From a library to the host.
inline constexpr std::int32_t kAllocate = 2024;    // p1: size in bytes -> a block of host memory
inline constexpr std::int32_t kFindWindow = 2006;  // p1: window id, p2: control id -> window object or 0

}  // namespace lexavo::host
