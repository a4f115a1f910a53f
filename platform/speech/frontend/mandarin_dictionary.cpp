#include "platform/speech/frontend/mandarin_dictionary.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {
namespace {

using namespace mandarin_format;

std::uint32_t Read32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// In a table of `count` pairs of 32-bit numbers sorted by the first (CharEntry, VariantEntry),
// the second of the pair whose first is `key`; none when no pair has it.
std::optional<std::uint32_t> FindPair(const unsigned char* table, std::size_t count, std::uint32_t key) {
    static_assert(sizeof(CharEntry) == 8 && sizeof(VariantEntry) == 8);
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::uint32_t first = Read32(table + mid * 8);
        if (first == key) return Read32(table + mid * 8 + 4);
        if (first < key) lo = mid + 1;
        else hi = mid;
    }
    return std::nullopt;
}

}  // namespace

MandarinDictionary::MandarinDictionary(const void* data, std::size_t size)
    : data_(static_cast<const unsigned char*>(data)), size_(size) {}

MandarinDictionary::~MandarinDictionary() { ::munmap(const_cast<unsigned char*>(data_), size_); }

namespace {

// What a snapshot's seals forbid: nobody, this process included, can cut it short, grow it or
// write to it, so its mapping can never fault.
constexpr int kSnapshotSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// A copy of the open file `fd` (`size` bytes or what is left of them) in sealed memory of the
// process's own, or -1. The file itself may be rewritten or cut short at any moment by whoever
// can write it, and a mapping of it would then fault (SIGBUS) on the pages past its new end;
// the copy is read through the kernel, which only ever returns what is there. Its pages are
// not the process's until a lookup touches them, as with the file.
int SealedCopy(int fd, std::size_t* size) {
    const int copy = ::memfd_create("lexavo-mandarin-dictionary", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0) return -1;
    off_t from = 0;
    while (static_cast<std::size_t>(from) < *size) {
        const ssize_t n = ::sendfile(copy, fd, &from, *size - static_cast<std::size_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // cut short while read: what came is checked like any file
    }
    *size = static_cast<std::size_t>(from);
    if (::fcntl(copy, F_ADD_SEALS, kSnapshotSeals | F_SEAL_SEAL) != 0) {
        ::close(copy);
        return -1;
    }
    return copy;
}

}  // namespace

std::unique_ptr<MandarinDictionary> MandarinDictionary::Open(const std::string& path, std::string* why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(Header))) {
        ::close(fd);
        *why = "not a dictionary file";
        return nullptr;
    }
    auto size = static_cast<std::size_t>(st.st_size);
    // Read through a sealed copy unless the file is one already.
    // Where no sealed memory can be made (a sandbox that forbids it), the file itself is
    // mapped, as before: readable, though a rewrite under it could fault the reader.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & kSnapshotSeals) != kSnapshotSeals) {
        std::size_t copied = size;
        if (const int copy = SealedCopy(fd, &copied); copy >= 0) {
            ::close(fd);
            fd = copy;
            size = copied;
            if (size < sizeof(Header)) {
                ::close(fd);
                *why = "not a dictionary file";
                return nullptr;
            }
        }
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) {
        *why = std::strerror(errno);
        return nullptr;
    }
    // Lookups are binary searches: read ahead nothing, so that only the pages touched count.
    ::madvise(data, size, MADV_RANDOM);
    std::unique_ptr<MandarinDictionary> dict(new MandarinDictionary(data, size));
    if (!dict->Check(why)) return nullptr;
    return dict;
}

// The tables must lie inside the file; the records in the pool are read with bounds, so a
// damaged file reads wrongly but never outside the mapping. Nothing else is touched here:
// opening must not fault the whole file in.
bool MandarinDictionary::Check(std::string* why) {
    std::memcpy(&header_, data_, sizeof header_);
    const std::uint64_t charEnd = std::uint64_t(header_.charTable) + std::uint64_t(header_.charCount) * sizeof(CharEntry);
    const std::uint64_t indexEnd = std::uint64_t(header_.wordIndex) + std::uint64_t(header_.wordCount) * 4;
    const std::uint64_t poolEnd = std::uint64_t(header_.pool) + header_.poolSize;
    const std::uint64_t contextEnd = std::uint64_t(header_.contextIndex) + std::uint64_t(header_.contextCount) * 4;
    const std::uint64_t variantEnd = std::uint64_t(header_.variantTable) + std::uint64_t(header_.variantCount) * sizeof(VariantEntry);
    const std::uint64_t modelEnd = std::uint64_t(header_.modelIndex) + std::uint64_t(header_.modelCount) * 4;
    const std::uint64_t lightEnd = std::uint64_t(header_.lightIndex) + std::uint64_t(header_.lightCount) * 4;
    if (std::memcmp(header_.magic, kMagic, sizeof kMagic) != 0 || header_.charTable < sizeof(Header) ||
        charEnd > size_ || indexEnd > size_ || contextEnd > size_ || variantEnd > size_ || modelEnd > size_ ||
        lightEnd > size_ || poolEnd > size_ || header_.poolSize == 0) {
        *why = "not a dictionary file of this version";
        return false;
    }
    pool_ = data_ + header_.pool;
    return true;
}

namespace {

// Which file a path names, and how it stood: a file changed in place (copied over, cut
// short) must not be read through the old mapping, whose pages past its new end would
// fault (SIGBUS).
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileIdentity Of(const std::string& path) {
        FileIdentity id;
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0) return id;
        id = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        return id;
    }
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

}  // namespace

std::shared_ptr<const MandarinDictionary> MandarinDictionary::Shared() {
    static std::mutex mutex;
    static bool tried = false;
    static std::string openedPath;
    static FileIdentity openedFile;
    static std::shared_ptr<const MandarinDictionary> opened;
    const std::string path = CurrentPlatformSettings().mandarinDictionary;
    // Looked at on every use (one stat for each piece of text): a dictionary rebuilt or
    // replaced while the program runs is opened anew.
    const FileIdentity file = FileIdentity::Of(path);
    std::lock_guard lock(mutex);
    if (!tried || path != openedPath || !(file == openedFile)) {
        tried = true;
        openedPath = path;
        openedFile = file;
        std::string why;
        opened = path.empty() ? nullptr : Open(path, &why);
        if (!opened && !path.empty())
            std::fprintf(stderr, "lexavo: the Mandarin dictionary %s cannot be used (%s); Chinese is read character by character\n",
                         path.c_str(), why.c_str());
    }
    return opened;
}

std::string_view MandarinDictionary::PoolString(std::uint32_t at) const {
    if (at >= header_.poolSize) return {};
    const auto* start = pool_ + at;
    const auto* end = static_cast<const unsigned char*>(std::memchr(start, 0, header_.poolSize - at));
    return end ? std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start)) : std::string_view();
}

std::string_view MandarinDictionary::KeyAt(std::uint32_t at) const {
    if (at + 1ull >= header_.poolSize) return {};
    const std::size_t length = std::min<std::size_t>(pool_[at], header_.poolSize - at - 1);
    return {reinterpret_cast<const char*>(pool_ + at + 1), length};
}

std::string_view MandarinDictionary::CharReading(char32_t c) const {
    const auto at = FindPair(data_ + header_.charTable, header_.charCount, static_cast<std::uint32_t>(c));
    return at ? PoolString(*at) : std::string_view();
}

std::uint32_t MandarinDictionary::Variant(char32_t c) const {
    return FindPair(data_ + header_.variantTable, header_.variantCount, static_cast<std::uint32_t>(c)).value_or(0);
}

char32_t MandarinDictionary::Simplified(char32_t c, bool traditionalText) const {
    const std::uint32_t v = Variant(c);
    if (v == 0 || ((v & kOnlyInTraditionalText) && !traditionalText)) return c;
    const char32_t simplified = v & ~kOnlyInTraditionalText;
    return simplified <= 0x10FFFF ? simplified : c;
}

bool MandarinDictionary::IsTraditionalOnly(char32_t c) const {
    const std::uint32_t v = Variant(c);
    return v != 0 && !(v & kOnlyInTraditionalText);
}

std::optional<std::uint32_t> MandarinDictionary::FindRecord(std::uint32_t index, std::uint32_t count, std::string_view key) const {
    const unsigned char* offsets = data_ + index;
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (KeyAt(Read32(offsets + 4 * mid)) < key) lo = mid + 1;
        else hi = mid;
    }
    if (lo == count) return std::nullopt;
    const std::uint32_t at = Read32(offsets + 4 * lo);
    if (KeyAt(at) != key) return std::nullopt;
    return at;
}

std::string_view MandarinDictionary::PairReading(char32_t first, char32_t second, bool ofFirst) const {
    if (first > 0x10FFFF || second > 0x10FFFF) return {};
    std::string pair;  // two characters: within the string's own buffer, no allocation
    AppendUtf8(pair, first);
    AppendUtf8(pair, second);
    const auto at = FindRecord(header_.contextIndex, header_.contextCount, pair);
    if (!at) return {};
    const std::uint32_t firstAt = *at + 1 + static_cast<std::uint32_t>(pair.size());
    const std::string_view firstReading = PoolString(firstAt);
    if (ofFirst) return firstReading;
    return PoolString(firstAt + static_cast<std::uint32_t>(firstReading.size()) + 1);
}

std::string_view MandarinDictionary::ContextModel(char32_t c) const {
    if (c > 0x10FFFF) return {};
    std::string key;
    AppendUtf8(key, c);
    const auto at = FindRecord(header_.modelIndex, header_.modelCount, key);
    return at ? PoolString(*at + 1 + static_cast<std::uint32_t>(key.size())) : std::string_view();
}

std::string_view MandarinDictionary::OwnTone(std::string_view word, std::size_t place, char32_t c, std::string_view said) const {
    if (c > 0x10FFFF || !said.ends_with('5')) return {};
    const std::string_view toneless = said.substr(0, said.size() - 1);
    // "cai2 feng2": the word's own written reading, one syllable a character
    if (const auto at = FindRecord(header_.lightIndex, header_.lightCount, word)) {
        std::string_view rest = PoolString(*at + 1 + static_cast<std::uint32_t>(word.size()));
        for (std::size_t k = 0; k < place && !rest.empty(); ++k) {
            const auto space = rest.find(' ');
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        const std::string_view own = rest.substr(0, rest.find(' '));
        if (own.size() == said.size() && own.starts_with(toneless) && !own.ends_with('5')) return own;
    }
    std::string key;
    AppendUtf8(key, c);
    const auto at = FindRecord(header_.lightIndex, header_.lightCount, key);
    if (!at) return {};
    // "shang4 de2": the one of the said syllable
    for (std::string_view rest = PoolString(*at + 1 + static_cast<std::uint32_t>(key.size())); !rest.empty();) {
        const auto space = rest.find(' ');
        const std::string_view own = rest.substr(0, space);
        if (own.size() == said.size() && own.starts_with(toneless)) return own;
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return {};
}

void MandarinDictionary::WordsAt(std::string_view text, const std::vector<std::size_t>& charEnds,
                                 std::vector<Word>& out) const {
    out.clear();
    const unsigned char* index = data_ + header_.wordIndex;
    // Each longer prefix sorts at or after the shorter one, so the search narrows as it goes.
    std::size_t lo = 0;
    for (std::size_t n = 0; n < charEnds.size() && n < kMaxWordChars; ++n) {
        const std::string_view prefix = text.substr(0, charEnds[n]);
        std::size_t hi = header_.wordCount;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (KeyAt(Read32(index + 4 * mid)) < prefix) lo = mid + 1;
            else hi = mid;
        }
        if (lo == header_.wordCount) return;
        const std::uint32_t at = Read32(index + 4 * lo);
        const std::string_view key = KeyAt(at);
        if (key.substr(0, prefix.size()) != prefix) return;  // no longer word starts this way
        if (key.size() == prefix.size() && at + 1ull + key.size() + 3 < header_.poolSize) {
            const std::uint32_t costAt = at + 1 + static_cast<std::uint32_t>(key.size());
            const std::uint16_t cost = static_cast<std::uint16_t>(pool_[costAt] | (pool_[costAt + 1] << 8));
            out.push_back({prefix.size(), n + 1, cost, PoolString(costAt + 3), pool_[costAt + 2]});
        }
    }
}

}  // namespace lexavo::sp
