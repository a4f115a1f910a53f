// A zip file (EPUB, DOCX, ODT) read in memory, part by part, never unpacked to disk. Every
// part's name is checked as the archive opens, and what its parts unpack to is bounded as it
// is read, whatever their headers claim.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/speech/core/status.h"

namespace lexavo::sp {

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens `bytes` (which must outlive the archive). Refused: not a zip
    // (Status::DocumentMalformed), a part named with ".." or from "/"
    // (Status::DocumentUnsafePath, *detail naming it).
    static HRESULT Open(const std::string& bytes, std::unique_ptr<ZipArchive>* archive, std::string* detail);

    bool Has(const std::string& name) const;
    // The part's bytes. Status::DocumentMissingPart when there is none of that name,
    // Status::DocumentEncrypted when it is encrypted, Status::DocumentTooLarge past the bound
    // for all parts read together.
    HRESULT Read(const std::string& name, std::string* out, std::string* detail);

private:
    ZipArchive() = default;
    struct State;
    std::unique_ptr<State> state_;
};

// `href` (percent-encoded, relative to the part `base`, a fragment after '#' dropped) as the
// name of a part; nothing when it leads above the archive's root.
bool ResolvePartName(const std::string& base, const std::string& href, std::string* name);

}  // namespace lexavo::sp
