#include "LiveView.h"

#include "monitor/Monitor.h"
#include "monitor/Status.h"
#include "pages/ConfigPages.h"
#include "pages/GeneralPages.h"
#include "pages/InputTrend.h"
#include "pages/IoPages.h"
#include "session/SessionThread.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace kavel {

LiveView::LiveView(SessionThread& session, QObject* parent) : QObject(parent), session_(session) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kStatusTickMs);
    connect(timer_, &QTimer::timeout, this, &LiveView::Tick);
    connect(&session_, &SessionThread::StatusReceived, this, &LiveView::ShowStatus);
    connect(&session_, &SessionThread::StateChanged, this, &LiveView::LinkChanged);
}

void LiveView::Attach(ConfigPages& pages) {
    pages_ = &pages;
    timer_->start();
}

void LiveView::Stop() {
    timer_->stop();
}

void LiveView::Tick() {
    // The session skips the tick while an operation runs: its own polls take
    // the frames then, and hand the others to the monitor.
    if (pages_)
        session_.Tick();
}

void LiveView::SetTrendClock(const TrendClock& clock) {
    for (int n = 1; n <= kInputCount; ++n)
        pages_->Input(n)->Trend()->SetClock(clock);
}

void LiveView::ShowStatus(const StatusRecord& status) {
    if (!pages_)
        return;
    for (int n = 1; n <= kInputCount; ++n) {
        InputPage* input = pages_->Input(n);
        const int gauge = status.inputs[n - 1].gauge;
        input->CurrentState()->setValue(gauge);
        input->CurrentStatePercent()->setText(status.inputs[n - 1].percent);
        input->Trend()->AddSample(gauge);
    }
    pages_->Clock()->ShowDeviceClock(status.time, status.date);
    pages_->Power()->ShowSupplyAndGsm(status);
}

void LiveView::LinkChanged() {
    // A trend shows one connection's samples: a new link starts it over, and
    // a closed one leaves it empty rather than frozen, with every other live
    // value.
    if (session_.IsConnected() == connected_)
        return;
    connected_ = session_.IsConnected();
    if (!pages_)
        return;
    for (int n = 1; n <= kInputCount; ++n)
        pages_->Input(n)->Trend()->Clear();
    if (!connected_)
        ClearLiveValues();
}

void LiveView::ClearLiveValues() {
    for (int n = 1; n <= kInputCount; ++n) {
        InputPage* input = pages_->Input(n);
        input->CurrentState()->setValue(input->CurrentState()->minimum());
        input->CurrentStatePercent()->clear();
    }
    pages_->Clock()->ShowDeviceClock(QString(), QString());
    pages_->Power()->ClearSupplyAndGsm();
}

} // namespace kavel
