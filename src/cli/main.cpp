#include "Commands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavelctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVEL_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = kavel::cli::RunCli(QCoreApplication::arguments(), {out, err});
    out.flush();
    err.flush();
    return status;
}
