#include "DeviceActions.h"

#include "GuiHost.h"
#include "link/Connection.h"

namespace kavel {

DeviceActions::DeviceActions(SessionThread& session, GuiHost& host, QObject* parent)
    : QObject(parent), session_(session), host_(host) {}

bool DeviceActions::Start(const QString& title, DeviceStep step, SessionThread::Done done,
                          Overwrites overwrites, Gauge gauge) {
    // A refusal while another runs leaves that one's settings alone.
    if (session_.OperationInProgress())
        return session_.Start(title, std::move(step), std::move(done));
    overwrites_ = overwrites;
    gauge_ = std::move(gauge);
    if (session_.Start(title, std::move(step), std::move(done)))
        return true;
    Ended();
    return false;
}

bool DeviceActions::DeviceFree() {
    if (session_.OperationInProgress()) {
        host_.ShowMessage(QString::fromUtf8(kMsgOperationRunning));
        return false;
    }
    if (!session_.IsConnected()) {
        host_.ShowMessage(NotConnectedMessage());
        return false;
    }
    return true;
}

void DeviceActions::Cancel() {
    if (!session_.OperationInProgress())
        return;
    emit Cancelling();
    host_.AddLogLine(QStringLiteral("Отмена операции: %1").arg(session_.Running()));
    session_.Cancel();
}

void DeviceActions::ShowProgress(int done, int total) const {
    if (gauge_)
        gauge_(done, total);
}

void DeviceActions::Ended() {
    overwrites_ = Overwrites::Nothing;
    gauge_ = {};
}

} // namespace kavel
