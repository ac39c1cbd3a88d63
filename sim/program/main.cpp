// kavel-sim: the simulated controller on a pseudo-terminal. Prints the device
// path of the terminal's slave side (the port name to connect to) and serves
// until SIGINT or SIGTERM. The command line is read in CommandLine.cpp, the
// terminal kept in Terminal.cpp and served in Serve.cpp.
#include "CommandLine.h"
#include "Serve.h"
#include "Terminal.h"

#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>
#include <optional>

int main(int argc, char** argv) {
    using namespace kavel::simprogram;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavel-sim"));
    auto sim = std::make_shared<kavel::Simulator>();
    PeriodicFrames periodic;
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (const std::optional<int> exitStatus =
                ReadCommandLine(QCoreApplication::arguments(), *sim, &periodic, out, err))
            return *exitStatus;
    }

    Terminal term;
    if (!term.Open())
        return kExitNoTerminal;
    StopOnSignals();
    term.PrintPath();
    const int status = Serve(sim, term, periodic);
    term.Close();
    return status;
}
