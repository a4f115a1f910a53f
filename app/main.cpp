#include <csignal>

#include "app/program.h"

int main(int argc, char** argv) {
    // Under a file-size limit (ulimit -f) a wave file past it fails like a full disk instead
    // of the signal killing the window; the sound server's shared memory falls back too.
    std::signal(SIGXFSZ, SIG_IGN);
    return lexavo::runtime::RunProgram(argc, argv, lexavo::app::ProgramConfig(), &lexavo::app::StartRoutine);
}
