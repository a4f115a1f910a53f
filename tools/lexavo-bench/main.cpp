// lexavo-bench: speed and memory figures of the speech platform, one "name value unit" a line.
// Needs a sound server for the audio figures (scripts/with-pulse starts a private one).
#include <espeak-ng/speak_lib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech/audio/files/audio_file_writer.h"
#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/mandarin_dictionary.h"
#include "platform/speech/audio/sp_audio_out.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_pieces.h"
#include "platform/speech/voice/register_classes.h"
#include "platform/speech/voice/voice.h"
#include "tools/lexavo-bench/median.h"
#include "tts/speaker.h"
#ifdef LEXAVO_BENCH_RECORDS_SOUND
#include "tools/lexavo-bench/first_sound.h"
#endif

using namespace lexavo::sp;
using Clock = std::chrono::steady_clock;

namespace {

const char* kPassage =
    "清晨的阳光透过薄雾洒在小城的石板路上，街角的早点铺已经冒出了热气。老板娘一边招呼客人，一边把刚出锅的油条放进竹篮里。"
    "上学的孩子背着书包跑过巷口，笑声惊起了屋檐下的几只麻雀。河边的柳树垂下新绿的枝条，几位老人在树下打着太极拳，动作缓慢而从容。";

std::string ChineseText(std::size_t characters) {
    const std::u16string passage = Utf8ToUtf16(kPassage);
    std::u16string text;
    while (text.size() < characters) text += passage;
    text.resize(characters);
    return Utf16ToUtf8(text);
}

// The same passage with a Latin word after every tenth character, as in technical or office
// prose ("用 Excel 打开", "iPhone 15"): each is read by another voice and back.
std::string MixedText(std::size_t characters) {
    static const char* const kWords[] = {"Excel", "iPhone", "Python", "email", "Wi-Fi", "CEO", "GitHub", "OK"};
    const std::u16string chinese = Utf8ToUtf16(ChineseText(characters));
    std::string text;
    for (std::size_t i = 0; i < chinese.size(); i += 10)
        text += Utf16ToUtf8(chinese.substr(i, 10)) + " " + kWords[(i / 10) % std::size(kWords)] + " ";
    return text;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }


// Forwards to the real audio output and notes when the first audio is handed over.
class TimingOutput final : public ISpStreamFormat, public IAudioSink, public RefCounted<TimingOutput> {
public:
    explicit TimingOutput(AudioFormat format) : inner_(ComPtr<SpAudioOut>::Adopt(new SpAudioOut(format))) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return QueryAudioOutput(this, iid, ppv); }
    LEXAVO_IMPLEMENT_REFCOUNT
    HRESULT GetFormat(GUID* id, WAVEFORMATEX** wfx) override { return inner_->GetFormat(id, wfx); }
    AudioFormat SinkFormat() override { return inner_->SinkFormat(); }
    HRESULT BeginUtterance() override { return inner_->BeginUtterance(); }
    HRESULT Write(const std::int16_t* s, std::size_t n) override {
        NoteFirstWrite();
        return inner_->Write(s, n);
    }
    HRESULT WriteAvailable(const std::int16_t* s, std::size_t n, std::size_t* taken) override {
        const HRESULT hr = inner_->WriteAvailable(s, n, taken);
        if (*taken > 0) NoteFirstWrite();
        return hr;
    }
    HRESULT EndUtterance(bool cancelled) override { return inner_->EndUtterance(cancelled); }
    void Abort() override { inner_->Abort(); }

    void Reset() { firstWrite_ = Clock::time_point{}; }
    void NoteFirstWrite() {
        Clock::time_point none{};
        firstWrite_.compare_exchange_strong(none, Clock::now());
    }
    Clock::time_point FirstWrite() const { return firstWrite_; }

private:
    friend class RefCounted<TimingOutput>;
    ~TimingOutput() = default;
    ComPtr<SpAudioOut> inner_;
    std::atomic<Clock::time_point> firstWrite_{};
};

ComPtr<ISpVoice> NewVoice() {
    ComPtr<ISpVoice> voice;
    if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice.Put())))) {
        std::fprintf(stderr, "lexavo-bench: the speech engine did not start\n");
        std::exit(1);
    }
    return voice;
}

AudioFormat VoiceFormat(ISpVoice* voice) {
    ComPtr<ISpStreamFormat> out;
    voice->GetOutputStream(out.Put());
    GUID id;
    WAVEFORMATEX* wfx = nullptr;
    out->GetFormat(&id, &wfx);
    AudioFormat f{wfx->nSamplesPerSec, wfx->nChannels, wfx->wBitsPerSample};
    CoTaskMemFree(wfx);
    return f;
}

// Renders `text` into a wave file through the platform; returns the seconds it took.
// Renders `text` into a new file at `path` with at most `engines` engines at once.
double RenderToFile(ISpVoice* voice, const std::string& text, const std::string& path, unsigned engines = 1) {
    ComPtr<ISpStreamFormat> previous;
    voice->GetOutputStream(previous.Put());
    GUID id;
    WAVEFORMATEX* wfx = nullptr;
    previous->GetFormat(&id, &wfx);
    ComPtr<ISpStream> stream;
    CoCreateInstance(CLSID_SpStream, nullptr, 7, IID_ISpStream, reinterpret_cast<void**>(stream.Put()));
    ComPtr<IAudioFileOptions> options;
    if (stream->QueryInterface(IID_IAudioFileOptions, reinterpret_cast<void**>(options.Put())) == S_OK)
        options->SetRenderEngines(engines);
    const auto start = Clock::now();
    stream->BindToFile(Utf8ToUtf16(path).c_str(), SPFM_CREATE_ALWAYS, &id, wfx, SPFEI_ALL_EVENTS);
    CoTaskMemFree(wfx);
    voice->SetOutput(stream.Get(), TRUE);
    voice->Speak(Utf8ToUtf16(text).c_str(), 0, nullptr);
    voice->SetOutput(previous.Get(), TRUE);
    stream->Close();  // the file is on disk and in its place
    stream.Reset();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// libespeak-ng by itself, synchronous, audio discarded; best of five.
int RawEngineChild(const std::string& text) {
    static std::size_t count;
    espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, 0);
    espeak_SetSynthCallback([](short*, int n, espeak_EVENT*) {
        count += static_cast<std::size_t>(n > 0 ? n : 0);
        return 0;
    });
    espeak_SetVoiceByName("cmn-latn-pinyin");
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        count = 0;
        const auto start = Clock::now();
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("%.6f %zu\n", best, count);
    std::fflush(stdout);
    ::_exit(0);  // espeak_Terminate can hang; the process ends here anyway
}

// A field in kB of a /proc file ("status", "smaps_rollup") of process `pid`, in MB.
double ProcMb(const std::string& pid, const char* file, const char* field) {
    std::ifstream status("/proc/" + pid + "/" + file);
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

double StatusMb(const char* field) { return ProcMb("self", "status", field); }

// In a fresh process: the time from nothing to the first piece's reading (the dictionary is
// opened then, so this is what it adds to the first audio after start-up), and the memory that
// reading 1,200 characters adds: private memory, and the pages of the dictionary's sealed
// copy that the lookups touched, counted as resident (shared memory).
int FrontEndColdChild(const std::string& text) {
    const TextFrontEnd mandarin = FrontEndNamed("mandarin");
    const auto mapped = [] { return StatusMb("RssFile") + StatusMb("RssShmem"); };
    const double anonBefore = StatusMb("RssAnon"), fileBefore = mapped();
    const auto start = Clock::now();
    const auto pieces = CutIntoPieces(text, kFirstPieceBytes, kPieceBytes);
    mandarin(pieces.front());
    const double firstPieceMs = Ms(Clock::now() - start);
    for (std::size_t i = 1; i < pieces.size(); ++i) mandarin(pieces[i]);
    std::printf("%.3f %.2f %.2f\n", firstPieceMs, StatusMb("RssAnon") - anonBefore, mapped() - fileBefore);
    return 0;
}

double PeakRssMb() { return StatusMb("VmHWM"); }

// Runs in a fresh process so that its peak memory is its own: renders `kilobytes` of Chinese
// text into a file of the format `extension` names on `engines` engines; prints the peak
// memory (its own, and with its workers': each at most the largest one's), the render's time
// and the file's size.
int RssChild(std::size_t kilobytes, const std::string& extension, unsigned engines, const std::string& under) {
    // As the tools render: through the typed speaker, without the sound server.
    lexavo::tts::ApplySpeakerSettings({{}, false});
    lexavo::tts::Speaker speaker;
    if (!speaker.Ready()) {
        std::fprintf(stderr, "lexavo-bench: %s\n", speaker.Reason().c_str());
        return 1;
    }
    const std::string text = ChineseText(kilobytes * 1024 / 3);
    // In a folder of its own: a guessable name in /tmp could be another user's link.
    std::string pattern = under + "/lexavo-bench-XXXXXX";
    char* folder = pattern.data();
    if (!::mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/out." + extension;
    // The workers' peak memory, sampled while they run: all of it (their shared libraries and
    // the dictionary's pages are counted again for each) and their private part.
    // Their proportional share (PSS) is what the render costs the machine: pages it shares with
    // the caller counted once; sampled for all processes at once.
    std::atomic<bool> rendering{true};
    double workersRssMb = 0, workersPrivateMb = 0, peakPssMb = 0;
    std::thread sampler([&] {
        std::map<std::string, std::pair<double, double>> peaks;
        while (rendering.load()) {
            std::vector<std::string> pids;
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
                std::ifstream children(task.path() / "children");
                for (std::string pid; children >> pid;) pids.push_back(pid);
            }
            double pss = ProcMb("self", "smaps_rollup", "Pss");
            for (const std::string& pid : pids) pss += ProcMb(pid, "smaps_rollup", "Pss");
            peakPssMb = std::max(peakPssMb, pss);
            for (const std::string& pid : pids) {
                auto& [rss, anon] = peaks[pid];
                rss = std::max(rss, ProcMb(pid, "status", "VmHWM"));
                anon = std::max(anon, ProcMb(pid, "status", "RssAnon"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const auto& [pid, peak] : peaks) {
            workersRssMb += peak.first;
            workersPrivateMb += peak.second;
        }
    });
    const auto start = Clock::now();
    const HRESULT rendered = speaker.RenderToFile(text, lexavo::tts::TextKind::Plain, path, {-1, engines, {}, {}, {}, {}});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rendering = false;
    sampler.join();
    struct stat st {};
    const long long bytes = ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    std::remove(path.c_str());
    ::rmdir(folder);
    if (FAILED(rendered)) {
        std::fprintf(stderr, "lexavo-bench: the render failed: %s\n", StatusMessage(rendered).c_str());
        return 1;
    }
    std::printf("%.1f %.3f %lld %.1f %.1f %.1f\n", PeakRssMb(), seconds, bytes, PeakRssMb() + workersRssMb,
                PeakRssMb() + workersPrivateMb, peakPssMb);
    return 0;
}

// Runs this program again with `args` and reads its first line of output.
std::string Child(const char* self, const std::string& args) {
    const std::string cmd = std::string("'") + self + "' " + args;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    char line[256] = {};
    if (!std::fgets(line, sizeof line, p)) line[0] = 0;
    ::pclose(p);
    return line;
}

struct FileRender {
    double peakRssMb = 0, seconds = 0;
    long long bytes = 0;
    double peakRssWithWorkersMb = 0, peakPrivateWithWorkersMb = 0, peakPssMb = 0;
};
FileRender ChildRender(const char* self, std::size_t kilobytes, const std::string& extension = "wav", unsigned engines = 1,
                       const std::string& folder = "/tmp") {
    FileRender r;
    std::sscanf(Child(self, "--rss-child " + std::to_string(kilobytes) + " " + extension + " " + std::to_string(engines) +
                                " " + folder)
                    .c_str(),
                "%lf %lf %lld %lf %lf %lf", &r.peakRssMb, &r.seconds, &r.bytes, &r.peakRssWithWorkersMb,
                &r.peakPrivateWithWorkersMb, &r.peakPssMb);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--rss-child") == 0)
        return RssChild(std::strtoul(argv[2], nullptr, 10), argv[3], static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)),
                        argv[5]);
#ifdef LEXAVO_BENCH_RECORDS_SOUND
    // That figure alone, for work on the start.
    if (argc == 2 && std::strcmp(argv[1], "--first-sound") == 0) {
        PrintCommandToFirstSound(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
        return 0;
    }
#endif
    if (argc == 2 && std::strcmp(argv[1], "--raw-child") == 0) return RawEngineChild(ChineseText(1200));
    if (argc == 2 && std::strcmp(argv[1], "--front-end-child") == 0) return FrontEndColdChild(ChineseText(1200));
    if (argc > 1) {
        std::printf("usage: lexavo-bench\nPrints speed and memory figures of the speech platform.\n");
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 1;
    }
    const std::string text1200 = ChineseText(1200);

    // The engine by itself, in a process of its own: the platform owns the library's state here.
    double raw = 0;
    std::size_t rawSamples = 0;
    std::sscanf(Child(argv[0], "--raw-child").c_str(), "%lf %zu", &raw, &rawSamples);

    RegisterPlatformClasses();

    CoInitialize(nullptr);
    auto voice = NewVoice();
    const AudioFormat format = VoiceFormat(voice.Get());

    // Best of five, each into a new file; removing it is not timed. In memory-backed storage
    // the figure is the platform's own cost; on disk it also shows the machine's write-back.
    const auto bestRender = [&](const std::string& folder) {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const std::string path = folder + "/lexavo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(i) + ".wav";
            best = std::min(best, RenderToFile(voice.Get(), text1200, path));
            std::remove(path.c_str());
        }
        return best;
    };
    const bool haveShm = ::access("/dev/shm", W_OK) == 0;
    const double platform = bestRender(haveShm ? "/dev/shm" : "/tmp");
    const double platformDisk = bestRender("/tmp");
    // Time per second of audio, text with Latin words against Chinese alone: the cost of
    // changing voices inside a sentence.
    const auto secondsPerAudioSecond = [&](const std::string& text) {
        const std::string path = std::string(haveShm ? "/dev/shm" : "/tmp") + "/lexavo-bench-" + std::to_string(::getpid()) + "-m.wav";
        // Each render takes a fraction of a second, so a moment's load on the machine weighs on
        // one of them: the best of seven.
        double best = 1e9;
        struct stat st {};
        for (int i = 0; i < 7; ++i) {
            best = std::min(best, RenderToFile(voice.Get(), text, path));
            ::stat(path.c_str(), &st);
            std::remove(path.c_str());
        }
        const double audio = static_cast<double>(st.st_size - 44) / (2.0 * format.sampleRate);
        return audio > 0 ? best / audio : 0.0;
    };
    const double mixedCost = secondsPerAudioSecond(MixedText(1200));
    const double chineseCost = secondsPerAudioSecond(text1200);

    auto timing = ComPtr<TimingOutput>::Adopt(new TimingOutput(format));
    voice->SetOutput(static_cast<ISpStreamFormat*>(timing.Get()), TRUE);
    const std::u16string wide = Utf8ToUtf16(text1200);
    std::vector<double> firstAudio, purge;
    bool audioOk = true;
    for (int i = 0; i < 7 && audioOk; ++i) {
        timing->Reset();
        const auto start = Clock::now();
        voice->Speak(wide.c_str(), SPF_ASYNC, nullptr);
        while (timing->FirstWrite() == Clock::time_point{} && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::yield();
        if (timing->FirstWrite() == Clock::time_point{}) {
            audioOk = false;
            break;
        }
        firstAudio.push_back(Ms(timing->FirstWrite() - start));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto purgeStart = Clock::now();
        voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        purge.push_back(Ms(Clock::now() - purgeStart));
    }
    voice->SetOutput(nullptr, TRUE);

    if (audioOk) {
        std::printf("first_audio_ms %.3f ms\n", Median(firstAudio));
        std::printf("purge_ms %.3f ms\n", Median(purge));
    } else {
        std::fprintf(stderr, "lexavo-bench: no sound server; audio figures skipped\n");
    }
    std::printf("engine_render_s %.3f s\n", raw);
    std::printf("platform_render_s %.3f s\n", platform);
    std::printf("audio_rendered_s %.1f s\n", double(rawSamples) / format.sampleRate);
    std::printf("render_speed_ratio %.3f ratio\n", raw / platform);
    std::printf("render_speed_ratio_disk %.3f ratio\n", raw / platformDisk);
    std::printf("render_ms_per_audio_s_chinese %.3f ms\n", chineseCost * 1000);
    std::printf("render_ms_per_audio_s_mixed %.3f ms\n", mixedCost * 1000);
    std::printf("render_cost_mixed_against_chinese %.2f ratio\n", chineseCost > 0 ? mixedCost / chineseCost : 0);
    voice.Reset();
    CoUninitialize();

    // The Mandarin front end against the engine's own rendering, per 1,000 characters.
    const auto dictionary = MandarinDictionary::Shared();
    const TextFrontEnd mandarin = FrontEndNamed("mandarin");
    const std::string text1000 = ChineseText(1000);
    std::vector<double> frontEnd;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        EngineReading(mandarin, text1000);
        frontEnd.push_back(Ms(Clock::now() - start));
    }
    const double engineMsPer1000 = raw * 1000.0 / 1.2;
    double coldFirstPieceMs = 0, privateMb = 0, mappedMb = 0;
    std::sscanf(Child(argv[0], "--front-end-child").c_str(), "%lf %lf %lf", &coldFirstPieceMs, &privateMb, &mappedMb);
    std::printf("frontend_ms_per_1000_chars %.3f ms\n", Median(frontEnd));
    std::printf("engine_ms_per_1000_chars %.1f ms\n", engineMsPer1000);
    std::printf("frontend_share_of_render %.2f %%\n", 100.0 * Median(frontEnd) / engineMsPer1000);
    std::printf("frontend_first_piece_cold_ms %.3f ms\n", coldFirstPieceMs);
    std::printf("mandarin_dictionary_disk_mb %.1f MB\n", dictionary ? dictionary->FileBytes() / 1048576.0 : 0.0);
    std::printf("mandarin_dictionary_words %zu words\n", dictionary ? dictionary->WordCount() : std::size_t{0});
    std::printf("frontend_private_mb %.2f MB\n", privateMb);
    std::printf("mandarin_dictionary_mapped_resident_mb %.2f MB\n", mappedMb);
    std::printf("render_10kb_peak_rss_mb %.1f MB\n", ChildRender(argv[0], 10, "wav", 1).peakRssMb);
    // 100 KB of Chinese (about 2 h 24 min of audio) in each format, into files on disk, with
    // one engine per core as files are written; WAV and Opus with one engine too.
    const unsigned engines = UsableCores();
    const FileRender oneEngineWave = ChildRender(argv[0], 100, "wav", 1);
    const FileRender oneEngineOpus = ChildRender(argv[0], 100, "opus", 1);
    const FileRender wave = ChildRender(argv[0], 100, "wav", engines);
    std::printf("render_100kb_one_engine_peak_rss_mb %.1f MB\n", oneEngineWave.peakRssMb);
    std::printf("render_engines %u engines\n", engines);
    std::printf("render_100kb_peak_rss_mb %.1f MB\n", wave.peakRssMb);
    // With its workers: their whole resident memory added (what they share with it counted
    // again), and their private memory alone.
    std::printf("render_100kb_peak_rss_with_workers_mb %.1f MB\n", wave.peakRssWithWorkersMb);
    std::printf("render_100kb_peak_rss_with_workers_private_mb %.1f MB\n", wave.peakPrivateWithWorkersMb);
    std::printf("render_100kb_one_engine_peak_pss_mb %.1f MB\n", oneEngineWave.peakPssMb);
    std::printf("render_100kb_peak_pss_with_workers_mb %.1f MB\n", wave.peakPssMb);
    std::printf("render_100kb_wav_one_engine_s %.2f s\n", oneEngineWave.seconds);
    std::printf("render_100kb_opus_one_engine_s %.2f s\n", oneEngineOpus.seconds);
    std::printf("multicore_speedup_wav_disk %.2f times\n", wave.seconds > 0 ? oneEngineWave.seconds / wave.seconds : 0);
    // On disk the 361 MB file's write-back and fsync may set the time; in memory-backed storage
    // the figure is the engines' own.
    // One engine and all of them in turn, three times: the median of the three ratios stands
    // against what else the machine does meanwhile.
    if (::access("/dev/shm", W_OK) == 0) {
        std::vector<double> ratios;
        for (int i = 0; i < 3; ++i) {
            const FileRender oneInMemory = ChildRender(argv[0], 100, "wav", 1, "/dev/shm");
            const FileRender sharedInMemory = ChildRender(argv[0], 100, "wav", engines, "/dev/shm");
            if (sharedInMemory.seconds > 0) ratios.push_back(oneInMemory.seconds / sharedInMemory.seconds);
        }
        std::printf("multicore_speedup_wav %.2f times\n", Median(ratios));
    }
    const FileRender opus = ChildRender(argv[0], 100, "opus", engines);
    std::printf("multicore_speedup_opus %.2f times\n", opus.seconds > 0 ? oneEngineOpus.seconds / opus.seconds : 0);
    for (const auto& audioFormat : AudioFileFormats()) {
        const char* extension = audioFormat.extension;
        const FileRender r = std::strcmp(extension, "wav") == 0    ? wave
                             : std::strcmp(extension, "opus") == 0 ? opus
                                                                   : ChildRender(argv[0], 100, extension, engines);
        std::printf("render_100kb_%s_s %.2f s\n", extension, r.seconds);
        std::printf("render_100kb_%s_against_wav %.2f ratio\n", extension, wave.seconds > 0 ? r.seconds / wave.seconds : 0);
        std::printf("render_100kb_%s_file_mb %.1f MB\n", extension, static_cast<double>(r.bytes) / (1024.0 * 1024.0));
        // The wave file's audio (16-bit mono) gives the length: the bit rate each encoder kept.
        const double audioSeconds = static_cast<double>(wave.bytes - 44) / (2.0 * format.sampleRate);
        std::printf("render_100kb_%s_kbit_s %.1f kbit/s\n", extension, audioSeconds > 0 ? r.bytes * 8 / audioSeconds / 1000 : 0.0);
        std::printf("render_100kb_%s_peak_rss_mb %.1f MB\n", extension, r.peakRssMb);
    }
#ifdef LEXAVO_BENCH_RECORDS_SOUND
    PrintCommandToFirstSound(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
#endif
    return audioOk ? 0 : 2;
}
