#pragma once
// What a reader of a PDF gets out of it: its text through pdftotext, its
// fonts through pdffonts (both from poppler-utils, installed by
// scripts/install-deps.sh).

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace kavel::test {

// The tool's standard output, or an empty text with a test failure when it
// did not run to a clean end.
inline QString RunPoppler(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed (poppler-utils installed?): "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of every page, each run of blanks and line ends as one blank, so
// a value a table cell wrapped still reads as one.
inline QString PdfText(const QString& path) {
    return RunPoppler(QStringLiteral("pdftotext"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
        .simplified();
}

inline QString PdfFonts(const QString& path) {
    return RunPoppler(QStringLiteral("pdffonts"), {path});
}

} // namespace kavel::test
