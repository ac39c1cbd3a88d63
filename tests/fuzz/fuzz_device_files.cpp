// The controller's disk: disk information, directory listing, format, file
// information, file reads (download), upload and delete, each reply from the
// input (see FuzzLink.h). After the header, steps until the input is used
// up: an operation byte, a device name (counted bytes, code page 1251), and
// the records of the operation's requests.
#include "FuzzLink.h"

#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "image/Encoding.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kavel;

namespace {

struct Paths {
    QTemporaryDir dir;
    QString upload = dir.filePath(QStringLiteral("up.wav"));
    QString download = dir.filePath(QStringLiteral("down.wav"));
    Paths() {
        QFile file(upload);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(450, 'u')); // three write blocks
    }
};

void CheckList(const DeviceFileList& list) {
    KAVEL_FUZZ_CHECK(list.names.size() <= kMaxListedFiles);
    for (const QString& name : list.names)
        KAVEL_FUZZ_CHECK(!name.isEmpty() && !name.contains(QChar(0)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Paths paths;
    fuzz::FuzzInput in(data, size);
    fuzz::FuzzLink link(in);
    DeviceFileList list;
    Exchange& ex = link.exchange;
    test::RecordingHost& host = link.host;
    for (int step = 0; step < 8 && !in.Empty(); ++step) {
        const int op = in.Byte() % 6;
        const QByteArray nameBytes = in.Counted();
        const QString name = FromCp1251(nameBytes.constData(), int(nameBytes.size()));
        switch (op) {
        case 0:
            RefreshDeviceFiles(ex, host, list);
            break;
        case 1:
            if (ReadDiskInfo(ex, host, list))
                KAVEL_FUZZ_CHECK(list.haveDiskInfo);
            SectorsAsKb(list.totalSectors);
            SectorsAsKb(list.UsedSectors());
            break;
        case 2:
            FormatDisk(ex, host, list);
            break;
        case 3:
            QFile::remove(paths.download);
            if (DownloadAudio(ex, host, name, paths.download, list))
                KAVEL_FUZZ_CHECK(QFile::exists(paths.download));
            LocalNameForDownload(name);
            break;
        case 4:
            UploadAudio(ex, host, paths.upload, list);
            break;
        case 5:
            DeleteAudio(ex, host, name, list);
            break;
        }
        CheckList(list);
    }
    return 0;
}
