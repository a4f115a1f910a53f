// What an audiobook's files need: safe names, the fingerprint, the playlist.
#include "tts/books.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace lexavo::tts {
namespace {

TEST(Books, NamesSafeOnEveryFileSystem) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"第一章 风起", "第一章 风起"},
        {"../../etc/passwd", "etc passwd"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a b c d e f g h i j"},
        {"  .hidden. ", "hidden"},
        {"title\x1b[31m\ttab\nline", "title [31m tab line"},
        {"CON", "CON_"},
        {"nul.txt", "nul.txt_"},
        {"com7", "com7_"},
        {"CONSOLE", "CONSOLE"},
        {"全角　空格", "全角 空格"},
        {"..", ""},
    };
    // As the cases show, separators, reserved and control characters and the full-width space each
    // become a plain space, and outer spaces and dots go, so "../../etc/passwd" leaves "etc
    // passwd" and ".." leaves nothing. Device names such as CON, nul.txt and com7 get a trailing
    // underscore, while CONSOLE is left alone. The second argument below is a byte limit: each
    // character of 风起长安 is three UTF-8 bytes, so 7 bytes keeps two characters (6 bytes).
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
    // Cut at a whole character, never inside one.
    EXPECT_EQ(SafeFileName("风起长安", 7), "风起");
    // The chapter number is zero-padded to the digit count of the chapter total: 12 chapters give
    // "03", 120 give "007". An empty title leaves just the number and the extension.
    EXPECT_EQ(ChapterFileName(3, 12, "第三章 雨落", "mp3"), "03 第三章 雨落.mp3");
    EXPECT_EQ(ChapterFileName(7, 120, "", "opus"), "007.opus");
}

TEST(Books, FingerprintsTellPartsApartAndStayTheSameEverywhere) {
    // Part boundaries count: {"ab","c"} and {"a","bc"} join to the same bytes yet must differ, and
    // an extra empty part must change the result too.
    EXPECT_EQ(Fingerprint({"ab", "c"}), Fingerprint({"ab", "c"}));
    EXPECT_NE(Fingerprint({"ab", "c"}), Fingerprint({"a", "bc"}));
    EXPECT_NE(Fingerprint({"ab", "c"}), Fingerprint({"ab", "c", ""}));
    // The same on every machine and build: a file made elsewhere is recognised.
    EXPECT_EQ(Fingerprint({}), "cbf29ce484222325");
    // Multibyte input still gives 16 characters, the same length as the fixed value expected for
    // no parts.
    EXPECT_EQ(Fingerprint({"风起"}).size(), 16u);
}

TEST(Books, PlaylistListsTheFilesInOrderAndReplacesTheOld) {
    test::TempDir dir;
    // The playlist already holds "old", so the exact text checked below shows that WritePlaylist
    // replaces the file rather than appending to it.
    const std::string path = dir.Write("书.m3u", "old");
    ASSERT_EQ(WritePlaylist(path, "风起长安", {{"01 第一章 风起.mp3", "第一章 风起"}, {"02 第二章 云涌.mp3", "第二章\x1b[2J云涌"}}), sp::S_OK);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each entry is an #EXTINF line with duration -1 and the title, followed by the file name as
    // given. The escape character in the second title appears as "?" on its title line.
    EXPECT_EQ(text,
              "#EXTM3U\n#EXTENC:UTF-8\n#PLAYLIST:风起长安\n#EXTINF:-1,第一章 风起\n01 第一章 风起.mp3\n#EXTINF:-1,第二章?[2J云涌\n02 第二章 云涌.mp3\n");
    // A path whose directory does not exist must give a failure code.
    EXPECT_NE(WritePlaylist(dir.File("missing/书.m3u"), "x", {}), sp::S_OK);
}

}  // namespace
}  // namespace lexavo::tts
