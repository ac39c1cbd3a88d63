#pragma once
// Which frame port a port name stands for. Serial names may be names from the
// system's port list ("ttyUSB0") or device paths ("/dev/pts/5"); "demo" is the
// simulated controller inside the program.

#include "FramePort.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kavel {

inline constexpr char kDemoPortName[] = "demo";

// Makes the (still closed) frame port for a port name.
using PortFactory = std::function<std::unique_ptr<FramePort>(const QString& portName)>;

// The serial ports the system reports, then "demo" last.
QStringList ListPortNames();

// A serial frame port, whatever the name.
std::unique_ptr<FramePort> MakeSerialFramePort(const QString& portName);

// Makes the port of the controller simulated inside the program.
using DemoPortMaker = std::function<std::unique_ptr<FramePort>()>;

// The programs' factory: "demo" is the port makeDemo makes (the simulator
// lives outside the link, so it is handed in), every other name a serial
// port. sim/DemoFramePort.h hands in the demo controller as MakeFramePort.
PortFactory ProgramPortFactory(DemoPortMaker makeDemo);

} // namespace kavel
