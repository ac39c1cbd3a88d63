// Connecting: the probe's echo and the identification reply come from the
// input (see FuzzLink.h for the layout), through the real Connection.
#include "FuzzLink.h"

#include "link/Connection.h"

using namespace kavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    test::CountingPauser pauser;
    test::RecordingHost host;
    const int cancelAfter = in.Byte();
    pauser.onPause = [&](int) {
        if (cancelAfter != 0 && pauser.pauses >= cancelAfter)
            host.cancel = true;
    };
    Connection link(
        [&in](const QString&) {
            auto port = std::make_unique<test::ScriptedPort>();
            fuzz::AnswerFromInput(*port, in);
            return port;
        },
        pauser);
    const bool connected = link.Connect(QStringLiteral("fuzz"), host);
    KAVEL_FUZZ_CHECK(connected == link.IsConnected());
    if (connected) {
        // Either a serial number of five digits at most, or none and the message why.
        const QString serial = link.SerialNumberText();
        KAVEL_FUZZ_CHECK(serial.size() <= 5);
        KAVEL_FUZZ_CHECK(!serial.isEmpty() ||
                         host.messages.contains(QString::fromUtf8(kMsgNotIdentified)));
        link.Disconnect(host);
    }
    KAVEL_FUZZ_CHECK(!link.IsConnected() && !link.OperationInProgress());
    return 0;
}
