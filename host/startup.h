#pragma once

namespace corvina {

// The whole of the process's main function: start-up, then the event loop until the end.
int run(int argc, char** argv);

}  // namespace corvina
