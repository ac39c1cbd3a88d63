#pragma once

namespace kavel::cli {
void InstallInterruptHandlers();
int InterruptSignal();
} // namespace kavel::cli
