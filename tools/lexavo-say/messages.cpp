/*
 * Turns each English message into the text the user sees. When the platform reports Chinese as the
 * message language, the English is looked up in one table of English and Chinese pairs and its
 * Chinese is used; otherwise the English stands. Each "{}" is then filled in turn from the values
 * given. The same language test picks which of the two usage texts UsageTemplate hands out.
 * NamesJoined builds its " and " through Say, so a list of file names reads in that language too.
 * Status codes get their sentence from the platform, in the same language.
 */
#include "tools/lexavo-say/messages.h"

#include <algorithm>
#include <iterator>

namespace lexavo::say {
namespace {

// The English usage text, with three marks that Usage in options.cpp fills. Each mark appears once
// here, and that is all it needs: Replace there fills only the first place it finds a mark. A
// second copy of a mark would be printed as it stands.
constexpr std::string_view kUsageEnglish =
    "usage: lexavo-say --list\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-m MODE] [-i] [TEXT...]\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-m MODE] [-q] [-j N] -w FILE [--quality Q] [--subtitles S] [TEXT...]\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-q] [-j N] -f INPUT [-f INPUT...] -o FOLDER [--format F] [--quality Q]\n"
    "                  [--subtitles S] [--force] [--shard K/N] [--single]\n"
    "       lexavo-say --chapters -f INPUT [-f INPUT...]\n"
    "       lexavo-say --pinyin [-m 1] [TEXT...]\n"
    "       (each form but --list also takes --pronunciations FILE, as many as wanted)\n"
    "\n"
    "Speaks TEXT (or, when no TEXT is given, standard input) aloud and waits until it is\n"
    "spoken, or renders it into FILE, or renders each INPUT into a file in FOLDER.\n"
    "\n"
    "  --list          print the voices, one a line, in their order: the short name, then the\n"
    "                  description in the interface language\n"
    "  --pinyin        print what the Mandarin voices read for TEXT: syllables with their tone\n"
    "                  (1-4, 5 the neutral tone), punctuation, and Latin words as written;\n"
    "                  with -m 1, for the text of the file TEXT names\n"
    "  -v DESCRIPTION  the voice with this short name or description, in any of its languages,\n"
    "                  in any case (english, \"English (Male)\", \"英语（男声）\");\n"
    "                  without -v the first Chinese voice is used\n"
    "  -r RATE         speaking rate from -10 (about three times slower) to 10 (about three\n"
    "                  times faster); 0 is normal\n"
    "  -m MODE         0 plain text (default), 1 TEXT names a file to read (a text file or a\n"
    "                  document, as -f takes them), 2 SSML markup, 3 nothing is spoken\n"
    "  -i              interactive: show the text while it is spoken aloud, the word being\n"
    "                  spoken highlighted\n"
    "  -w FILE         write an audio file instead of playing, in the format its name ends in\n"
    "                  (any case):\n"
    "%FORMATS%"
    "                  an existing file is replaced once the new one is complete, and stays as it\n"
    "                  was on any failure\n"
    "  -f INPUT        a text file in UTF-8, UTF-16, GB18030/GBK or Big5 (SSML with -m 2), a\n"
    "                  document (.epub, .docx, .odt, .html, .md, .pdf), or a folder whose text\n"
    "                  files and documents are all taken; may be given many times, with -o\n"
    "  -o FOLDER       render each input into FOLDER, named after it: ch1.txt gives FOLDER/ch1.wav;\n"
    "                  FOLDER is made when missing. A failed input is reported and the others go on.\n"
    "                  A book (an input of two chapters or more: a document's headings or table of\n"
    "                  contents, or a text's lines such as 第一章 …, 第12回, 卷一, Chapter 3) gives a\n"
    "                  file per chapter, \"01 第一章 风起.mp3\", tagged with its title, the book, the\n"
    "                  author and the track, and a playlist; into FOLDER when it is the only input,\n"
    "                  else into FOLDER/its name. A file already made from the same text and\n"
    "                  settings is skipped, so a run stopped halfway goes on where it stopped\n"
    "  --single        with -o: a book into one file named after it, with a chapter mark at each\n"
    "                  chapter (ID3v2 chapters in MP3, chapter comments in Ogg, Opus and FLAC)\n"
    "  --force         with -o: make every file again, however up to date\n"
    "  --shard K/N     with -o: make only part K of N of the files (the 1st, N+1st ... for K=1),\n"
    "                  so that N machines or processes given the same inputs make each file once\n"
    "  --chapters      print how each -f input is read: title, author and chapters\n"
    "  --format F      the format of the files -o writes, by its extension (the first is the\n"
    "                  default): %EXTENSIONS%\n"
    "  --quality Q     the encoder's quality from 0 to 1; what it sets:\n"
    "%QUALITY%"
    "  --subtitles S   with -w: also write subtitles timed to the audio into the file S, in the\n"
    "                  format its name ends in: .srt (SubRip), .vtt (WebVTT) or .lrc (LRC, with\n"
    "                  a time for every word); with -o: S is srt, vtt or lrc, and each audio\n"
    "                  file gets one beside it. A cue is a sentence, cut at commas (else between\n"
    "                  words) when longer than 42 columns, a Chinese character taking two.\n"
    "                  Both files are written, or neither\n"
    "  --pronunciations FILE  a pronunciation list of your own, read after pronunciations.txt\n"
    "                  in the program's folder (a later list's word wins): lines WORD<TAB>READING\n"
    "                  (or spaces for the tab),\n"
    "                  READING toned pinyin, tones as digits or marks, for the Mandarin voices\n"
    "                  (曾国藩<TAB>zeng1 guo2 fan1 or zēng guó fān) or text to read instead,\n"
    "                  for any voice (km<TAB>公里); # starts a comment.\n"
    "                  The longest word wins, over the dictionary; --pinyin shows the result\n"
    "  -j N            how many engines render a long text into a file at once (default: one\n"
    "                  for each core); the audio is the same, byte for byte, only sooner\n"
    "  -q              quiet: no progress line while a file is written\n"
    "  -h, --help      this text\n"
    "\n"
    "While a file is written and standard error is a terminal, one line shows how much of the\n"
    "text is done, the seconds of audio made and the speed against real time. Ctrl+C stops:\n"
    "the file being written is dropped and an older file of that name stays as it was.\n"
    "\n"
    "Voices are the files in voices/ beside this program. Messages are in Chinese under a\n"
    "Chinese locale (LANG=zh_CN.UTF-8), in English otherwise. The exit status is 0 on success,\n"
    "1 when a voice, rate, mode or file cannot be used or speaking fails (with -o: when any\n"
    "input failed), and 128 plus the signal's number when stopped (130 for Ctrl+C).\n";

// The Chinese usage text. It carries the same three marks, each once, as the English one, so that
// Usage fills either text the same way.
constexpr std::string_view kUsageChinese =
    "用法：lexavo-say --list\n"
    "      lexavo-say [-v 描述] [-r 语速] [-m 模式] [-i] [文本...]\n"
    "      lexavo-say [-v 描述] [-r 语速] [-m 模式] [-q] [-j N] -w 文件 [--quality Q] [--subtitles S] [文本...]\n"
    "      lexavo-say [-v 描述] [-r 语速] [-q] [-j N] -f 输入 [-f 输入...] -o 文件夹 [--format F] [--quality Q]\n"
    "                 [--subtitles S] [--force] [--shard K/N] [--single]\n"
    "      lexavo-say --chapters -f 输入 [-f 输入...]\n"
    "      lexavo-say --pinyin [-m 1] [文本...]\n"
    "      （除 --list 外，每种用法都可加 --pronunciations 文件，可给多个）\n"
    "\n"
    "朗读文本（没有给出文本时读标准输入）并等到读完，或把它生成为音频文件，\n"
    "或把每个输入生成为文件夹中的一个文件。\n"
    "\n"
    "  --list          按顺序列出语音，每行一个：先是简称，再是界面语言的描述\n"
    "  --pinyin        打印普通话语音对文本的读法：带声调的音节（1-4，5 为轻声）、\n"
    "                  标点，以及原样的拉丁文单词；加 -m 1 时读文本所指文件的内容\n"
    "  -v 描述         用简称或描述（任何一种语言、不分大小写）选择语音，例如\n"
    "                  english、\"English (Male)\"、\"英语（男声）\"；不加 -v 时用第一个中文语音\n"
    "  -r 语速         语速，从 -10（约慢三倍）到 10（约快三倍）；0 为正常\n"
    "  -m 模式         0 纯文本（默认），1 文本是要朗读的文件（文本文件或文档，同 -f）的名字，\n"
    "                  2 SSML 标记，3 什么也不读\n"
    "  -i              交互：朗读时显示文本，正在读的词以反色标出\n"
    "  -w 文件         不播放，而是写入音频文件，格式由文件名的扩展名（不分大小写）决定：\n"
    "%FORMATS%"
    "                  新文件完整写好后才替换同名的旧文件；任何失败都不会动旧文件\n"
    "  -f 输入         UTF-8、UTF-16、GB18030/GBK 或 Big5 编码的文本文件（加 -m 2 时为 SSML），\n"
    "                  文档（.epub、.docx、.odt、.html、.md、.pdf），或一个文件夹（取其中所有\n"
    "                  文本文件和文档）；可给多次，与 -o 一起用\n"
    "  -o 文件夹       把每个输入生成到文件夹中，以输入命名：ch1.txt 生成 文件夹/ch1.wav；\n"
    "                  文件夹不存在时会创建。某个输入失败时会报告，其余照常进行。\n"
    "                  一本书（有两章以上的输入：文档的标题或目录，或文本中“第一章 …”、\n"
    "                  “第12回”、“卷一”、“Chapter 3”这样的行）每章生成一个文件，如\n"
    "                  “01 第一章 风起.mp3”，标有章名、书名、作者和序号，并附播放列表；\n"
    "                  只有这一个输入时放在文件夹中，否则放在 文件夹/书的名字 中。已由同样的\n"
    "                  文本和设置生成的文件会跳过，所以中途停下的任务再运行一次就接着做\n"
    "  --single        与 -o 一起：一本书生成一个以书命名的文件，每章有章节标记（MP3 用\n"
    "                  ID3v2 章节，Ogg、Opus 和 FLAC 用章节注释）\n"
    "  --force         与 -o 一起：不管是否最新，全部重新生成\n"
    "  --shard K/N     与 -o 一起：只生成 N 份中的第 K 份（K=1 时是第 1、N+1……个文件），\n"
    "                  让 N 台机器或 N 个进程用同样的输入各做一份，每个文件只做一次\n"
    "  --chapters      打印每个 -f 输入的读法：书名、作者和各章\n"
    "  --format F      -o 所写文件的格式，用扩展名表示（第一个为默认）：%EXTENSIONS%\n"
    "  --quality Q     编码器的质量，从 0 到 1；它设定的是：\n"
    "%QUALITY%"
    "  --subtitles S   与 -w 一起：另把与音频同步的字幕写入文件 S，格式由其扩展名决定：\n"
    "                  .srt（SubRip）、.vtt（WebVTT）或 .lrc（LRC，每个词都有时间）；\n"
    "                  与 -o 一起：S 为 srt、vtt 或 lrc，每个音频文件旁各写一个。\n"
    "                  一条字幕是一句话，超过 42 列（一个汉字占两列）时在逗号处（否则在\n"
    "                  词之间）断开。两个文件要么都写好，要么都不写\n"
    "  --pronunciations 文件  自己的读音列表，在程序文件夹中的 pronunciations.txt 之后读取\n"
    "                  （后读的列表中的词优先）：每行 词<TAB>读音（也可用空格代替 TAB），\n"
    "                  读音是供普通话语音用的带调拼音（曾国藩<TAB>zēng guó fān 或\n"
    "                  zeng1 guo2 fan1），或供任何语音改读的文字（km<TAB>公里）；# 开始注释。\n"
    "                  最长的词优先，并优先于词典；--pinyin 可查看结果\n"
    "  -j N            同时生成一个长文本的引擎数（默认每个处理器核心一个）；\n"
    "                  音频逐字节相同，只是更快\n"
    "  -q              安静：写文件时不显示进度行\n"
    "  -h, --help      显示本说明\n"
    "\n"
    "写文件时，若标准错误是终端，会有一行显示文本完成了多少、已生成的音频秒数和相对实时的速度。\n"
    "Ctrl+C 停止：正在写的文件被丢弃，同名的旧文件保持原样。\n"
    "\n"
    "语音是本程序旁 voices/ 文件夹中的文件。在中文语言环境（LANG=zh_CN.UTF-8）下消息为中文，\n"
    "否则为英文。退出状态：成功为 0；语音、语速、模式或文件无法使用，或朗读失败时为 1\n"
    "（用 -o 时：任何一个输入失败即为 1）；被信号停止时为 128 加信号编号（Ctrl+C 为 130）。\n";

// English, then Chinese. "{}" is a place a value fills, in the same order in both.
constexpr Translation kTranslations[] = {
    // The command line.
    {"-v needs a voice description", "-v 需要一个语音描述"},
    {"-r needs a rate", "-r 需要一个语速"},
    {"rate must be a whole number from -10 to 10: {}", "语速必须是 -10 到 10 之间的整数：{}"},
    {"-m needs a mode", "-m 需要一个模式"},
    {"mode must be 0, 1, 2 or 3: {}", "模式必须是 0、1、2 或 3：{}"},
    {"-w needs a file name", "-w 需要一个文件名"},
    {"-w is given twice ({} and {}): one file is written", "-w 给了两次（{} 和 {}）：只写一个文件"},
    {"cannot write {}: the name must end in one of {}", "无法写入 {}：文件名必须以下列之一结尾：{}"},
    {"-f needs a text file or a folder", "-f 需要一个文本文件或文件夹"},
    {"-o needs a folder", "-o 需要一个文件夹"},
    {"-o is given twice ({} and {}): one folder is written into", "-o 给了两次（{} 和 {}）：只写入一个文件夹"},
    {"format must be one of {}: {}", "格式必须是下列之一：{}：{}"},
    {"quality must be a number from 0 to 1: {}", "质量必须是 0 到 1 之间的数：{}"},
    {"--subtitles needs a subtitle file (with -w) or a format (with -o)", "--subtitles 需要一个字幕文件（与 -w 一起）或一种格式（与 -o 一起）"},
    {"--subtitles is given twice ({} and {})", "--subtitles 给了两次（{} 和 {}）"},
    {"--pronunciations needs a pronunciation list", "--pronunciations 需要一个读音列表"},
    {"-j must be a number of engines from 1 to 64: {}", "-j 必须是 1 到 64 之间的引擎数：{}"},
    {"unknown option {} (see --help)", "未知选项 {}（见 --help）"},
    {"--list takes no text: {}", "--list 不接受文本：{}"},
    {"-f and -o go together: inputs, and the folder to render them into", "-f 与 -o 要一起用：输入，以及生成到的文件夹"},
    {"-o renders the -f inputs; it takes no -w and no TEXT", "-o 生成 -f 给出的输入；它不接受 -w，也不接受文本"},
    {"--format is for -o; with -w the file name's extension gives the format", "--format 用于 -o；用 -w 时由文件名的扩展名决定格式"},
    {"with -f the inputs are text files (-m 0) or markup files (-m 2)", "用 -f 时，输入是文本文件（-m 0）或标记文件（-m 2）"},
    {"-i speaks aloud; it cannot be used with -w or -o", "-i 是朗读出声；不能与 -w 或 -o 一起用"},
    {"--subtitles goes with -w or -o: subtitles are timed to an audio file", "--subtitles 要与 -w 或 -o 一起用：字幕与音频文件同步"},
    {"the subtitles' format must be one of {}: {}", "字幕格式必须是下列之一：{}：{}"},
    {"--shard must be K/N, a part K from 1 to N: {}", "--shard 必须是 K/N，即 N 份中的第 K 份（K 从 1 到 N）：{}"},
    {"--chapters takes -f inputs only: it prints how each is cut into chapters", "--chapters 只接受 -f 输入：它打印每个输入怎样分章"},
    {"--force, --shard and --single are for -o", "--force、--shard 和 --single 用于 -o"},
    // Reading the text.
    {"{}: {}", "{}：{}"},
    {"cannot read the text file {}: {}", "无法读取文本文件 {}：{}"},
    {"cannot read the text file: {}", "无法读取文本文件：{}"},
    {"cannot read the document: {}", "无法读取文档：{}"},
    {"standard input is larger than {}", "标准输入大于 {}"},
    {"the markup is malformed at line {}, column {}: {}", "标记格式错误，在第 {} 行第 {} 列：{}"},
    {"the markup is malformed at line {}, column {}", "标记格式错误，在第 {} 行第 {} 列"},
    {"the markup is malformed: {}", "标记格式错误：{}"},
    {"the markup is malformed", "标记格式错误"},
    {"{} (line {}, column {})", "{}（第 {} 行第 {} 列）"},
    {"{} is the name of a file; its name is read as text (-m 1 reads the file)", "{} 是一个文件的名字；读出的是这个名字（-m 1 才读文件的内容）"},
    // Voices and speaking.
    {"no voice named \"{}\" (see --list)", "没有名为“{}”的语音（见 --list）"},
    {"the rate could not be set", "无法设置语速"},
    {"speaking failed: {}", "朗读失败：{}"},
    // Files written, or not.
    {" and ", " 和 "},
    {"{} was not written: {}", "未写入 {}：{}"},
    {"{} were not written: {}", "未写入 {}：{}"},
    {"{}; {} was not written", "{}；未写入 {}"},
    {"{}; {} were not written", "{}；未写入 {}"},
    {"stopped; {} was not written", "已停止；未写入 {}"},
    {"stopped; {} were not written", "已停止；未写入 {}"},
    {"cannot make the folder {}: {}", "无法创建文件夹 {}：{}"},
    {"a link, not a file of the folder: not read", "这是链接，不是该文件夹自己的文件：不读"},
    {"not a regular file (a device, a pipe or a socket): not read", "不是普通文件（而是设备、管道或套接字）：不读"},
    {"cannot list the folder: {}", "无法列出文件夹的内容：{}"},
    {"the folder holds no text file or document", "文件夹中没有文本文件或文档"},
    {"no file name to name its audio after", "没有可用来给音频命名的文件名"},
    {"another input would also be written to {}", "另一个输入也会写入 {}"},
    // A batch, and the books in it.
    {"{} files made, {} up to date and skipped, {} failed; {} of audio", "生成 {} 个文件，{} 个已是最新而跳过，{} 个失败；音频共 {}"},
    {"{} of audio, about {} left", "已有音频 {}，约剩 {}"},
    {"title: {}", "书名：{}"},
    {"author: {}", "作者：{}"},
    {"({} characters)", "（{} 字）"},
    // The progress line: percent done, seconds of audio, times real time.
    {"{}  {} s of audio  {}x real time", "{}  音频 {} 秒  {} 倍实时速度"},
    // The table of formats, in --help.
    {"RIFF/WAVE, 16-bit PCM", "RIFF/WAVE，16 位 PCM"},
    {"how hard it compresses (lossless at any quality)", "压缩的力度（任何质量下都是无损的）"},
    {"Vorbis quality", "Vorbis 质量"},
    {"the bit rate, 16 to 128 kbit/s (64 by default)", "码率，16 到 128 kbit/s（默认 64）"},
    {"LAME's variable bit rate quality, V9 to V0 (V4 by default)", "LAME 的可变码率质量，V9 到 V0（默认 V4）"},
};

// Asked again on each call, never cached. Say and UsageTemplate both go through it, so the
// messages and the usage text are always in the same language.
bool InChinese() { return sp::UserMessageLanguage() == sp::MessageLanguage::Chinese; }

}  // namespace

// With no values given, a message with no "{}" comes back as it stands. Example: Say("-r needs a
// rate") gives that English text, or "-r 需要一个语速" under Chinese.
std::string Say(std::string_view english, std::initializer_list<std::string_view> values) {
    std::string_view text = english;
    if (InChinese()) {
        // A linear search that needs exact, byte-for-byte equality with the English key. A key
        // missing from the table, or differing by even one space, falls back to its English text,
        // even under Chinese.
        const auto found = std::find_if(std::begin(kTranslations), std::end(kTranslations),
                                        [&](const Translation& t) { return t.english == english; });
        if (found != std::end(kTranslations)) text = found->chinese;
    }
    // Filling is positional. Example: Say("{} of audio, about {} left", {"3:00", "1:00"}) gives
    // "3:00 of audio, about 1:00 left", or "已有音频 3:00，约剩 1:00" in Chinese.
    std::string said;
    auto value = values.begin();
    // The search runs over the template `text`, never over `said`. A value that itself holds "{}"
    // is therefore copied as it is and not filled again.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t place = text.find("{}", at);
        // When no "{}" is left, npos as the length copies the rest of the template. Otherwise only
        // the part before the place is copied.
        said += text.substr(at, place == std::string_view::npos ? std::string_view::npos : place - at);
        if (place == std::string_view::npos) break;
        // With fewer values than places, each place past the last value is left empty. With more
        // values than places, the extra values are never used.
        if (value != values.end()) said += *value++;
        // Skips the two characters of "{}" so the next search starts just after this place.
        // Example: in "{}: {}" the first place is at 0, so the search goes on from 2 and finds the
        // next place at 4.
        at = place + 2;
    }
    return said;
}

// The sentence for a status comes from the platform's own table, in the same language that
// InChinese tests.
std::string StatusText(sp::HRESULT hr) { return sp::StatusMessage(hr, sp::UserMessageLanguage()); }

// No names gives "", one name gives just that name. Only the last pair is joined by the translated
// " and "; the others are joined by an ASCII ", " in either language.
std::string NamesJoined(const std::vector<std::string>& names) {
    std::string joined;
    // Example: {"a.wav", "a.srt", "a.lrc"} gives "a.wav, a.srt and a.lrc". Index 2 is the last, so
    // it gets " and "; index 1 gets ", ".
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i == 0 ? "" : i + 1 == names.size() ? Say(" and ") : ", ") + names[i];
    return joined;
}

// Returns the template with its marks still in place. Usage in options.cpp is the one that fills
// them.
std::string_view UsageTemplate() { return InChinese() ? kUsageChinese : kUsageEnglish; }

// A copy of the whole table, in its order, each entry a pair of views into the constant strings.
std::vector<Translation> Translations() { return {std::begin(kTranslations), std::end(kTranslations)}; }

}  // namespace lexavo::say
