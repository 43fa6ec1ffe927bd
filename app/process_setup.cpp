#include "app/process_setup.h"

#include <csignal>

namespace app {

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace app
