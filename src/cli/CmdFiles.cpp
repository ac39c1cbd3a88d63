// Device disk and audio file commands: fs, audio.
#include "CliHost.h"
#include "Commands.h"
#include "DeviceRun.h"
#include "Interrupt.h"

#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "image/Encoding.h"
#include "link/Connection.h"

#include <QFileInfo>

#include <functional>

namespace kavel::cli {

namespace {

// Prints the disk's total and free space, one labelled line each, with the sector counts converted
// to kilobytes.
int FsInfo(const Invocation& call, Streams io) {
    return RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        DeviceFileList list;
        if (!ReadDiskInfo(exchange, host, list))
            return false;
        io.out << QString::fromUtf8(kTotalLabel) << " " << SectorsAsKb(list.totalSectors) << "\n"
               << QString::fromUtf8(kFreeLabel) << " " << SectorsAsKb(list.freeSectors) << "\n";
        io.out.flush();
        return true;
    });
}

// Prints one device file name per line with control characters escaped, so a name cannot split
// into extra lines of output.
int FsList(const Invocation& call, Streams io) {
    return RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        DeviceFileList list;
        // A listing cut short is not printed: a script would take it as whole.
        if (!RefreshDeviceFiles(exchange, host, list))
            return false;
        for (const QString& name : list.names)
            io.out << EscapeControls(name) << "\n";
        io.out.flush();
        return true;
    });
}

// Reached only after RunFs has seen --yes; the list filled here is not used afterwards.
int FsFormat(const Invocation& call, Streams io) {
    return RunOnDevice(call, io, true, [&](Exchange& exchange, Host& host) {
        DeviceFileList list;
        return FormatDisk(exchange, host, list);
    });
}

// UploadAudioFiles calls back with a device file name; a non-empty name arms the last words naming
// that file and the port and adds a log line, while an empty name clears them.
int AudioPut(const Invocation& call, Streams io, const QStringList& files) {
    // A second Ctrl+C ends the program at once, before the cancel could
    // delete the file being sent: it names that file.
    const auto sending = [&call](const QString& deviceName) {
        SetLastWords(deviceName.isEmpty()
                         ? QByteArray()
                         : QStringLiteral("\n%1: файл %2 на устройстве остался неполным; удалите "
                                          "его: kavelctl audio rm %2 --port %1\n")
                               .arg(call.port, QuoteInput(deviceName))
                               .toUtf8());
    };
    // The status is kept so the last words can be cleared before it is returned.
    const int status = RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        DeviceFileList list;
        return UploadAudioFiles(exchange, host, files, list, [&](const QString& deviceName) {
            sending(deviceName);
            if (!deviceName.isEmpty())
                host.AddLogLine(QStringLiteral("Отправка файла %1").arg(QuoteInput(deviceName)));
        });
    });
    // Cleared once the run ends, whether or not it succeeded, so a later interrupt prints no stale
    // warning about a file.
    SetLastWords({});
    return status;
}

// With -o, that path is used and may be replaced, except that - is refused since the audio must go
// to a file. Without -o, a local name is derived from the device name, and an empty or already
// existing name is refused before connecting.
int AudioGet(const Invocation& call, Streams io, const QString& name) {
    QString local;
    if (call.output) {
        if (*call.output == QLatin1String(kStandardOutput))
            return UsageError(call, io, QStringLiteral("an audio file goes to a file, not to -"));
        local = *call.output;
    } else {
        // An empty result means the device name yields no usable local name; the user then has to
        // give -o.
        local = LocalNameForDownload(name);
        if (local.isEmpty())
            return UsageError(call, io,
                              QStringLiteral("'%1' gives no local file name; give -o FILE")
                                  .arg(QuoteInput(name)));
        // Only a file named with -o is replaced; a name of the device's
        // choosing must not overwrite one here unasked.
        if (QFileInfo::exists(local)) {
            io.err << "kavelctl audio: " << QuoteInput(local)
                   << " exists; give -o FILE to replace it\n";
            return kExitFailed;
        }
    }
    return RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        DeviceFileList list;
        return DownloadAudio(exchange, host, name, local, list);
    });
}

int AudioRemove(const Invocation& call, Streams io, const QString& name) {
    return RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        DeviceFileList list;
        return DeleteAudio(exchange, host, name, list);
    });
}

} // namespace

// Exactly one of info, ls or format is accepted; --yes is refused except with format and is
// required by it, so no disk is formatted without an explicit confirmation.
int RunFs(const Invocation& call, Streams io) {
    const QString sub = call.args.value(0);
    if (call.args.size() != 1 ||
        !QStringList{QStringLiteral("info"), QStringLiteral("ls"), QStringLiteral("format")}
             .contains(sub))
        return UsageError(call, io, QStringLiteral("needs one of info, ls, format"));
    if (sub != QStringLiteral("format") && call.yes)
        return UsageError(call, io, QStringLiteral("--yes applies to fs format only"));
    if (sub == QStringLiteral("format") && !call.yes)
        return UsageError(call, io,
                          QStringLiteral("fs format deletes every file on the disk; confirm with "
                                         "--yes"));
    if (sub == QStringLiteral("info"))
        return FsInfo(call, io);
    if (sub == QStringLiteral("ls"))
        return FsList(call, io);
    return FsFormat(call, io);
}

// Checks run in order: subcommand, argument count, -o, then device names; only after all of them
// is a connection made.
int RunAudio(const Invocation& call, Streams io) {
    const QString sub = call.args.value(0);
    const QStringList rest = call.args.mid(1);
    const bool put = sub == QStringLiteral("put");
    const bool get = sub == QStringLiteral("get");
    const bool rm = sub == QStringLiteral("rm");
    if (!put && !get && !rm)
        return UsageError(call, io, QStringLiteral("needs one of put, get, rm"));
    if (put && rest.isEmpty())
        return UsageError(call, io, QStringLiteral("audio put needs at least one file"));
    if ((get || rm) && rest.size() != 1)
        return UsageError(call, io, QStringLiteral("audio %1 needs one device file name").arg(sub));
    if (!get && call.output)
        return UsageError(call, io, QStringLiteral("-o applies to audio get only"));
    // Refused before connecting, so no file of the list is sent in vain.
    for (const QString& name : get || rm ? rest : QStringList()) {
        if (const auto problem = DeviceNameProblem(name))
            return UsageError(call, io, *problem);
    }
    if (put)
        return AudioPut(call, io, rest);
    if (get)
        return AudioGet(call, io, rest[0]);
    return AudioRemove(call, io, rest[0]);
}

} // namespace kavel::cli
