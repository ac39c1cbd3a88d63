/*
 * A print preview of the site report, with a row above Qt's preview tool bar that holds a checkbox
 * for secrets and a PDF save button. The preview emits paintRequested whenever it renders, and
 * Paint draws input_ into the given printer. Toggling the checkbox changes input_ and asks the
 * preview widget to render again. SavePdf takes a path from the injected chooser if one was given,
 * else from a save dialog, writes the same input_ to PDF, and reports failure through the host and
 * success in the log.
 */
#include "ReportPreview.h"

#include "link/Host.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>

namespace kavel {

namespace {

const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");
// Room for the window's frame and title bar on a small screen.
constexpr int kScreenFrame = 40;

} // namespace

ReportPreview::ReportPreview(SiteReportInput input, Host& host, FileChooser choosePdf,
                             const QString& startDir, QWidget* parent)
    : QPrintPreviewDialog(parent), input_(std::move(input)), host_(host),
      choosePdf_(std::move(choosePdf)), startDir_(startDir) {
    setObjectName(QStringLiteral("dReport"));
    setWindowTitle(QStringLiteral("Отчёт"));
    printer()->setPageSize(QPageSize(QPageSize::A4));
    printer()->setDocName(kSiteReportTitle);
    // The report keeps the 2 cm margins QTextDocument::print gives a page;
    // a printer's own unprintable edge lies inside them.
    printer()->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    secrets_ = new QCheckBox(QStringLiteral("Показать PIN, пароли и коды ключей"));
    secrets_->setObjectName(QStringLiteral("cbReportSecrets"));
    secrets_->setChecked(input_.showSecrets);
    savePdf_ = new QPushButton(QStringLiteral("Сохранить в PDF…"));
    savePdf_->setObjectName(QStringLiteral("bReportSavePdf"));
    auto* options = new QWidget;
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(6, 4, 6, 0);
    row->addWidget(secrets_);
    row->addStretch(1);
    row->addWidget(savePdf_);
    // Above the preview's own tool bar, in the dialog's column.
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->insertWidget(0, options);

    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::Paint);
    connect(secrets_, &QCheckBox::toggled, this, [this](bool on) {
        input_.showSecrets = on;
        // The preview widget is a child Qt creates inside the dialog; if none is found, nothing is
        // rendered again until the next repaint.
        if (auto* preview = findChild<QPrintPreviewWidget*>())
            preview->updatePreview();
    });
    connect(savePdf_, &QPushButton::clicked, this, &ReportPreview::SavePdf);
    // As large as it reads well, never larger than the screen it opens on.
    QSize size(900, 760);
    // The parent's screen, else the primary one: an available area of 1366×728 bounds 900×760 to
    // 900×688.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        size = size.boundedTo(QSize(area.width() - kScreenFrame, area.height() - kScreenFrame));
    }
    resize(size);
}

void ReportPreview::Paint(QPrinter* printer) {
    PrintSiteReport(input_, printer);
}

QString ReportPreview::ChoosePdf() {
    // An injected chooser replaces the dialog entirely and gets only the start folder.
    if (choosePdf_)
        return choosePdf_(startDir_);
    QFileDialog dialog(this, QStringLiteral("Сохранить отчёт"), startDir_, kPdfFilter);
    dialog.setObjectName(QStringLiteral("dSaveReport"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (!proposedName_.isEmpty())
        dialog.selectFile(proposedName_);
    // Cancelling gives an empty path, which SavePdf takes as nothing to save.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool ReportPreview::SavePdf() {
    const QString path = ChoosePdf();
    if (path.isEmpty())
        return false;
    // The optional holds the message when writing fails; the preview stays open either way.
    if (const auto error = SaveSiteReportPdf(path, input_)) {
        host_.ShowMessage(*error);
        return false;
    }
    host_.AddLogLine(QStringLiteral("Отчёт сохранён в файл %1").arg(path));
    return true;
}

} // namespace kavel
