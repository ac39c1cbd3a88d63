#pragma once
// Running one device operation from the command line.

#include "Commands.h"

#include "session/DeviceSession.h"

namespace kavel::cli {

// Connects to --port, runs the step as one device operation, disconnects.
// Done only when the step succeeded and nothing went wrong around it; the
// messages are already on stderr. assumeYes answers the step's questions.
int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const DeviceStep& step);

// The same for a step that needs to know which controller it talks to (the
// link as connecting left it: its serial).
using LinkedStep = std::function<bool(Exchange& exchange, Host& host, const LinkState& link)>;
int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const LinkedStep& step);

} // namespace kavel::cli

namespace kavel::cli {

// Said when a configuration from one controller is about to go to another
// (%1 where it came from, %2 the one connected, %3 the file or entry).
inline const QString kMsgRestoreOtherController =
    QStringLiteral("Запись архива %3 сделана с устройства %1, а подключено устройство %2: "
                   "восстановление не начато. Чтобы записать её в другое устройство, "
                   "добавьте --other-device");
inline const QString kMsgWriteOtherController =
    QStringLiteral("Проект %3 вычитан из устройства %1 (так говорит архив), а подключено "
                   "устройство %2: запись не начата. Чтобы записать его в другое устройство, "
                   "добавьте --other-device");

// Whether a configuration that came from controller from may go to the
// connected one: the same, unknown, or --other-device; else false, with
// message said.
bool OtherControllerAllowed(const Invocation& call, Host& host, const QString& from,
                            const QString& to, const QString& what, const QString& message);

} // namespace kavel::cli
