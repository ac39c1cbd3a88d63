// Builds a SQLite archive of 100 000 entries in steps (1 000, 10 000,
// 100 000) and prints, at each size: the time to open it, to list one
// controller's newest entries (a page of 100), to search by a telephone
// number and by a name, and the bytes on disk per entry. The entries are
// made as a site's life makes them: 2 000 controllers, each with its own
// telephone numbers and names, read and written again and again.
// Each entry is a transaction of its own, so on a disk an append costs a
// sync of the file (milliseconds); give a folder on a tmpfs (/dev/shm) as the
// first argument to build the large sizes quickly.
#include "archive/Archive.h"
#include "project/Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using namespace kavel;

constexpr int kControllers = 2000;
constexpr int kPage = 100;

const QStringList kInputNames{
    QStringLiteral("Дверь"),    QStringLiteral("Окно"),     QStringLiteral("Гараж"),
    QStringLiteral("Подвал"),   QStringLiteral("Котёл"),    QStringLiteral("Склад"),
    QStringLiteral("Периметр"), QStringLiteral("Ворота"),   QStringLiteral("Калитка"),
    QStringLiteral("Дым"),      QStringLiteral("Протечка"), QStringLiteral("Баня")};
const QStringList kPeople{
    QStringLiteral("Иван"),   QStringLiteral("Мария"),  QStringLiteral("Пётр"),
    QStringLiteral("Анна"),   QStringLiteral("Олег"),   QStringLiteral("Ольга"),
    QStringLiteral("Сергей"), QStringLiteral("Елена"),  QStringLiteral("Павел"),
    QStringLiteral("Нина"),   QStringLiteral("Охрана"), QStringLiteral("Сторож")};

// As the controller keeps it ("+79121234567"), and as a person types it in
// a search ("+7 912 123-45-67").
QString Phone(QRandomGenerator& random) {
    return QStringLiteral("+79%1%2")
        .arg(random.bounded(10, 100))
        .arg(random.bounded(10000000u), 7, 10, QLatin1Char('0'));
}
QString Typed(const QString& phone) {
    return QStringLiteral("%1 %2 %3-%4-%5")
        .arg(phone.left(2), phone.mid(2, 3), phone.mid(5, 3), phone.mid(8, 2), phone.mid(10, 2));
}

struct Site {
    QString serial;
    QByteArray image;
    QString phone; // one of its numbers, to search by
};

Site MakeSite(int index, QRandomGenerator& random) {
    ConfigImage image{};
    VoiceTableBlock unusedVoice{};
    DeviceSettings s;
    NewProject(image, unusedVoice, s);
    Site site;
    site.serial = QStringLiteral("KV%1").arg(100000 + index);
    const int phones = int(random.bounded(2, 7));
    for (int c = 0; c < phones; ++c) {
        s.connections[c].cbLinkEn = true;
        s.connections[c].eTelNumLink = Phone(random);
    }
    site.phone = s.connections[0].eTelNumLink;
    for (int i = 0; i < kInputCount; ++i)
        if (random.bounded(3) != 0)
            s.inputs[i].eInpName = kInputNames[random.bounded(kInputNames.size())];
    const int keys = int(random.bounded(1, 6));
    for (int k = 0; k < keys; ++k) {
        s.touchKeys[k].code = QStringLiteral("01 %1 03 04 05 06 07 08")
                                  .arg((k * 37 + index) % 256, 2, 16, QLatin1Char('0'))
                                  .toUpper();
        s.touchKeys[k].name = kPeople[random.bounded(kPeople.size())];
        s.touchKeys[k].ResetForNewKey();
    }
    for (int f = 0; f < int(random.bounded(3)); ++f)
        s.fobs[f] = {kPeople[random.bounded(kPeople.size())], true};
    if (const auto error = BuildImage(s, image))
        std::fprintf(stderr, "image: %s\n", qPrintable(error->message));
    site.image = WireImageBytes(image);
    return site;
}

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temp(
        argc > 1
            ? QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("bench-archive-XXXXXX"))
            : QDir::tempPath() + QStringLiteral("/bench-archive-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = temp.filePath(QStringLiteral("archive.sqlite"));
    ArchiveOptions options;
    options.location = path;
    QRandomGenerator random(20240531);

    VoiceTableBlock voiceBlock{};
    LoadDefaultVoiceTable(voiceBlock);
    const QByteArray voice = WireVoiceBytes(voiceBlock);
    std::vector<Site> sites;
    for (int i = 0; i < kControllers; ++i)
        sites.push_back(MakeSite(i, random));

    std::printf("SQLite archive in %s; %d controllers; image %d bytes, voice table %d bytes\n",
                qPrintable(temp.path()), kControllers, int(sites[0].image.size()),
                int(voice.size()));
    std::printf("%9s %12s %10s %12s %12s %12s %11s\n", "entries", "append ms/e", "open ms",
                "list 1 ms", "phone ms", "name ms", "bytes/entry");

    const QDateTime start = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    int count = 0;
    const Site* probe = &sites[0]; // the controller of the newest entry

    for (const int size : {1000, 10000, 100000}) {
        QElapsedTimer appendTimer;
        {
            QString error;
            auto archive = Archive::Open(options, &error);
            if (!archive) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            appendTimer.start();
            const int from = count;
            for (; count < size; ++count) {
                const Site& site = sites[random.bounded(kControllers)];
                probe = &site;
                ArchiveEntry e;
                e.serial = site.serial;
                e.time = start.addSecs(qint64(count) * 1800);
                e.kind = count % 3 == 0 ? EntryKind::Read : EntryKind::WriteVerified;
                e.image = site.image;
                e.voice = voice;
                e.projectFile = QStringLiteral("C:/Объекты/%1.kvd").arg(site.serial);
                StampOrigin(e);
                const AppendResult r = archive->Append(e);
                if (r.status != AppendStatus::Stored) {
                    std::fprintf(stderr, "%s\n", qPrintable(r.message));
                    return 1;
                }
            }
            const double perEntry = Ms(appendTimer) / std::max(1, count - from);
            archive.reset();

            QElapsedTimer t;
            t.start();
            archive = Archive::Open(options, &error);
            const double openMs = Ms(t);
            const Site& site = *probe;
            t.restart();
            const auto listed = archive->ListSerial(site.serial, kPage);
            const double listMs = Ms(t);
            t.restart();
            const auto byPhone = archive->Search(Typed(site.phone), kPage);
            const double phoneMs = Ms(t);
            t.restart();
            const auto byName = archive->Search(QStringLiteral("Калитка"), kPage);
            const double nameMs = Ms(t);
            if (!listed.ok() || !byPhone.ok() || !byName.ok() || listed.value.isEmpty() ||
                byPhone.value.isEmpty()) {
                std::fprintf(stderr, "listing failed: %s %s\n", qPrintable(listed.error),
                             qPrintable(byPhone.error));
                return 1;
            }
            std::printf("%9d %12.3f %10.2f %12.2f %12.2f %12.2f %11.0f\n", count, perEntry, openMs,
                        listMs, phoneMs, nameMs, double(QFileInfo(path).size()) / double(count));
            std::fflush(stdout);
        }
    }
    return 0;
}
