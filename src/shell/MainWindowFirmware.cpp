// The main window's firmware update: the file chosen and described, the
// question, the update (or its resume after a cut-off, offered after
// connecting) prepared for the table of device operations, and its progress
// dialog.
#include "MainWindow.h"

#include "FirmwareDialog.h"
#include "GuiHost.h"
#include "WindowMemory.h"
#include "firmware/FirmwareUpdate.h"
#include "session/DeviceArchive.h"
#include "session/Operations.h"

#include <QFileInfo>

namespace kavel {

using Prepared = DeviceActions::Prepared;

std::function<void(int, int)> MainWindow::FirmwareDialogProgress() {
    return [this](int done, int total) {
        if (!firmwareProgress_->isVisible()) {
            // The expected time goes by the pages alone.
            firmwareProgress_->Start(ExpectedUpdateTime(qsizetype(total) * kFirmwarePageData));
            firmwareProgress_->show();
        }
        firmwareProgress_->ShowPages(done, total);
    };
}

std::optional<DeviceActions::Prepared> MainWindow::PrepareFirmwareUpdate() {
    const QString path = ChooseFirmwareFile(memory::ProjectStartDir());
    if (path.isEmpty())
        return std::nullopt;
    // The file is checked, and the installer sees what it holds, before
    // anything is sent.
    const std::optional<FirmwareFile> file = LoadFirmwareFile(path, *host_);
    if (!file || !host_->AskYesNo(DescribeFirmware(*file) + QLatin1Char('\n') +
                                  QString::fromUtf8(kQuestionUpdate)))
        return std::nullopt;
    const FirmwareJob job = MakeFirmwareJob(path, *file, session_->Link().serial);
    // The update of this very file was cut off on this controller: it may
    // go on where it stopped. "No" starts it afresh, which resets the journal.
    bool resume = false;
    if (const auto entry = FirmwareJournal(firmwareJournal_).Load().entry;
        entry && !ResumeRefusal(*entry, job))
        resume = host_->AskYesNo(ResumeSameFileQuestion(*entry));
    // The link may have gone (or another operation begun) while the
    // questions were open: then nothing starts, and no dialog opens.
    if (!actions_->DeviceFree())
        return std::nullopt;
    firmwareProgress_->Start(ExpectedUpdateTime(job.body.size()));
    firmwareProgress_->show();
    return Prepared{
        ArchivedStep([job, resume, journalPath = firmwareJournal_](
                         Exchange& exchange, kavel::Host& host, DeviceArchive& archive) {
            const FirmwareJournal journal(journalPath);
            return RunFirmwareUpdate(exchange, host, job, journal, resume, &archive);
        }),
        [this, body = job.body](Outcome end) {
            firmwareProgress_->hide();
            if (end == Outcome::Done)
                host_->ShowMessage(UpdateDoneMessage(body));
        },
        FirmwareDialogProgress(), [this] { firmwareProgress_->hide(); }};
}

void MainWindow::OfferFirmwareResume() {
    // Nothing to offer is the usual case: no operation is started for it.
    if (QFileInfo::exists(firmwareJournal_))
        actions_->Run(QStringLiteral("firmware-resume"));
}

std::optional<DeviceActions::Prepared> MainWindow::PrepareFirmwareResume() {
    // Whether the update may go on, the question and the update itself all
    // run on the session's thread, like every other operation's questions.
    auto resumed = std::make_shared<bool>(false);
    auto body = std::make_shared<QByteArray>();
    return Prepared{
        ArchivedStep([journalPath = firmwareJournal_, serial = session_->Link().serial, resumed,
                      body](Exchange& exchange, kavel::Host& host, DeviceArchive& archive) {
            FirmwareJournal journal(journalPath);
            const std::optional<ResumeOffer> offer = FindResumeOffer(journal, serial, host);
            if (!offer)
                return true;
            // "No" leaves the journal: the question comes again next time.
            if (!host.AskYesNo(ResumeQuestion(offer->entry))) {
                host.AddLogLine(QString::fromUtf8(kLogResumeDeclined));
                return true;
            }
            *body = offer->job.body;
            *resumed = RunFirmwareUpdate(exchange, host, offer->job, journal, true, &archive);
            return *resumed;
        }),
        [this, resumed, body](Outcome end) {
            firmwareProgress_->hide();
            // Only an update that went on to its start command is
            // done; a declined offer or one that stopped again
            // says nothing of it.
            if (end == Outcome::Done && *resumed)
                host_->ShowMessage(UpdateDoneMessage(*body));
        },
        FirmwareDialogProgress()};
}

} // namespace kavel
