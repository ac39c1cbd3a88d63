// kavelctl schema: the JSON Schema of what export prints and import takes.
#include "Commands.h"

#include "files/LocalFile.h"
#include "image/SettingsSchema.h"

namespace kavel::cli {

// Prints the settings JSON Schema to stdout, or writes it whole to -o unless that is "-". A failed
// stdout write is detected through the stream status after the flush and exits 1.
int RunSchema(const Invocation& call, Streams io) {
    if (!call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("takes no arguments"));
    const QByteArray schema = SettingsJsonSchema();
    if (call.output && *call.output != QLatin1String(kStandardOutput)) {
        if (const auto error = SaveFileWhole(*call.output, schema)) {
            io.err << *error << "\n";
            return kExitFailed;
        }
        return kExitOk;
    }
    io.out << QString::fromUtf8(schema);
    io.out.flush();
    if (io.out.status() != QTextStream::Ok) {
        io.err << "kavelctl schema: writing to standard output failed\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace kavel::cli
