/*
 * Reads a zip held in memory through libzip. Open wraps the caller's buffer as a read-only source
 * and checks every entry name before it hands the archive back. Read then inflates one entry at a
 * time, adding each entry's bytes to a total kept in State, so the size bound covers all reads
 * together. ResolvePartName turns a link inside one part into the name of another part.
 */
#include "platform/speech/documents/zip_archive.h"

#include <zip.h>

#include <vector>

#include "platform/speech/documents/document.h"

namespace lexavo::sp {

struct ZipArchive::State {
    zip_t* zip = nullptr;
    std::size_t unpacked = 0;  // bytes read from all parts so far
};

// zip_discard closes without writing anything back, which is all a read-only archive needs.
ZipArchive::~ZipArchive() {
    if (state_ && state_->zip) zip_discard(state_->zip);
}

namespace {

// True for an empty name, one starting with a slash, or one with a segment that is exactly "..",
// split on either kind of slash: "a/../b" is refused, while "a..b" passes.
bool UnsafeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", at);
        const std::string segment = name.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (segment == "..") return true;
        if (end == std::string::npos) return false;
        at = end + 1;
    }
}

}  // namespace

HRESULT ZipArchive::Open(const std::string& bytes, std::unique_ptr<ZipArchive>* archive, std::string* detail) {
    archive->reset();
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means the source never frees the buffer, so `bytes` must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return E_OUTOFMEMORY;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip) {
        // A failed open leaves the source with the caller, so it is freed here.
        zip_source_free(source);
        return ToHresult(Status::DocumentMalformed);
    }
    std::unique_ptr<ZipArchive> opened(new ZipArchive);
    opened->state_ = std::make_unique<State>();
    opened->state_->zip = zip;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // Returning here drops `opened`, whose destructor discards the zip handle.
        if (!name) return ToHresult(Status::DocumentMalformed);
        if (UnsafeName(name)) {
            *detail = name;
            return ToHresult(Status::DocumentUnsafePath);
        }
    }
    *archive = std::move(opened);
    return S_OK;
}

bool ZipArchive::Has(const std::string& name) const { return zip_name_locate(state_->zip, name.c_str(), 0) >= 0; }

HRESULT ZipArchive::Read(const std::string& name, std::string* out, std::string* detail) {
    out->clear();
    const zip_int64_t index = zip_name_locate(state_->zip, name.c_str(), 0);
    if (index < 0) {
        *detail = name;
        return ToHresult(Status::DocumentMissingPart);
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Encryption is refused only when the stat call succeeds and reports its method; otherwise
    // reading goes ahead.
    if (zip_stat_index(state_->zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        stat.encryption_method != ZIP_EM_NONE) {
        *detail = name;
        return ToHresult(Status::DocumentEncrypted);
    }
    zip_file_t* file = zip_fopen_index(state_->zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        *detail = name;
        return ToHresult(Status::DocumentMalformed);
    }
    // Reads in 64 KiB chunks, so the running total is checked about every 64 KiB, not once after
    // the whole part.
    std::vector<char> buffer(64 * 1024);
    HRESULT hr = S_OK;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            hr = ToHresult(Status::DocumentMalformed);
            break;
        }
        // Counted as it inflates: a part that claims little and unpacks to much stops here.
        state_->unpacked += static_cast<std::size_t>(n);
        if (state_->unpacked > kMaxUnpackedBytes) {
            hr = ToHresult(Status::DocumentTooLarge);
            break;
        }
        out->append(buffer.data(), static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    if (FAILED(hr)) {
        out->clear();
        *detail = name;
    }
    return hr;
}

bool ResolvePartName(const std::string& base, const std::string& href, std::string* name) {
    std::string path = href.substr(0, href.find('#'));
    // Percent-encoding: "%20" is a space in the part's name.
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
        // A '%' without two hex digits after it stays as written, so "%2" or "%zz" is kept
        // literally.
        if (path[i] == '%' && i + 2 < path.size() && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(path[i + 1]) * 16 + hex(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    // External URLs and data URIs name no part of the archive.
    if (decoded.find("://") != std::string::npos || decoded.rfind("data:", 0) == 0) return false;
    std::vector<std::string> segments;
    // A leading '/' starts at the archive root; otherwise the path starts in base's folder.
    // Example: base "OEBPS/text/ch1.xhtml" with href "../img/a%20b.png" gives "OEBPS/text/../img/a
    // b.png", which resolves to "OEBPS/img/a b.png".
    std::string full = decoded[0] == '/' ? decoded.substr(1) : base.substr(0, base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1) + decoded;
    std::size_t at = 0;
    while (at <= full.size()) {
        std::size_t end = full.find('/', at);
        if (end == std::string::npos) end = full.size();
        const std::string segment = full.substr(at, end - at);
        if (segment == "..") {
            // A ".." with nothing left to remove would climb above the root.
            if (segments.empty()) return false;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = end + 1;
    }
    name->clear();
    for (const auto& segment : segments) *name += (name->empty() ? "" : "/") + segment;
    // An href such as "/" leaves no segments and gives false.
    return !name->empty();
}

}  // namespace lexavo::sp
