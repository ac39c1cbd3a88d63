// The main window's site report: what the pages hold, previewed for printing
// or saving as a PDF. Nothing is asked of the controller.
#include "MainWindow.h"

#include "ProjectDocument.h"

#include "GuiHost.h"
#include "ReportPreview.h"
#include "pages/ConfigPages.h"

#include <QFileInfo>

namespace kavel {

void MainWindow::onReport() {
    if (!startComplete_)
        return;
    SiteReportInput input;
    input.settings = state_.settings;
    // The voice grid is the table being edited: it goes into the table, as
    // it does before a write.
    document_->TakeFromPages();
    input.voice = state_.voice;
    // The controller the configuration was read from or checked on, not
    // the one that happens to be connected. Its firmware version is never
    // told to the program.
    input.serial = document_->CheckedSerial();
    input.date = QDate::currentDate();
    ReportPreview preview(std::move(input), *host_, chooseReport_, memory::ProjectStartDir(), this);
    preview.SetProposedName(QFileInfo(document_->ProposedName()).completeBaseName() +
                            QStringLiteral("_отчёт.pdf"));
    if (reportPreview_)
        reportPreview_(preview);
    else
        preview.exec();
}

} // namespace kavel
