#pragma once
// The pseudo-terminal the controller is reached through. Its slave side is
// held open so the terminal stays alive between clients: the master never
// sees a hang-up when a configurator closes the port. Closing both makes the
// terminal go away under a configurator that still has it open, as a pulled
// USB cable does.

#include <QByteArray>

namespace kavel::simprogram {

struct Terminal {
    int master = -1;
    int slaveHold = -1;
    QByteArray path;

    // Both sides raw at 9600 baud; false, with the reason on stderr, when
    // the system has no terminal to give.
    bool Open();
    // The slave's path on a line of its own: the port name to connect to.
    void PrintPath() const;
    void Close();
};

// Drops what piled up unread on the slave side while no configurator has
// the port open, before it could block the simulator.
void DropUnread(int slave);

} // namespace kavel::simprogram
