#include "SimHandlers.h"

namespace kavel {

// One line per group of commands; a new group adds its line here.
void RegisterAllHandlers(Simulator& sim) {
    RegisterConnectionHandlers(sim);
    RegisterProjectHandlers(sim);
    RegisterFileHandlers(sim);
    RegisterLiveHandlers(sim);
    RegisterFirmwareHandlers(sim);
}

} // namespace kavel
