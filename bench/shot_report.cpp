// A picture of the site report's preview: the window connects to the
// built-in demo controller, a few settings are typed in, "Отчёт…" opens, and
// the preview dialog is saved as a picture; the report is also saved as a
// PDF beside it.
//
//   shot_report [out.png] [out.pdf] [--secrets]   (defaults /tmp/report.png, /tmp/report.pdf)
//
// Runs offscreen as well: the dialog is drawn into the picture itself.

#include "BenchWindow.h"
#include "shell/MainWindow.h"
#include "shell/ReportPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPrintPreviewWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool secrets = args.removeAll(QStringLiteral("--secrets")) > 0;
    const QString png = args.value(0, QStringLiteral("/tmp/report.png"));
    const QString pdf = args.value(1, QStringLiteral("/tmp/report.pdf"));

    kavel::MainWindow form;
    if (!kavel::bench::ShowConnected(form))
        return 1;
    auto type = [&](const char* name, const QString& text) {
        auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name));
        // The binding follows every change of the text, as it does typing.
        edit->setText(text);
    };
    type("eSMSPass", QStringLiteral("sms2025"));
    type("eTelNumLink1", QStringLiteral("+79001234567"));
    type("eInp1Name", QStringLiteral("Дверь"));
    type("eInp2Name", QStringLiteral("Окно"));
    type("eOutp1Name", QStringLiteral("Сирена"));

    int status = 1;
    form.SetReportFileChooser([&](const QString&) { return pdf; });
    form.SetReportPreview([&](kavel::ReportPreview& preview) {
        preview.ShowSecrets()->setChecked(secrets);
        preview.show();
        if (auto* view = preview.findChild<QPrintPreviewWidget*>())
            view->fitToWidth();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        const bool saved = preview.grab().save(png) && preview.SavePdf();
        std::printf("%s %s %s\n", saved ? "saved" : "could not save", qPrintable(png),
                    qPrintable(pdf));
        status = saved ? 0 : 1;
        preview.close();
    });
    form.onReport();
    return status;
}
