#pragma once
// "Отчёт…": the site report of the project the window holds, in a print
// preview with a check box that shows the secrets and a button that saves
// the report as a PDF. The report is a snapshot of the moment it opened.

#include "report/SiteReport.h"

#include <QPrintPreviewDialog>

#include <functional>

class QCheckBox;
class QPushButton;

namespace kavel {

class Host;

class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // Chooses the PDF's path from a start folder; empty when the user cancels.
    using FileChooser = std::function<QString(const QString& startDir)>;

    ReportPreview(SiteReportInput input, Host& host, FileChooser choosePdf, const QString& startDir,
                  QWidget* parent = nullptr);

    const SiteReportInput& Input() const { return input_; }
    QCheckBox* ShowSecrets() const { return secrets_; }
    QPushButton* SavePdfButton() const { return savePdf_; }

    // The file name the save dialog proposes ("4660_2026-12-13_отчёт.pdf").
    void SetProposedName(const QString& name) { proposedName_ = name; }
    const QString& ProposedName() const { return proposedName_; }

    // Saves the report as it is previewed; false when it was not saved
    // (cancelled, or the failure was shown through the host).
    bool SavePdf();

private:
    void Paint(QPrinter* printer);
    QString ChoosePdf();

    SiteReportInput input_;
    Host& host_;
    FileChooser choosePdf_;
    QString startDir_;
    QString proposedName_;
    QCheckBox* secrets_ = nullptr;
    QPushButton* savePdf_ = nullptr;
};

} // namespace kavel
