// The main window's site report: what the pages hold, previewed for printing
// or saving as a PDF. Nothing is asked of the controller.
#include "MainForm.h"

#include "GuiHost.h"
#include "ReportPreview.h"
#include "pages/ConfigPages.h"

namespace kavel {

void TMainForm::ReportClick() {
    if (!startComplete_)
        return;
    SiteReportInput input;
    input.settings = state_.settings;
    // The voice grid is the table being edited: it goes into the table, as
    // it does before a write.
    pages_->GridToVoiceTable();
    input.voice = state_.voice;
    // The serial of the controller connected now. Its firmware version is
    // never told to the program, so the report says it is not known.
    if (session_->IsConnected())
        input.serial = session_->Link().serial;
    input.date = QDate::currentDate();
    ReportPreview preview(std::move(input), *host_, chooseReport_, ProjectStartDir(), this);
    if (reportPreview_)
        reportPreview_(preview);
    else
        preview.exec();
}

} // namespace kavel
