#pragma once
// Registration of the command handlers. Each group of commands lives in its
// own unit and has one Register function, called from RegisterAllHandlers.

namespace kavel {

class Simulator;

void RegisterConnectionHandlers(Simulator& sim); // probe, identification
void RegisterProjectHandlers(Simulator& sim);    // image sections, voice parts
void RegisterFileHandlers(Simulator& sim);       // the disk and its files
void RegisterLiveHandlers(Simulator& sim);       // status, clock, fobs
void RegisterFirmwareHandlers(Simulator& sim);   // firmware pages, start

void RegisterAllHandlers(Simulator& sim);

} // namespace kavel
