#include "FirmwareDialog.h"

#include "firmware/FirmwareFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

FirmwareDialog::FirmwareDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFirmwareProgress"));
    setWindowTitle(QStringLiteral("Обновление ПО"));
    setWindowModality(Qt::ApplicationModal);
    // A title, no buttons to close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    lPage = new QLabel;
    lPage->setObjectName(QStringLiteral("lPage"));
    pbPages = new QProgressBar;
    pbPages->setObjectName(QStringLiteral("pbPages"));
    pbPages->setMinimumWidth(360);
    lTimeLeft = new QLabel;
    lTimeLeft->setObjectName(QStringLiteral("lTimeLeft"));
    auto* note = new QLabel(QStringLiteral("Не отключайте устройство до конца обновления."));
    bCancelUpdate = new QPushButton(QStringLiteral("Отмена"));
    bCancelUpdate->setObjectName(QStringLiteral("bCancelUpdate"));
    bCancelUpdate->setAutoDefault(false);
    connect(bCancelUpdate, &QPushButton::clicked, this, [this] {
        bCancelUpdate->setEnabled(false);
        emit CancelRequested();
    });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(10);
    box->addWidget(lPage);
    box->addWidget(pbPages);
    box->addWidget(lTimeLeft);
    box->addWidget(note);
    box->addWidget(bCancelUpdate, 0, Qt::AlignRight);
    setFixedSize(sizeHint());
}

void FirmwareDialog::Start(std::chrono::milliseconds expected) {
    expected_ = expected;
    firstDone_ = -1;
    clock_.start();
    lPage->setText(QStringLiteral("Очистка метки обновления"));
    bCancelUpdate->setEnabled(true);
    pbPages->setRange(0, 1);
    pbPages->setValue(0);
    lTimeLeft->setText(QStringLiteral("Осталось около %1").arg(DurationText(expected)));
}

void FirmwareDialog::ShowPages(int done, int total) {
    pbPages->setRange(0, std::max(total, 1));
    pbPages->setValue(done);
    // Counted as the status bar counts them: pages written and read back.
    lPage->setText(
        done < total ? QStringLiteral("Записано и проверено страниц: %1 из %2").arg(done).arg(total)
                     : QStringLiteral("Запись метки обновления"));
    // A resumed update starts at the page it goes on from (and starts over
    // at 0 when that page no longer reads back): the pace counts from there.
    if (firstDone_ < 0 || done < firstDone_) {
        firstDone_ = done;
        clock_.start();
    }
    // From the pages done so far once there are some; the estimate for the
    // pages left before.
    std::chrono::milliseconds left = total > 0 ? expected_ * (total - done) / total : expected_;
    if (done > firstDone_) {
        const auto elapsed = std::chrono::milliseconds(clock_.elapsed());
        left = elapsed * (total - done) / (done - firstDone_);
    }
    lTimeLeft->setText(QStringLiteral("Осталось около %1").arg(DurationText(left)));
}

void FirmwareDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

} // namespace kavel
