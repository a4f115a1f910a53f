// lexavo-measure-audio FILE...: decodes each audio file (any format libsndfile reads: WAV,
// FLAC, Ogg Vorbis, Ogg Opus, MP3) and prints one line a file: its sample rate, its seconds
// and its voiced seconds (10 ms windows above a quiet floor). For the shell tests.
#include <sndfile.h>

#include <cstdio>
#include <vector>

#include "tests/support/wav_file.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        SF_INFO info{};
        SNDFILE* file = sf_open(argv[i], SFM_READ, &info);
        if (!file || info.channels != 1) {
            std::fprintf(stderr, "lexavo-measure-audio: %s: %s\n", argv[i], file ? "not mono" : sf_strerror(nullptr));
            if (file) sf_close(file);
            status = 1;
            continue;
        }
        std::vector<short> samples;
        short buffer[65536];
        for (sf_count_t n; (n = sf_read_short(file, buffer, 65536)) > 0;) samples.insert(samples.end(), buffer, buffer + n);
        sf_close(file);
        const auto rate = static_cast<std::uint32_t>(info.samplerate);
        std::printf("%u %.3f %.3f\n", rate, static_cast<double>(samples.size()) / rate,
                    lexavo::test::VoicedSeconds(std::vector<std::int16_t>(samples.begin(), samples.end()), rate));
    }
    return status;
}
