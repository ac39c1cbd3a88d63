// Device link commands: ports, info.
#include "Commands.h"

namespace kavel::cli {

int RunPorts(const QStringList&, const GlobalOptions&, Streams io) {
    io.out << "demo\n";
    return kExitOk;
}

int RunInfo(const QStringList&, const GlobalOptions&, Streams io) {
    io.err << "not built yet\n";
    return kExitFailed;
}

}  // namespace kavel::cli
