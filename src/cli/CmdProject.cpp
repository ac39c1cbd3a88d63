// Project file commands: new, export, import.
#include "Commands.h"

namespace kavel::cli {

int RunNew(const QStringList&, const GlobalOptions&, Streams io) {
    io.err << "not built yet\n";
    return kExitFailed;
}

int RunExport(const QStringList&, const GlobalOptions&, Streams io) {
    io.err << "not built yet\n";
    return kExitFailed;
}

int RunImport(const QStringList&, const GlobalOptions&, Streams io) {
    io.err << "not built yet\n";
    return kExitFailed;
}

}  // namespace kavel::cli
