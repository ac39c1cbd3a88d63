#include "PortOpenError.h"

#include "FramePort.h"

#include <QFileInfo>

namespace kavel {

QString PortDevicePath(const QString& name) {
#ifdef Q_OS_UNIX
    // As the serial port itself reads a name: a path from the root or from
    // here stays as it is.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) ||
        name.startsWith(QLatin1String("./")) || name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
#else
    Q_UNUSED(name);
    return {};
#endif
}

OpenFailureFacts GatherOpenFailure(const QString& name, PortError error,
                                   const QString& systemText) {
    OpenFailureFacts facts;
    facts.name = name;
    facts.path = PortDevicePath(name);
    facts.error = error;
    facts.systemText = systemText;
    if (!facts.path.isEmpty()) {
        // QFileInfo asks the system whether this user may read and write
        // the file, so a member of the group, or root, counts as allowed.
        const QFileInfo info(facts.path);
        facts.exists = info.exists();
        facts.accessible = !facts.exists || (info.isReadable() && info.isWritable());
        facts.group = info.group();
    }
    return facts;
}

QString DescribeOpenFailure(const OpenFailureFacts& f) {
    if (f.name.isEmpty())
        return QStringLiteral("не задано имя порта");
    const QString port = f.path.isEmpty() || f.path == f.name
                             ? f.name
                             : QStringLiteral("%1 (%2)").arg(f.name, f.path);
    if (!f.exists || f.error == PortError::NotFound)
        return QStringLiteral("порта %1 нет в системе: адаптер отключён или имя порта неверно")
            .arg(port);
    if (!f.accessible) {
        if (f.group.isEmpty())
            return QStringLiteral("нет прав на чтение и запись порта %1").arg(port);
        return QStringLiteral("нет прав на порт %1; устройство принадлежит группе %2: добавьте "
                              "пользователя в эту группу (sudo usermod -aG %2 $USER) и войдите в "
                              "систему заново")
            .arg(port, f.group);
    }
    // The device is there and ours to use, yet refused: another program
    // holds it (an exclusive open, or its lock file).
    if (f.error == PortError::Permission)
        return QStringLiteral("порт %1 занят другой программой: закройте её и подключитесь снова")
            .arg(port);
    const QString said =
        f.systemText.isEmpty() ? QStringLiteral("система не назвала причину") : f.systemText;
    if (f.refusedSettings)
        return QStringLiteral("порт %1 открылся, но не принял настройки линии (%2 бод, 8N1): %3")
            .arg(port)
            .arg(kBaudRate)
            .arg(said);
    return QStringLiteral("порт %1 не открылся для чтения и записи (%2 бод, 8N1): %3")
        .arg(port)
        .arg(kBaudRate)
        .arg(said);
}

} // namespace kavel
