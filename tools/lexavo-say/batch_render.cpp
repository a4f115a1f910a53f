#include "tools/lexavo-say/batch_render.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"
#include "tools/lexavo-say/batch_inputs.h"
#include "tools/lexavo-say/messages.h"
#include "tools/lexavo-say/run_common.h"
#include "tools/lexavo-say/stop_signals.h"
#include "tts/books.h"

namespace lexavo::say {
namespace {

namespace fs = std::filesystem;

// One audio file to make: an input's, or a chapter's of a book.
struct Job {
    std::string output;
    std::string text;
    tts::AudioFileTags tags;
    std::string label;  // on the progress line: "[3/12] 第三章 风起"
    // With --single: where each chapter starts in the text, and its title, for the marks.
    std::vector<std::pair<std::size_t, std::string>> chapterStarts;
};

// The subtitle file beside a batch's audio file: out/ch1.wav gives out/ch1.srt.
std::optional<std::string> SubtitlesBeside(const std::string& audio, const std::optional<std::string>& format) {
    if (!format || audio.empty()) return std::nullopt;
    return audio.substr(0, audio.rfind('.')) + "." + *format;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Stem(const std::string& path) { return fs::path(path).stem().string(); }

// "12 min", "1.5 h": a stretch of time as people read it.
std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60) std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 3600) std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    else std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
    return text;
}

class BatchRun {
public:
    BatchRun(tts::Speaker& speaker, const Options& o, const std::string& voice) : speaker_(speaker), o_(o) {
        char quality[32];
        std::snprintf(quality, sizeof quality, "%.3f", o.quality);
        // Everything beside the text that makes a file what it is.
        settings_ = tts::Fingerprint({"lexavo audiobook 1", voice, std::to_string(o.rate), o.format, quality,
                                      o.subtitles.value_or(""), tts::PronunciationListsText(), o.mode == Mode::Markup ? "markup" : "text"});
    }

    int Run() {
        if (::mkdir(o_.outputFolder->c_str(), 0777) != 0 && errno != EEXIST)
            return Fail(Say("cannot make the folder {}: {}", {*o_.outputFolder, StatusText(sp::HresultFromErrno(errno))}));
        const std::vector<BatchItem> items = BatchItems(o_.inputs, *o_.outputFolder, o_.format);
        std::error_code ec;
        // A book named alone fills the folder; among other inputs it gets a folder of its own.
        const bool alone = o_.inputs.size() == 1 && !fs::is_directory(o_.inputs[0], ec);
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (StopSignal()) return StoppedAt(items, k, {});
            const BatchItem& item = items[k];
            std::vector<Job> jobs;
            std::string fault = item.fault;
            std::string bookFolder, playlist, album;
            if (fault.empty()) fault = JobsOf(item, alone, &jobs, &bookFolder, &playlist, &album);
            if (!fault.empty()) {
                Report(item.input, fault);
                continue;
            }
            std::size_t bytesLeft = 0;  // of this input's files, from the one being made on
            for (const Job& job : jobs) bytesLeft += job.text.size();
            for (std::size_t j = 0; j < jobs.size(); bytesLeft -= jobs[j].text.size(), ++j) {
                if (StopSignal()) return StoppedAt(items, k + 1, {jobs.begin() + static_cast<std::ptrdiff_t>(j), jobs.end()});
                const std::size_t position = position_++;
                if (o_.shards && position % o_.shards != o_.shard - 1) continue;  // another shard's
                const bool written = Make(jobs[j], item.input, bytesLeft);
                if (StopSignal()) return StoppedAt(items, k + 1, {jobs.begin() + static_cast<std::ptrdiff_t>(j + (written ? 1 : 0)), jobs.end()});
            }
            // Every shard writes the same playlist: the whole book, in order.
            if (!playlist.empty()) {
                std::vector<std::pair<std::string, std::string>> entries;
                for (const Job& job : jobs) entries.emplace_back(fs::path(job.output).filename().string(), job.tags.title);
                if (const sp::HRESULT hr = tts::WritePlaylist(playlist, album, entries); sp::FAILED(hr))
                    Report(item.input, Say("{} was not written: {}", {playlist, StatusText(hr)}));
            }
        }
        if (skipped_ > 0 || books_ > 0) {
            std::cerr << "lexavo-say: "
                      << Say("{} files made, {} up to date and skipped, {} failed; {} of audio",
                             {std::to_string(made_), std::to_string(skipped_), std::to_string(failed_), Duration(audioSeconds_)})
                      << "\n";
        }
        return failed_ ? 1 : 0;
    }

private:
    // The files an input gives: itself, or a book's chapters. A fault when it cannot be read.
    std::string JobsOf(const BatchItem& item, bool alone, std::vector<Job>* jobs, std::string* folder, std::string* playlist,
                       std::string* album) {
        if (o_.mode == Mode::Markup) {
            std::string text;
            if (const sp::HRESULT hr = sp::ReadTextFile(item.input, &text); sp::FAILED(hr)) return Say("cannot read the text file: {}", {StatusText(hr)});
            if (const auto bad = MarkupFault(text)) return *bad;
            jobs->push_back({item.output, std::move(text), {Stem(item.input), {}, {}, 0, 0, {}, {}}, item.input, {}});
            return {};
        }
        tts::Book book;
        std::string why;
        if (const sp::HRESULT hr = tts::ReadBook(item.input, &book, &why); sp::FAILED(hr)) {
            // A binary file is named as not text already.
            if (hr == sp::ToHresult(sp::Status::TextHoldsNul)) return why;
            return Say(tts::IsBookFileName(item.input) ? "cannot read the document: {}" : "cannot read the text file: {}", {why});
        }
        *album = book.title.empty() ? Stem(item.input) : book.title;
        if (book.chapters.size() < 2 || o_.single) {
            // One file; with --single, a book's chapters are marked in it.
            Job job{item.output, {}, {book.title.empty() ? Stem(item.input) : book.title, book.title, book.author, 0, 0, {}, {}}, item.input, {}};
            for (std::size_t i = 0; i < book.chapters.size(); ++i) {
                if (!job.text.empty()) job.text += "\n\n";
                job.chapterStarts.emplace_back(job.text.size(), book.chapters[i].title.empty() ? *album : book.chapters[i].title);
                job.text += book.chapters[i].text;
            }
            if (book.chapters.size() < 2) job.chapterStarts.clear();
            jobs->push_back(std::move(job));
            return {};
        }
        ++books_;
        *folder = alone ? *o_.outputFolder : (fs::path(*o_.outputFolder) / tts::SafeFileName(Stem(item.input))).string();
        if (::mkdir(folder->c_str(), 0777) != 0 && errno != EEXIST)
            return Say("cannot make the folder {}: {}", {*folder, StatusText(sp::HresultFromErrno(errno))});
        const std::size_t count = book.chapters.size();
        for (std::size_t i = 0; i < count; ++i) {
            tts::BookChapter& chapter = book.chapters[i];
            const std::string title = chapter.title.empty() ? *album : chapter.title;
            Job job;
            // Text before the first chapter (a title page) is named after the book.
            job.output = (fs::path(*folder) / tts::ChapterFileName(i + 1, count, title, o_.format)).string();
            job.text = std::move(chapter.text);
            job.tags = {title, *album, book.author, static_cast<int>(i + 1), static_cast<int>(count), {}, {}};
            job.label = "[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + title;
            jobs->push_back(std::move(job));
        }
        *playlist = (fs::path(*folder) / (tts::SafeFileName(*album).empty() ? "playlist" : tts::SafeFileName(*album))).string() + ".m3u";
        return {};
    }

    // Makes one file, unless it is there from the same text and settings; whether it is there now.
    bool Make(Job& job, const std::string& input, std::size_t bytesLeft) {
        const auto subtitles = SubtitlesBeside(job.output, o_.subtitles);
        std::string marks;
        for (const auto& [start, title] : job.chapterStarts) marks += std::to_string(start) + " " + title + "\n";
        job.tags.source = tts::Fingerprint({settings_, job.text, job.tags.title, job.tags.album, job.tags.artist,
                                            std::to_string(job.tags.track), std::to_string(job.tags.tracks), marks});
        // A file takes its name only once complete and tagged, so a file that bears this
        // fingerprint was finished from this text with these settings.
        if (!o_.force && Exists(job.output) && tts::SourceTagOf(job.output) == job.tags.source && (!subtitles || Exists(*subtitles))) {
            ++skipped_;
            audioSeconds_ += tts::AudioFileSeconds(job.output);
            return true;
        }
        tts::AudioFileTags tags = job.tags;
        tts::FileRenderOptions options{o_.quality, o_.jobs, {}, {}, [&tags](const std::string& temporaryPath) {
                                           // Tags are a help, not the audio: a file that cannot take
                                           // them is kept, and made again next time.
                                           tts::TagAudioFile(temporaryPath, tags);
                                           return sp::S_OK;
                                       }, {}};
        if (!job.chapterStarts.empty()) {
            // A chapter starts with the first word said at or after its first byte.
            options.rendered = [&](const tts::Rendering& rendering) {
                for (const auto& [start, title] : job.chapterStarts) {
                    const auto word = std::find_if(rendering.words.begin(), rendering.words.end(),
                                                   [start = start](const tts::SpokenPlace& w) { return w.position >= start; });
                    const double seconds = start == 0 || word == rendering.words.end() ? (start == 0 ? 0 : rendering.audioSeconds) : word->seconds;
                    if (!tags.chapters.empty()) tags.chapters.back().end = seconds;
                    tags.chapters.push_back({seconds, rendering.audioSeconds, title});
                }
            };
        }
        const tts::TextKind kind = o_.mode == Mode::Markup ? tts::TextKind::Markup : tts::TextKind::Plain;
        const auto started = std::chrono::steady_clock::now();
        const sp::HRESULT hr = RenderWithProgress(speaker_, kind, job.text, job.output, Label(job, bytesLeft), o_.quiet, options, subtitles);
        renderSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (StopSignal() && sp::FAILED(hr)) return false;
        if (sp::FAILED(hr)) {
            const auto files = FilesOf(job.output, subtitles);
            Report(input, Say(ForCount(files, "{} was not written: {}", "{} were not written: {}"), {NamesJoined(files), StatusText(hr)}));
            return false;
        }
        ++made_;
        doneBytes_ += job.text.size();
        audioSeconds_ += tts::AudioFileSeconds(job.output);
        return true;
    }

    // The progress line's label: the chapter, and once a chapter is done, the audio made and
    // the time the rest will take at the speed so far.
    std::string Label(const Job& job, std::size_t bytesLeft) const {
        std::string label = job.label;
        if (made_ > 0 && doneBytes_ > 0 && job.tags.tracks > 0)
            label += "  " + Say("{} of audio, about {} left", {Duration(audioSeconds_),
                                                                Duration(renderSeconds_ * static_cast<double>(bytesLeft) / static_cast<double>(doneBytes_))});
        return label;
    }

    void Report(const std::string& input, const std::string& fault) {
        ++failed_;
        std::cerr << "lexavo-say: " << sp::WithoutControls(Say("{}: {}", {input, fault})) << "\n";
    }

    // What a stop leaves unwritten: the rest of this input's files, and every later input's.
    int StoppedAt(const std::vector<BatchItem>& items, std::size_t nextItem, const std::vector<Job>& rest) {
        std::vector<std::string> unwritten;
        for (const Job& job : rest)
            for (const auto& file : FilesOf(job.output, SubtitlesBeside(job.output, o_.subtitles))) unwritten.push_back(file);
        for (std::size_t j = nextItem; j < items.size(); ++j)
            if (items[j].fault.empty())
                for (const auto& file : FilesOf(items[j].output, SubtitlesBeside(items[j].output, o_.subtitles))) unwritten.push_back(file);
        return Stopped(unwritten);
    }

    tts::Speaker& speaker_;
    const Options& o_;
    std::string settings_;
    std::size_t position_ = 0;  // each file's place in the whole batch, for --shard
    std::size_t made_ = 0, skipped_ = 0, failed_ = 0, books_ = 0, doneBytes_ = 0;
    double audioSeconds_ = 0, renderSeconds_ = 0;
};

}  // namespace

int RenderBatch(tts::Speaker& speaker, const Options& o, const std::string& voice) { return BatchRun(speaker, o, voice).Run(); }

int PrintChapters(const Options& o) {
    int failed = 0;
    // Nothing is written, so inputs that would write the same file are no fault here.
    std::vector<BatchItem> items;
    for (const std::string& input : o.inputs)
        for (BatchItem& item : BatchItems({input}, ".", "wav")) items.push_back(std::move(item));
    for (const BatchItem& item : items) {
        tts::Book book;
        std::string fault = item.fault;
        if (fault.empty() && sp::FAILED(tts::ReadBook(item.input, &book, &fault)) && fault.empty()) fault = "?";
        if (!fault.empty()) {
            ++failed;
            std::cerr << "lexavo-say: " << sp::WithoutControls(Say("{}: {}", {item.input, fault})) << "\n";
            continue;
        }
        std::printf("%s\n", sp::WithoutControls(item.input).c_str());
        if (!book.title.empty()) std::printf("  %s\n", sp::WithoutControls(Say("title: {}", {book.title})).c_str());
        if (!book.author.empty()) std::printf("  %s\n", sp::WithoutControls(Say("author: {}", {book.author})).c_str());
        for (std::size_t i = 0; i < book.chapters.size(); ++i) {
            const auto& chapter = book.chapters[i];
            const auto points = sp::Utf8ToCodePoints(chapter.text);
            const std::string& title = chapter.title.empty() ? (book.title.empty() ? Stem(item.input) : book.title) : chapter.title;
            std::printf("  %s  %s\n", tts::ChapterFileName(i + 1, book.chapters.size(), title, o.format).c_str(),
                        Say("({} characters)", {std::to_string(points ? points->size() : chapter.text.size())}).c_str());
        }
    }
    return failed ? 1 : 0;
}

}  // namespace lexavo::say
