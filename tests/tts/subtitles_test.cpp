// Subtitle cues from word and sentence places, and the files they are written into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/speech/text/text_codec.h"
#include "tts/subtitles/subtitle_cues.h"
#include "tts/subtitles/subtitle_formats.h"

namespace lexavo::tts {
namespace {

// Places the words of `text` that are separated by '|' (the bars are not part of the text),
// one second apart, as a voice would; a sentence event before each word after "^".
struct Placed {
    std::string text;
    std::vector<SpokenPlace> words, sentences;
};
Placed Place(const std::string& marked) {
    Placed p;
    std::size_t wordStart = 0;
    bool sentence = false;
    double second = 0;
    // Whether the character ending (or starting) at byte `at` of the text is one of `marks`.
    const auto endsIn = [&](std::size_t at, std::string_view marks) {
        for (std::size_t n = 1; n <= 3 && n <= at; ++n)
            if (const std::string_view c(p.text.data() + at - n, n); marks.find(c) != std::string_view::npos &&
                                                                     (static_cast<unsigned char>(c[0]) & 0xC0) != 0x80)
                return n;
        return std::size_t{0};
    };
    const auto startsWith = [&](std::size_t at, std::string_view marks) {
        for (std::size_t n = 1; n <= 3 && at + n <= p.text.size(); ++n)
            if (const std::string_view c(p.text.data() + at, n); marks.find(c) != std::string_view::npos &&
                                                                 (at + n == p.text.size() || (static_cast<unsigned char>(p.text[at + n]) & 0xC0) != 0x80))
                return n;
        return std::size_t{0};
    };
    const auto endWord = [&] {
        if (p.text.size() > wordStart) {
            // A word is its letters: marks and spaces after it are not part of it.
            std::size_t end = p.text.size();
            while (end > wordStart)
                if (const std::size_t n = endsIn(end, " \n，。,.!?；：、“”")) end -= n;
                else break;
            std::size_t begin = wordStart;
            while (begin < end)
                if (const std::size_t n = startsWith(begin, " “")) begin += n;
                else break;
            if (end > begin) {
                if (sentence) p.sentences.push_back({begin, 0, second});
                p.words.push_back({begin, end - begin, second});
                second += 1;
                sentence = false;
            }
        }
        wordStart = p.text.size();
    };
    for (char c : marked) {
        if (c == '|') {
            endWord();
        } else if (c == '^') {
            sentence = true;
        } else {
            p.text += c;
        }
    }
    endWord();
    return p;
}

std::vector<std::string> Texts(const std::vector<Cue>& cues) {
    std::vector<std::string> texts;
    for (const Cue& c : cues) texts.push_back(c.text);
    return texts;
}

TEST(SubtitleCues, SentencesAreCuesAndLongOnesAreCutAtCommasElseBetweenWords) {
    const struct {
        const char* name;
        const char* words;
        std::vector<std::string> cues;
    } cases[] = {
        {"one sentence a cue", "今天|天气|很|好。|我们|去|公园。", {"今天天气很好。", "我们去公园。"}},
        {"a short sentence with a comma stays whole", "你好，|世界。", {"你好，世界。"}},
        {"a long sentence cut at its commas",
         "虽然|今天|早上|下了|一场|大雨，|但是|下午|我们|还是|按照|原计划|去了|公园|散步。",
         {"虽然今天早上下了一场大雨，", "但是下午我们还是按照原计划去了公园散步。"}},
        {"short clauses join while they fit",
         "一，|二，|三，|今天|早上|下了|一场|非常|非常|非常|大的|雨，|好。",
         {"一，二，三，", "今天早上下了一场非常非常非常大的雨，好。"}},
        {"no comma: cut between words into lines of about equal width, never inside a word",
         "中华人民共和国|国务院|新闻办公室|今天|上午|在|北京|举行|新闻|发布会|介绍|有关|情况。",
         {"中华人民共和国国务院新闻办公室今天上午", "在北京举行新闻发布会介绍有关情况。"}},
        {"English sentences, 42 columns a line", "Hello |world. |This |sentence |is |long |enough |that |it |must |be |cut |between |words.",
         {"Hello world.", "This sentence is long enough that", "it must be cut between words."}},
        {"no word left alone on a line", "The |quick |brown |fox |jumps |over |the |lazy |dog.",
         {"The quick brown fox", "jumps over the lazy dog."}},
        {"numbers and names with dots are no sentence end", "Pi |is |3.14 |and |Node.js |runs.", {"Pi is 3.14 and Node.js runs."}},
        {"mixed text, marks kept as written", "我|用|GitHub，|you |too? |“好|吗”？", {"我用GitHub，you too?", "“好吗”？"}},
        {"a sentence event ends a cue where the text has no mark", "第一|章|^天气|很|好", {"第一章", "天气很好"}},
        {"a line break ends a cue", "标题\n|正文|开始。", {"标题", "正文开始。"}},
        {"a title's stop ends nothing, and stays with the name", "Ask |Dr. |^Lee |now.", {"Ask Dr. Lee now."}},
        {"a.m. and p.m. end a sentence only before a capital", "See |you |at |3 |p.m. |today. |At |9 |a.m. |^Then |go.",
         {"See you at 3 p.m. today.", "At 9 a.m.", "Then go."}},
        {"an initial is no sentence end", "Call |J. |Smith |now.", {"Call J. Smith now."}},
        {"a list stays on its line: 、 is no place to cut",
         "远处|的|屋顶、|石桥、|小船|和|更远|地方|的|青山|都|笼罩|在|薄雾|之中|显得|格外|宁静|安详。",
         {"远处的屋顶、石桥、小船和更远地方的青山", "都笼罩在薄雾之中显得格外宁静安详。"}},
        {"a tag in the text stays whole", "Type |<b> |and |</b> |around |words |or |<i> |and |</i> |around |others |too.",
         {"Type <b> and </b> around words or", "<i> and </i> around others too."}},
    };
    for (const auto& c : cases) {
        const Placed p = Place(c.words);
        const auto cues = MakeCues(p.text, false, p.words, p.sentences, 100);
        EXPECT_EQ(Texts(cues), c.cues) << c.name;
        for (const Cue& cue : cues) EXPECT_LE(Columns(cue.text), kCueColumns) << c.name << ": " << cue.text;
    }
}

// A word wider than a line (a URL, a run of letters) is cut into pieces of a line's width,
// timed in turn between it and the next word.
TEST(SubtitleCues, AWordWiderThanALineIsCutIntoLines) {
    const std::string longWord(100, 'a');
    const Placed p = Place("Start |" + longWord + " |end.");
    const auto cues = MakeCues(p.text, false, p.words, p.sentences, 10);
    std::string joined;
    for (const Cue& cue : cues) {
        EXPECT_LE(Columns(cue.text), kCueColumns) << cue.text;
        joined += cue.text;
    }
    EXPECT_NE(joined.find(longWord.substr(0, 30)), std::string::npos);
    ASSERT_GE(cues.size(), 3u);
    for (std::size_t i = 1; i < cues.size(); ++i) EXPECT_GT(cues[i].start, cues[i - 1].start);
}

TEST(SubtitleCues, CuesAreTimedByTheirWordsAndLastUntilTheNextOrTheEnd) {
    const Placed p = Place("今天|天气|很|好。|我们|去|公园。");
    const auto cues = MakeCues(p.text, false, p.words, p.sentences, 9.5);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].start, 0);
    EXPECT_EQ(cues[0].end, 4);
    EXPECT_EQ(cues[1].start, 4);
    EXPECT_EQ(cues[1].end, 9.5);
    ASSERT_EQ(cues[1].words.size(), 3u);
    EXPECT_EQ(cues[1].words[2].start, 6);
    EXPECT_EQ(cues[1].words[2].text, "公园。");
}

// What the user wrote is shown, whatever the voice read: digits, markup's text without its
// tags, and nothing that could break a line or drive a terminal.
TEST(SubtitleCues, TheCallersOwnTextIsShown) {
    {
        const Placed p = Place("2024|年|3|月。");
        EXPECT_EQ(Texts(MakeCues(p.text, false, p.words, p.sentences, 5)), std::vector<std::string>{"2024年3月。"});
    }
    {
        const std::string markup = "<speak>你好 <break time=\"1.5s\"/>R&amp;D。</speak>";
        const std::vector<SpokenPlace> words = {{7, 6, 0}, {34, 7, 1}};
        EXPECT_EQ(Texts(MakeCues(markup, true, words, {}, 5)), std::vector<std::string>{"你好 R&D。"});
    }
    {
        const std::string text = "a\x1b[31m b\tc";
        const std::vector<SpokenPlace> words = {{0, 1, 0}, {7, 1, 1}, {9, 1, 2}};
        const auto cues = MakeCues(text, false, words, {}, 5);
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_EQ(cues[0].text.find('\x1b'), std::string::npos);
        EXPECT_EQ(cues[0].text.find('\t'), std::string::npos);
    }
}

// Places no voice would give (outside the text, backwards, overlapping) are skipped, and a
// sentence of a million words without a mark is cut in linear time.
TEST(SubtitleCues, PlacesOutsideTheTextAreSkippedAndHugeSentencesStayLinear) {
    const std::string text = "一二三";
    // Past the end, two characters, one inside the first, inside a character, past the end
    // again, empty.
    const std::vector<SpokenPlace> odd = {{15, 3, 0}, {0, 6, 1}, {3, 3, 2}, {7, 1, 2}, {6, 27, 3}, {0, 0, 4}};
    const auto cues = MakeCues(text, false, odd, {{99, 0, 0}}, 5);
    EXPECT_EQ(Texts(cues), std::vector<std::string>{"一二三"});
    // A place that ends inside a character takes the whole character.
    EXPECT_EQ(Texts(MakeCues(text, false, {{0, 4, 0}}, {}, 5)), std::vector<std::string>{"一二三"});

    std::string words;
    std::vector<SpokenPlace> places;
    for (std::size_t i = 0; i < 1000000; ++i) {
        places.push_back({words.size(), 1, i * 0.1});
        words += "a ";
    }
    const auto many = MakeCues(words, false, places, {}, 1e5);
    EXPECT_EQ(many.size(), (1000000 + 20) / 21);
}

TEST(SubtitleFiles, EachFormatWritesTimesAndTextAsItsReadersExpect) {
    const std::vector<Cue> cues = {
        {0.0, 1.2344, "你好，<世界>", {{0.0, "你好，"}, {0.5, "<世界>"}}},
        {3723.4567, 3725.0, "[end] & more", {{3723.4567, "[end] "}, {3724.0, "& more"}}},
    };
    EXPECT_EQ(WriteSubtitles(SubtitleFormat::SubRip, cues),
              "1\n00:00:00,000 --> 00:00:01,234\n你好，<世界>\n\n"
              "2\n01:02:03,457 --> 01:02:05,000\n[end] & more\n\n");
    EXPECT_EQ(WriteSubtitles(SubtitleFormat::WebVtt, cues),
              "WEBVTT\n\n00:00:00.000 --> 00:00:01.234\n你好，&lt;世界&gt;\n"
              "\n01:02:03.457 --> 01:02:05.000\n[end] &amp; more\n");
    EXPECT_EQ(WriteSubtitles(SubtitleFormat::Lrc, cues),
              "[00:00.00]<00:00.00>你好，<00:00.50>＜世界＞<00:01.23>\n"
              "[62:03.46]<62:03.46>［end］ <62:04.00>& more<62:05.00>\n");
    EXPECT_EQ(WriteSubtitles(SubtitleFormat::WebVtt, {}), "WEBVTT\n");
    // Text that looks like a timing line is not read as one; a paragraph's indent is no part
    // of a word in LRC.
    const std::vector<Cue> tricky = {{0.0, 1.0, "00:00:00,000 --> 00:00:09,000", {{0.0, "00:00:00,000 --> 00:00:09,000"}}},
                                     {1.0, 2.0, "这里。", {{1.0, "\u3000\u3000这里。 \u3000\u3000"}}}};
    EXPECT_EQ(WriteSubtitles(SubtitleFormat::SubRip, tricky).find("000 --> 00:00:09"), std::string::npos);
    EXPECT_NE(WriteSubtitles(SubtitleFormat::WebVtt, tricky).find("000 --&gt; 00:00:09"), std::string::npos);
    EXPECT_NE(WriteSubtitles(SubtitleFormat::Lrc, tricky).find("<00:01.00>这里。<00:02.00>"), std::string::npos);
}

TEST(SubtitleFiles, TheFormatComesFromTheExtension) {
    EXPECT_EQ(SubtitleFormatFor("a.srt"), SubtitleFormat::SubRip);
    EXPECT_EQ(SubtitleFormatFor("/x/字幕.VTT"), SubtitleFormat::WebVtt);
    EXPECT_EQ(SubtitleFormatFor("song.lrc"), SubtitleFormat::Lrc);
    EXPECT_EQ(SubtitleFormatFor("a.txt"), std::nullopt);
    EXPECT_EQ(SubtitleFormatFor("srt"), std::nullopt);
    EXPECT_EQ(SubtitleFormatFor("a.srt/b"), std::nullopt);
}

}  // namespace
}  // namespace lexavo::tts
