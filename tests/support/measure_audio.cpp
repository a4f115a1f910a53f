// lexavo-measure-audio FILE...: decodes each audio file (any format libsndfile reads: WAV,
// FLAC, Ogg Vorbis, Ogg Opus, MP3) and prints one line a file: its sample rate, its seconds
// and its voiced seconds (10 ms windows above a quiet floor). For the shell tests.
// lexavo-measure-audio --onsets GAP FILE: prints, one a line, the seconds at which speech
// starts after at least GAP seconds of quiet (see test::SpeechOnsets).
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/wav_file.h"

namespace {

bool Decode(const char* path, std::vector<std::int16_t>* samples, std::uint32_t* rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file || info.channels != 1) {
        std::fprintf(stderr, "lexavo-measure-audio: %s: %s\n", path, file ? "not mono" : sf_strerror(nullptr));
        if (file) sf_close(file);
        return false;
    }
    short buffer[65536];
    for (sf_count_t n; (n = sf_read_short(file, buffer, 65536)) > 0;) samples->insert(samples->end(), buffer, buffer + n);
    sf_close(file);
    *rate = static_cast<std::uint32_t>(info.samplerate);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--onsets") {
        std::vector<std::int16_t> samples;
        std::uint32_t rate = 0;
        if (!Decode(argv[3], &samples, &rate)) return 1;
        for (const double onset : lexavo::test::SpeechOnsets(samples, rate, std::atof(argv[2]))) std::printf("%.3f\n", onset);
        return 0;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::int16_t> samples;
        std::uint32_t rate = 0;
        if (!Decode(argv[i], &samples, &rate)) {
            status = 1;
            continue;
        }
        std::printf("%u %.3f %.3f\n", rate, static_cast<double>(samples.size()) / rate, lexavo::test::VoicedSeconds(samples, rate));
    }
    return status;
}
