// The built Mandarin dictionary, opened once for a harness's whole run; a harness without it
// would test nothing, so a missing one stops the run at once.
#pragma once

#include <memory>
#include <string>

#include "platform/speech/frontend/mandarin_dictionary.h"

inline const lexavo::sp::MandarinDictionary* FuzzDictionary() {
    static const auto dictionary = [] {
        std::string why;
        auto d = lexavo::sp::MandarinDictionary::Open(LEXAVO_MANDARIN_DICTIONARY, &why);
        if (!d) __builtin_trap();
        return d;
    }();
    return dictionary.get();
}
