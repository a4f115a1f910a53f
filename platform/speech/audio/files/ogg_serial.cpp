/*
 * Replaces an Ogg file's serial number with a hash of its pages' data, in two passes over the
 * descriptor. The first pass only reads: it walks the pages, requires one serial throughout,
 * requires the pages to end exactly at the file's end, and hashes every body. The second pass
 * writes the hash and a fresh CRC into each page's fixed header.
 */
#include "platform/speech/audio/files/ogg_serial.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/speech/core/file_io.h"

namespace lexavo::sp {
namespace {

constexpr std::size_t kHeaderBytes = 27;

// The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, starting at 0.
std::uint32_t OggCrc(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    // Most significant bit first: the top byte of crc, mixed with the next data byte, picks the
    // table entry.
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

// One page read at `offset`: its bytes whole. False at the end or where no page starts.
bool ReadPage(int fd, off_t offset, std::vector<unsigned char>* page) {
    page->resize(kHeaderBytes);
    if (::pread(fd, page->data(), kHeaderBytes, offset) != static_cast<ssize_t>(kHeaderBytes)) return false;
    if (std::memcmp(page->data(), "OggS", 4) != 0 || (*page)[4] != 0) return false;
    const std::size_t segments = (*page)[26];
    page->resize(kHeaderBytes + segments);
    if (::pread(fd, page->data() + kHeaderBytes, segments, offset + static_cast<off_t>(kHeaderBytes)) != static_cast<ssize_t>(segments)) return false;
    std::size_t body = 0;
    // The body length is the sum of the lacing values, each 0 to 255: lacing values 255, 255 and
    // 10 give 520 bytes.
    for (std::size_t i = 0; i < segments; ++i) body += (*page)[kHeaderBytes + i];
    const std::size_t head = page->size();
    page->resize(head + body);
    return ::pread(fd, page->data() + head, body, offset + static_cast<off_t>(head)) == static_cast<ssize_t>(body);
}

std::uint32_t SerialOf(const std::vector<unsigned char>& page) {
    return page[14] | (page[15] << 8) | (page[16] << 16) | (static_cast<std::uint32_t>(page[17]) << 24);
}

}  // namespace

HRESULT SetOggSerialFromContent(int fd) {
    // First the serial: FNV-1a over every page's data; and the stream must be one.
    std::vector<unsigned char> page;
    std::uint32_t hash = 2166136261u;
    off_t offset = 0;
    bool first = true;
    std::uint32_t original = 0;
    while (ReadPage(fd, offset, &page)) {
        if (first) original = SerialOf(page);
        else if (SerialOf(page) != original) return E_FAIL;
        first = false;
        const std::size_t head = kHeaderBytes + page[26];
        // Only body bytes are hashed, so the serial and checksum in the header do not change the
        // result, and a second call gives the same serial.
        for (std::size_t i = head; i < page.size(); ++i) hash = (hash ^ page[i]) * 16777619u;
        offset += static_cast<off_t>(page.size());
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // No page at offset 0, or trailing bytes that are not a page, refuse the file before anything
    // is written.
    if (first || offset != end) return E_FAIL;
    // Then each page takes it, with its checksum made again.
    for (offset = 0; ReadPage(fd, offset, &page); offset += static_cast<off_t>(page.size())) {
        for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<unsigned char>(hash >> (8 * i));
        // The checksum field must be zero while the checksum is computed over the page.
        std::memset(page.data() + 22, 0, 4);
        const std::uint32_t crc = OggCrc(page.data(), page.size());
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
        // Only the 27-byte fixed header changed, so the lacing values and body are not written
        // again.
        if (const int err = WriteFully(fd, page.data(), kHeaderBytes, offset); err != 0) return HresultFromErrno(err);
    }
    return S_OK;
}

}  // namespace lexavo::sp
