#pragma once
// The live view: the status poll's ticks while the window runs, and what
// each reply shows on the pages (the input gauges and their trends, the
// controller's clock, the supply voltages and the GSM state). A link that
// comes up starts the trends over; one that goes clears every live value,
// so nothing stays on show that nothing feeds any more.

#include "pages/TrendBuffer.h"

#include <QObject>

class QTimer;

namespace kavel {

class ConfigPages;
class SessionThread;
struct StatusRecord;

class LiveView : public QObject {
    Q_OBJECT
public:
    LiveView(SessionThread& session, QObject* parent);

    // The pages it shows on, once they stand; the ticks start then.
    void Attach(ConfigPages& pages);
    // The ticks stop for good (the window closes).
    void Stop();
    // Where the trends take their time from; the steady clock unless a test
    // gives its own.
    void SetTrendClock(const TrendClock& clock);

public Q_SLOTS:
    // The poll timer's tick ("Timer1"): the session asks for the status
    // unless an operation runs or something paused the poll.
    void Tick();

private:
    void ShowStatus(const StatusRecord& status);
    void LinkChanged();
    void ClearLiveValues();

    SessionThread& session_;
    ConfigPages* pages_ = nullptr;
    QTimer* timer_ = nullptr;
    // The link state the trends were last started over for.
    bool connected_ = false;
};

} // namespace kavel
